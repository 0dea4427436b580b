// The manual page of ondrel-cli, written from the command and option tables
// so that it says exactly what --help says. The build installs its output.
#include "CliCommand.h"
#include "CliLogger.h"
#include "BuildInfo.h"

#include <string>
#include <string_view>

namespace ondrel::cli {
namespace {

// Text for roff: backslashes escaped, hyphens as minus signs (options must
// survive copy and paste), a leading dot or quote kept from being a request.
std::string Roff(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out.front() == '.' || out.front() == '\''))
        out.insert(0, "\\&");
    return out;
}

std::string OptionText(const OptionSpec& o)
{
    std::string text = "\\fB" + Roff(o.name) + "\\fR";
    if (!o.valueName.empty())
        text += " \\fI" + Roff(o.valueName) + "\\fR";
    return text;
}

struct ExitStatus {
    int code;
    const char* meaning;
};

constexpr ExitStatus kExitStatuses[] = {
    {kExitOk, "success"},
    {kExitUnreadableFile, "the input file cannot be read"},
    {kExitUsage, "usage error"},
    {kExitRefused, "the data cannot be combined, or a mission set-up was refused"},
    {kExitNoLogger, "no logger could be read, or the printer cannot take the job"},
    {kExitCannotWrite, "the output file cannot be written"},
    {kExitWriteFailed, "the logger could not be written (start --all: at least one logger was not started)"},
    {kExitArchiveFailed, "start: the logger's undownloaded samples could not be saved; it was neither cleared nor "
                         "started"},
    {kExitPassWord, "the running mission's password missing or wrong"},
};

} // namespace

std::string ManPage(std::span<const CliCommand> commands, std::span<const GlobalOption> globalOptions)
{
    std::string page;
    page += ".TH ONDREL\\-CLI 1 \"\" \"Ondrel " + std::string(ONDREL_VERSION_TEXT) + "\" \"User Commands\"\n";
    page += ".SH NAME\nondrel\\-cli \\- read and program DS1921 temperature loggers and measurement files "
            "without a screen\n";
    page += ".SH SYNOPSIS\n.B ondrel\\-cli\n.RI [ options ] \" COMMAND \" [ arguments ]\n";
    page += ".SH DESCRIPTION\n.B ondrel\\-cli\nis the headless companion of\n.BR ondrel (1).\n"
            "It reads and converts measurement files (\\fI.thm\\fR), shows the data window's view and graph "
            "of them, reads the histories, and talks to a logger through the port of the settings, "
            "a serial or USB adapter, or a simulated logger kept in a JSON file.\n"
            "Results are printed as JSON on standard output; errors go to standard error.\n";
    page += ".SH OPTIONS\nThese options come before the command name.\n";
    for (const GlobalOption& o : globalOptions)
        page += ".TP\n" + OptionText(o.spec) + "\n" + Roff(o.summary) + "\n";
    page += ".SH COMMANDS\n";
    for (const CliCommand& c : commands) {
        page += ".TP\n\\fB" + Roff(c.name) + "\\fR";
        if (*c.arguments)
            page += " " + Roff(c.arguments);
        page += "\n" + Roff(c.summary) + "\n";
        if (!c.options.empty()) {
            page += ".br\nOptions:";
            const char* separator = " ";
            for (const OptionSpec& o : c.options) {
                page += separator + OptionText(o);
                separator = ", ";
            }
            page += "\n";
        }
    }
    page += ".SH EXIT STATUS\n";
    for (const ExitStatus& s : kExitStatuses)
        page += ".TP\n.B " + std::to_string(s.code) + "\n" + Roff(s.meaning) + "\n";
    page += ".SH ENVIRONMENT\n.TP\n.B ONDREL_HOME\nThe data folder; settings, histories and the log are kept in "
            "\\fIZantri/Ondrel/\\fR below it. Without it, \\fI~/.local/share\\fR.\n";
    page += ".SH SEE ALSO\n.BR ondrel (1)\n";
    return page;
}

} // namespace ondrel::cli
