#pragma once
// The command table of ondrel-cli. A command group lives in its own file and
// contributes rows to kCommands (main.cpp); global options come before the
// command name and are collected in CliContext::options.

#include <map>
#include <span>
#include <string>

namespace ondrel {
struct DataViewOptions;
}

namespace ondrel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUnreadableFile = 2;
inline constexpr int kExitUsage = 64;          // as sysexits' EX_USAGE
inline constexpr int kExitNoLogger = 69;       // as sysexits' EX_UNAVAILABLE: no logger could be read
inline constexpr int kExitCannotWrite = 73;    // as sysexits' EX_CANTCREAT

// What every command gets. The folder tree, settings and log are not made
// here: a command that needs them creates them when it runs, so that reading
// a file works without a home folder.
struct CliContext {
    std::map<std::string, std::string> options;   // global options given, by name ("--port")
};

struct CliCommand {
    const char* name;
    const char* arguments;   // shown in the usage, e.g. "IN OUT"
    int argumentCount;       // arguments required after the name
    const char* summary;
    int (*run)(const CliContext& context, std::span<const std::string> args);
    int optionalArguments = 0;   // further arguments the command may take (its own options)
};

// Output helpers shared by the commands.
void PrintOut(const std::string& text);   // stdout as is
void PrintError(const std::string& text); // stderr, one line (CR LF shown as line breaks)

// File commands (FileCommands.cpp).
int RunInfo(const CliContext& context, std::span<const std::string> args);
int RunConvert(const CliContext& context, std::span<const std::string> args);

// Data-view commands (ViewCommands.cpp).
int RunView(const CliContext& context, std::span<const std::string> args);

// Logger commands (LoggerCommands.cpp).
int RunStatus(const CliContext& context, std::span<const std::string> args);
int RunSimNew(const CliContext& context, std::span<const std::string> args);

// Download (DownloadCommands.cpp).
int RunDownload(const CliContext& context, std::span<const std::string> args);

// History commands (HistoryCommands.cpp).
int RunHistory(const CliContext& context, std::span<const std::string> args);
// Unit and date order from the settings file, as the data window reads them;
// °C and year/month/day (with a note on stderr) when it cannot be read.
DataViewOptions SettingsViewOptions(const std::string& command);

// Graph commands (GraphCommands.cpp).
int RunGraph(const CliContext& context, std::span<const std::string> args);

} // namespace ondrel::cli
