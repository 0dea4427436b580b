#pragma once
// The command table of ondrel-cli. A command group lives in its own file and
// contributes rows to kCommands (main.cpp); global options come before the
// command name and are collected in CliContext::options.

#include "shell/CommandLine.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ondrel {
struct DataViewOptions;
}

namespace ondrel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUnreadableFile = 2;
inline constexpr int kExitUsage = 64;       // as sysexits' EX_USAGE
inline constexpr int kExitNoLogger = 69;    // as sysexits' EX_UNAVAILABLE: no logger could be read
inline constexpr int kExitCannotWrite = 73; // as sysexits' EX_CANTCREAT

// What every command gets. The folder tree, settings and log are not made
// here: a command that needs them creates them when it runs, so that reading
// a file works without a home folder.
struct CliContext {
    std::optional<std::string> port; // --port, when given
    bool trace = false;              // --trace: the link's bytes to standard error
};

// The byte trace of --trace (null without it).
std::function<void(std::string_view)> TraceSink(const CliContext& context);

// A row of the command table: the command's positional arguments and options
// are checked by the shared parser before `run` is called, so a command only
// checks the values themselves.
struct CliCommand {
    const char* name;
    const char* arguments; // shown in the usage, e.g. "FILE [--unit 0|1]"
    std::size_t minPositional;
    std::size_t maxPositional;
    std::span<const OptionSpec> options;
    const char* summary;
    int (*run)(const CliContext& context, const ParsedArgs& args);
};

// A usage error of one command: the problem and the command's usage line on
// standard error; returns kExitUsage.
int CommandUsageError(const char* command, const std::string& problem);

// Output helpers shared by the commands.
void PrintOut(const std::string& text);   // stdout as is
void PrintError(const std::string& text); // stderr, one line (CR LF shown as line breaks)

// File commands (FileCommands.cpp).
int RunInfo(const CliContext& context, const ParsedArgs& args);
int RunConvert(const CliContext& context, const ParsedArgs& args);

// Data-view commands (ViewCommands.cpp).
int RunView(const CliContext& context, const ParsedArgs& args);

// Logger commands (LoggerCommands.cpp).
int RunStatus(const CliContext& context, const ParsedArgs& args);
int RunSimNew(const CliContext& context, const ParsedArgs& args);

// Mission commands (MissionCommands.cpp).
int RunStart(const CliContext& context, const ParsedArgs& args);
int RunStop(const CliContext& context, const ParsedArgs& args);
int RunHaltClock(const CliContext& context, const ParsedArgs& args);
int RunClock(const CliContext& context, const ParsedArgs& args);

// Download (DownloadCommands.cpp).
int RunDownload(const CliContext& context, const ParsedArgs& args);

// History commands (HistoryCommands.cpp).
int RunHistory(const CliContext& context, const ParsedArgs& args);
// Unit and date order from the settings file, as the data window reads them;
// °C and year/month/day (with a note on stderr) when it cannot be read.
DataViewOptions SettingsViewOptions(const std::string& command);

// Graph commands (GraphCommands.cpp).
int RunGraph(const CliContext& context, const ParsedArgs& args);

} // namespace ondrel::cli
