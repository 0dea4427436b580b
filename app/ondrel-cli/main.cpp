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

constexpr CliCommand kCommands[] = {
    {"info", "FILE", 1, "print the record of a measurement file (.thm) as JSON", RunInfo},
    {"convert", "IN OUT", 2, "write any readable measurement file in the current layout", RunConvert},
    {"view", "FILE [--unit 0|1] [--date-order 0|1|2]", 1,
     "print the data window's view of a measurement file as JSON", RunView, 4},
    {"status", "", 0, "read the logger once and print what the program knows of it as JSON", RunStatus},
    {"sim-new", "FILE [--model G|H|Z|L50|L51|L52|L53] [--id HEX]", 1,
     "write a fresh simulated logger (memory cleared, clock running)", RunSimNew, 4},
    {"download", "[--stop] -o FILE.thm", 0,
     "download the logger's mission into FILE.thm and the download history; prints the result code "
     "(--stop: stop a running mission first)",
     RunDownload, 3},
    {"history", "settings|downloads", 1, "print the rows of a history list as JSON, newest first", RunHistory},
    {"graph", "FILE -o OUT.png [--width W] [--height H]", 1,
     "draw the data window's graph page of a measurement file as a PNG image", RunGraph, 6},
};

struct GlobalOption {
    const char* name;
    const char* valueName;   // nullptr: a switch without a value
    const char* summary;
};

constexpr GlobalOption kGlobalOptions[] = {
    {"--help", nullptr, "show this help"},
    {"--port", "PORT", "the logger's port: sim:FILE, usb or serial:DEVICE (default: the settings' port)"},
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
        std::string head = std::string("  ") + o.name + (o.valueName ? std::string(" ") + o.valueName : "");
        head.resize(std::max<std::size_t>(head.size() + 2, 22), ' ');
        text += head + o.summary + "\n";
    }
    text += "\nExit status: 0 success, 2 the input file cannot be read, 64 usage error,\n"
            "69 no logger could be read, 73 the output file cannot be written.\n";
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
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        line += text[i];
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

int Main(const std::vector<std::string>& args)
{
    CliContext context;
    std::size_t i = 0;
    for (; i < args.size() && args[i].starts_with("--"); ++i) {
        const auto option = std::find_if(std::begin(kGlobalOptions), std::end(kGlobalOptions),
                                         [&](const GlobalOption& o) { return args[i] == o.name; });
        if (option == std::end(kGlobalOptions)) return UsageError("unknown option " + args[i]);
        if (option->valueName) {
            if (i + 1 >= args.size()) return UsageError(args[i] + " needs " + option->valueName);
            context.options[args[i]] = args[i + 1];
            ++i;
        } else {
            context.options[args[i]] = "";
        }
    }
    if (context.options.contains("--help")) {
        PrintOut(Usage());
        return kExitOk;
    }
    if (i >= args.size()) return UsageError("no command given");

    const std::string& name = args[i];
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const CliCommand& c) { return name == c.name; });
    if (command == std::end(kCommands)) return UsageError("unknown command " + name);
    const std::span<const std::string> rest(args.data() + i + 1, args.size() - i - 1);
    if (static_cast<int>(rest.size()) < command->argumentCount
        || static_cast<int>(rest.size()) > command->argumentCount + command->optionalArguments)
        return UsageError(std::string("usage: ondrel-cli ") + command->name + " " + command->arguments);
    return command->run(context, rest);
}

} // namespace ondrel::cli

int main(int argc, char** argv)
{
    return ondrel::cli::Main(std::vector<std::string>(argv + 1, argv + argc));
}
