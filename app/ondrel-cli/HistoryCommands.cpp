// History commands: history prints the rows of a history list window, cell
// texts exactly as the window's grid holds them, newest entry first, or
// writes them as the window's CSV file or workbook.
#include "CliCommand.h"

#include "export/CsvExport.h"
#include "export/HistoryWorkbook.h"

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
    if (!rows.status.ok) {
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
    const auto csv = args.Value("--csv");
    const auto xlsx = args.Value("--xlsx");
    if (csv && xlsx)
        return CommandUsageError("history", "--csv and --xlsx exclude each other");
    HistoryRowFormat format;
    const std::optional<HistoryRows> rows = ReadHistoryList(which, "history", &format);
    if (!rows)
        return kExitUnreadableFile;

    const bool settingsList = which == "settings";
    const std::vector<std::string> headers =
        HistoryHeaders(settingsList ? std::span<const HistoryColumn>(kSettingsHistoryColumns)
                                    : std::span<const HistoryColumn>(kDownloadHistoryColumns));
    if (csv) {
        const IoResult w =
            CreateCsvFile(settingsList ? HistoryList::Settings : HistoryList::Downloads, headers, rows->rows, *csv);
        if (!w.ok) {
            PrintError("ondrel-cli history: ファイル(" + *csv + ")の書き込みに失敗しました。 " + w.reason);
            return kExitCannotWrite;
        }
        return kExitOk;
    }
    if (xlsx) {
        const WrittenFile w = CreateExcelFile(settingsList ? HistoryList::Settings : HistoryList::Downloads,
                                                        headers, rows->rows, *xlsx, false);
        if (!w.ok) {
            PrintError("ondrel-cli history: ファイル(" + *xlsx + ")の書き込みに失敗しました。 " + w.reason);
            return kExitCannotWrite;
        }
        return kExitOk;
    }

    JsonWriter json;
    json.BeginArray();
    for (const HistoryRow& row : rows->rows) {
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
