// ondrel-cli: the headless companion of the Ondrel application.
//
//   ondrel-cli [global options] COMMAND [arguments]
//
// A command is a row of kCommands; its code lives in a file per group.
#include "CliCommand.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace ondrel::cli {
namespace {

constexpr OptionSpec kViewOptions[] = {{"--unit", "0|1"}, {"--date-order", "0|1|2"}};
constexpr OptionSpec kSimNewOptions[] = {{"--model", "MODEL"}, {"--id", "HEX"}, {"--count", "N"}};
constexpr OptionSpec kSimServeOptions[] = {{"--port", "sim:FILE|DIR"}, {"--seconds", "N"}};
constexpr OptionSpec kDoctorOptions[] = {{"--port", "PORT"}, {"--json", ""}};
constexpr OptionSpec kDownloadOptions[] = {{"--stop", ""}, {"-o", "FILE"}};
constexpr OptionSpec kExportOptions[] = {{"-o", "OUT"}, {"--unit", "0|1"}, {"--date-order", "0|1|2"}};
constexpr OptionSpec kCombineOptions[] = {
    {"-o", "OUT"}, {"--axis", "elapsed|time"}, {"--unit", "0|1"}, {"--date-order", "0|1|2"}};
constexpr OptionSpec kHistoryOptions[] = {{"--csv", "OUT.csv"}, {"--xlsx", "OUT.xlsx"}};
constexpr OptionSpec kStartOptions[] = {
    {"--name", "TEXT"},  {"--memo1", "TEXT"},      {"--memo2", "TEXT"},          {"--at", "\"YYYY-MM-DD HH:MM\""},
    {"--in", "MINUTES"}, {"--interval", "1..255"}, {"--rollover", ""},           {"--high", "TEMP"},
    {"--low", "TEMP"},   {"--unit", "0|1"},        {"--new-password-stdin", ""}, {"--password-stdin", ""},
    {"--all", ""}};
constexpr OptionSpec kPassWordOptions[] = {{"--password-stdin", ""}};
constexpr OptionSpec kGraphOptions[] = {{"-o", "OUT"}, {"--width", "W"}, {"--height", "H"}};
constexpr OptionSpec kPrintOptions[] = {{"--layout", "LAYOUT"}, {"--paper", "PAPER"}, {"--records", "A-B"},
                                        {"--period", "PERIOD"}, {"-o", "OUT"},        {"--printer", "NAME"},
                                        {"--copies", "N"}};
constexpr OptionSpec kPrintHistoryOptions[] = {
    {"--paper", "PAPER"}, {"-o", "OUT"}, {"--printer", "NAME"}, {"--copies", "N"}};

constexpr CliCommand kCommands[] = {
    {"info", "FILE", 1, 1, {}, "print the record of a measurement file (.thm) as JSON", RunInfo},
    {"convert", "IN OUT", 2, 2, {}, "write any readable measurement file in the current layout", RunConvert},
    {"view", "FILE [--unit 0|1] [--date-order 0|1|2]", 1, 1, kViewOptions,
     "print the data window's view of a measurement file as JSON", RunView},
    {"status", "", 0, 0, {}, "read the logger once and print what the program knows of it as JSON", RunStatus},
    {"sim-new", "FILE [--model G|H|Z|L50|L51|L52|L53] [--id HEX] | DIR --count N [--model ...]", 1, 1, kSimNewOptions,
     "write a fresh simulated logger (memory cleared, clock running); with --count, N of them with distinct "
     "ROMs into folder DIR (one bus for --port sim:DIR), printing each file written",
     RunSimNew},
    {"sim-serve", "--port sim:FILE|DIR [--seconds N]", 0, 0, kSimServeOptions,
     "serve the simulated logger behind an emulated DS2480B serial adapter on a pseudo-terminal: prints the "
     "terminal's path, serves until SIGINT/SIGTERM or N seconds, then saves the logger",
     RunSimServe},
    {"doctor", "[--port PORT] [--json]", 0, 0, kDoctorOptions,
     "check the USB and serial adapters, the access rights and the port (the settings' or PORT): a cause and a fix "
     "for every problem; exit 0 when all is well, 69 when there is a problem",
     RunDoctor},
    {"download", "[--stop] -o FILE.thm", 0, 0, kDownloadOptions,
     "download the logger's mission into FILE.thm and the download history; prints the result code "
     "(--stop: stop a running mission first)",
     RunDownload},
    {"history", "settings|downloads [--csv OUT.csv | --xlsx OUT.xlsx]", 1, 1, kHistoryOptions,
     "print the rows of a history list as JSON, newest first, or write them as CSV or a workbook", RunHistory},
    {"export-csv", "FILE.thm -o OUT.csv [--unit 0|1] [--date-order 0|1|2]", 1, 1, kExportOptions,
     "write the detail table of a measurement file's view period as CSV (code page 932, CR LF)", RunExportCsv},
    {"export-xlsx", "FILE.thm -o OUT.xlsx [--unit 0|1] [--date-order 0|1|2]", 1, 1, kExportOptions,
     "write a measurement file's summary, detail table and chart as a workbook", RunExportXlsx},
    {"combine", "A.thm B.thm ... --axis elapsed|time -o OUT.xlsx [--unit 0|1] [--date-order 0|1|2]", 2, 20,
     kCombineOptions, "combine 2 to 20 measurement files on one time axis and chart in a workbook", RunCombine},
    {"start",
     "--name TEXT [--memo1 TEXT] [--memo2 TEXT] (--at \"YYYY-MM-DD HH:MM\" | --in MINUTES) [--interval 1..255] "
     "[--rollover] [--high TEMP] [--low TEMP] [--unit 0|1] [--new-password-stdin] [--password-stdin] [--all]",
     0, 0, kStartOptions,
     "start a mission on the logger (clears it; samples never downloaded are first saved under archive/<ROM>/ "
     "of the data folder and named in \"Archived\"); passwords come from standard input, the running "
     "mission's first; --all: the same mission and start minute on every logger of the bus, one JSON entry each",
     RunStart},
    {"stop", "[--password-stdin]", 0, 0, kPassWordOptions, "stop the logger's mission", RunStop},
    {"halt-clock", "[--password-stdin]", 0, 0, kPassWordOptions, "halt the logger's clock", RunHaltClock},
    {"clock", "", 0, 0, {}, "print the logger's clock, the PC's and their difference in seconds as JSON", RunClock},
    {"graph", "FILE -o OUT.png [--width W] [--height H]", 1, 1, kGraphOptions,
     "draw the data window's graph page of a measurement file as a PNG image", RunGraph},
    {"print",
     "FILE --layout table|summary-graph|graph [--paper A3|A4|B4|B5] [--records A-B | --period "
     "\"YYYY-MM-DD HH:MM..YYYY-MM-DD HH:MM\"] [--copies N] (-o OUT.pdf | --printer NAME)",
     1, 1, kPrintOptions, "print a measurement file's summary and table, summary and graph, or graph", RunPrint},
    {"print-history", "settings|downloads [--paper A3|A4|B4|B5] [--copies N] (-o OUT.pdf | --printer NAME)", 1, 1,
     kPrintHistoryOptions, "print a history list", RunPrintHistory},
};

constexpr GlobalOption kGlobalOptions[] = {
    {{"--help", ""}, "show this help"},
    {{"--port", "PORT"},
     "the logger's port: sim:FILE (a simulated logger), sim:DIR (every simulated logger of folder DIR on one "
     "bus), usb (the first USB adapter), usb:N (the N-th) or serial:DEVICE (default: the settings' port)"},
    {{"--trace", ""}, "every byte sent and received on the 1-Wire link, in hex, to standard error"},
};

std::string Usage()
{
    std::string text = "Usage: ondrel-cli [options] COMMAND [arguments]\n\nCommands:\n";
    for (const CliCommand& c : kCommands) {
        std::string head = std::string("  ") + c.name + " " + c.arguments;
        head.resize(std::max<std::size_t>(head.size() + 2, 22), ' ');
        text += head + c.summary + "\n";
    }
    text += "\nOptions (before the command):\n";
    for (const GlobalOption& o : kGlobalOptions) {
        std::string head = std::string("  ") + std::string(o.spec.name)
                           + (o.spec.valueName.empty() ? "" : " " + std::string(o.spec.valueName));
        head.resize(std::max<std::size_t>(head.size() + 2, 22), ' ');
        text += head + o.summary + "\n";
    }
    text += "\nExit status: 0 success, 2 the input file cannot be read, 64 usage error,\n"
            "65 the data cannot be combined or a mission set-up refused, 69 no logger could be read or the\n"
            "printer cannot take the job, 73 the output file cannot be written, 74 the logger could not be\n"
            "written (start --all: at least one logger was not started), 75 start: the logger's undownloaded\n"
            "samples could not be saved, so it was left as it was, 77 the mission's password missing or wrong.\n";
    return text;
}

int UsageError(const std::string& problem)
{
    PrintError("ondrel-cli: " + problem);
    std::fputs(Usage().c_str(), stderr);
    return kExitUsage;
}

} // namespace

