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

std::optional<HistoryRows> ReadHistoryList(const std::string& which, const char* command, HistoryRowFormat* format)
{
    std::string problem;
    const std::optional<OndrelPaths> paths = OndrelPaths::Create(&problem);
    if (!paths) {
        PrintError(std::string("ondrel-cli ") + command + ": " + problem);
        return std::nullopt;
    }
    Settings settings(paths->SettingsFile());
    settings.IniAccess(false);
    format->tempUnit = settings.Value(kTempUnit);
    format->realYMDFmt = settings.DateFormat();

    // Only a look: the files beyond the newest 300 stay where they are.
    HistoryRows rows =
        which == "settings"
            ? BuildSettingsHistoryRows(TDMHistory(*paths, nullptr, HistoryOpenMode::ReadOnly), *format)
            : BuildDownloadHistoryRows(TDMDownloadHistory(*paths, nullptr, HistoryOpenMode::ReadOnly), *format);
    if (rows.status.Fatal()) {
        PrintError(std::string("ondrel-cli ") + command + ": " + rows.status.reason);
        return std::nullopt;
    }
    return rows;
}

int RunHistory(const CliContext&, const ParsedArgs& args)
{
    const std::string& which = args.positional[0];
    if (which != "settings" && which != "downloads")
        return CommandUsageError("history", "unknown history " + which);
    HistoryRowFormat format;
    const std::optional<HistoryRows> rows = ReadHistoryList(which, "history", &format);
    if (!rows)
        return kExitUnreadableFile;

    JsonWriter json;
    json.BeginArray();
    for (const HistoryRow& row : rows->rows) {
        json.BeginArray(true);
        for (const std::string& cell : row) json.String(cell);
        json.EndArray();
    }
    json.EndArray();
    PrintOut(json.Text() + "\n");
    return kExitOk;
}

} // namespace ondrel::cli
