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
struct HistoryRows;
struct HistoryRowFormat;
} // namespace ondrel

namespace ondrel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUnreadableFile = 2;
inline constexpr int kExitUsage = 64;       // as sysexits' EX_USAGE
inline constexpr int kExitRefused = 65;     // as sysexits' EX_DATAERR: data that cannot be combined, a refused set-up
inline constexpr int kExitNoLogger = 69;    // as sysexits' EX_UNAVAILABLE: no logger could be read
inline constexpr int kExitCannotWrite = 73; // as sysexits' EX_CANTCREAT
inline constexpr int kExitCannotPrint = 69; // EX_UNAVAILABLE: no print server, queue or job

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

// An option given before the command name.
struct GlobalOption {
    OptionSpec spec;
    const char* summary;
};

// ondrel-cli --man: the manual page, in man(7) source, made from the same
// tables as --help (ManPage.cpp).
inline constexpr OptionSpec kManPageOption{"--man", ""};
std::string ManPage(std::span<const CliCommand> commands, std::span<const GlobalOption> globalOptions);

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
// --unit and --date-order, the rest from the settings; nullopt (exitCode set)
// on a bad value.
std::optional<DataViewOptions> ViewOptionsFromArgs(const char* command, const ParsedArgs& args, int& exitCode);

// Export commands (ExportCommands.cpp).
int RunExportCsv(const CliContext& context, const ParsedArgs& args);
int RunExportXlsx(const CliContext& context, const ParsedArgs& args);
int RunCombine(const CliContext& context, const ParsedArgs& args);

// Logger commands (LoggerCommands.cpp).
int RunStatus(const CliContext& context, const ParsedArgs& args);
int RunSimNew(const CliContext& context, const ParsedArgs& args);
int RunSimServe(const CliContext& context, const ParsedArgs& args);

// The connection check (DoctorCommand.cpp): exit 0 without a problem, 69
// (kExitNoLogger) with one.
int RunDoctor(const CliContext& context, const ParsedArgs& args);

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
// The rows of a history list ("settings" or "downloads") with the settings'
// format; nullopt (the reason on stderr) when the store cannot be read.
std::optional<HistoryRows> ReadHistoryList(const std::string& which, const char* command, HistoryRowFormat* format);

// Graph commands (GraphCommands.cpp).
int RunGraph(const CliContext& context, const ParsedArgs& args);
// Text drawing needs a GUI application; the offscreen platform needs no display.
void EnsureGuiApplication();

// Print commands (PrintCommands.cpp).
int RunPrint(const CliContext& context, const ParsedArgs& args);
int RunPrintHistory(const CliContext& context, const ParsedArgs& args);

} // namespace ondrel::cli