void PrintOut(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void PrintError(const std::string& text)
{
    // The messages break their lines with CR (message boxes) or CR LF; a
    // lone CR would send a terminal back over the line it ends.
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        line += text[i] == '\r' ? '\n' : text[i];
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::function<void(std::string_view)> TraceSink(const CliContext& context)
{
    if (!context.trace)
        return {};
    return [](std::string_view line) { PrintError(std::string(line)); };
}

int CommandUsageError(const char* command, const std::string& problem)
{
    const auto row = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [&](const CliCommand& c) { return std::string_view(command) == c.name; });
    PrintError(std::string("ondrel-cli ") + command + ": " + problem);
    if (row != std::end(kCommands))
        PrintError(std::string("usage: ondrel-cli ") + row->name + " " + row->arguments);
    return kExitUsage;
}

int Main(const std::vector<std::string>& args)
{
    std::vector<OptionSpec> globalSpecs;
    for (const GlobalOption& o : kGlobalOptions)
        globalSpecs.push_back(o.spec);
    globalSpecs.push_back(kManPageOption); // for the build: not listed in the help
    const ParseOutcome global =
        ParseArguments(args, globalSpecs, {.maxPositional = args.size(), .stopAtPositional = true});
    if (!global.args)
        return UsageError(global.problem);
    if (global.args->Has("--help")) {
        PrintOut(Usage());
        return kExitOk;
    }
    if (global.args->Has(kManPageOption.name)) {
        PrintOut(ManPage(kCommands, kGlobalOptions));
        return kExitOk;
    }
    CliContext context;
    context.port = global.args->Value("--port");
    context.trace = global.args->Has("--trace");
    if (global.consumed >= args.size())
        return UsageError("no command given");

    const std::string& name = args[global.consumed];
    const auto command =
        std::find_if(std::begin(kCommands), std::end(kCommands), [&](const CliCommand& c) { return name == c.name; });
    if (command == std::end(kCommands))
        return UsageError("unknown command " + name);
    const std::span<const std::string> rest(args.data() + global.consumed + 1, args.size() - global.consumed - 1);
    const ParseOutcome parsed = ParseArguments(
        rest, command->options, {.minPositional = command->minPositional, .maxPositional = command->maxPositional});
    if (!parsed.args)
        return UsageError(std::string(command->name) + ": " + parsed.problem + " (usage: ondrel-cli " + command->name
                          + " " + command->arguments + ")");
    return command->run(context, *parsed.args);
}

} // namespace ondrel::cli

int main(int argc, char** argv)
{
    return ondrel::cli::Main(std::vector<std::string>(argv + 1, argv + argc));
}
