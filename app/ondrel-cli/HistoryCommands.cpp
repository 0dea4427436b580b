// History commands: history prints the rows of a history list window, cell
// texts exactly as the window's grid holds them, newest entry first.
#include "CliCommand.h"

#include "histories/DownloadHistoryStore.h"
#include "histories/HistoryRows.h"
#include "histories/HistoryStore.h"
#include "shell/Json.h"
#include "shell/Paths.h"
#include "shell/Settings.h"

namespace ondrel::cli {

int RunHistory(const CliContext&, const ParsedArgs& args)
{
    const std::string& which = args.positional[0];
    if (which != "settings" && which != "downloads")
        return CommandUsageError("history", "unknown history " + which);
    std::string problem;
    const std::optional<OndrelPaths> paths = OndrelPaths::Create(&problem);
    if (!paths) {
        PrintError("ondrel-cli history: " + problem);
        return kExitUnreadableFile;
    }
    Settings settings(paths->SettingsFile());
    settings.IniAccess(false);
    HistoryRowFormat format;
    format.tempUnit = settings.Value(kTempUnit);
    format.realYMDFmt = settings.DateFormat();

    // Only a look: the files beyond the newest 300 stay where they are.
    const HistoryRows rows =
        which == "settings"
            ? BuildSettingsHistoryRows(TDMHistory(*paths, nullptr, HistoryOpenMode::ReadOnly), format)
            : BuildDownloadHistoryRows(TDMDownloadHistory(*paths, nullptr, HistoryOpenMode::ReadOnly), format);
    if (!rows.status.ok) {
        PrintError("ondrel-cli history: " + rows.status.reason);
        return kExitUnreadableFile;
    }

    JsonWriter json;
    json.BeginArray();
    for (const HistoryRow& row : rows.rows) {
        json.BeginArray(true);
        for (const std::string& cell : row)
            json.String(cell);
        json.EndArray();
    }
    json.EndArray();
    PrintOut(json.Text() + "\n");
    return kExitOk;
}

} // namespace ondrel::cli
