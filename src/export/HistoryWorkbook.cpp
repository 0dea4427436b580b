/*
 * Writes one history list into a workbook with a single sheet. LayoutOf gives the list's log name,
 * column widths and right-aligned columns. CreateExcelFile sets up the columns, writes the heading
 * row and then each entry row with a style taken from the cell's position, freezes the heading and
 * commits. Entry cells pass through HistoryWorkbookCell first. A failure to create the sheet or to
 * commit returns a failed WrittenFile that carries the workbook's reason.
 */
#include "export/HistoryWorkbook.h"

#include "export/CsvExport.h"
#include "export/Workbook.h"

#include <cmath>

namespace ondrel {
namespace {

constexpr int kHeadingFillIndex = 15;

// The count of widths fixes how many columns are written: heading or entry cells beyond it are
// dropped, and missing ones are written empty.
struct ListLayout {
    const char* logName;
    std::vector<double> widths; // < 0: the default width
    std::vector<int> rightAligned;
};

// Settings has eight columns and any other list gets the eleven of the download list; rightAligned
// holds 0-based column indexes.
ListLayout LayoutOf(HistoryList list)
{
    if (list == HistoryList::Settings)
        return {"FormHistory", {11, 10, 33, 11, 10, -1, 65, 13}, {0, 3, 4, 5}};
    return {"FormDownloadHistory", {11, 33, 65, 13, 10, 11, 10, 13, 11, 11, 13}, {0, 5, 6, 8, 9}};
}

} // namespace

const char* HistorySheetName(HistoryList list)
{
    return list == HistoryList::Settings ? "設定入力履歴一覧表" : "回収履歴一覧表";
}

std::string HistoryWorkbookCell(const std::string& cell)
{
    if (cell.find('\n') == std::string::npos)
        return cell;
    // A multi-line cell keeps just the parts CellLine gives for 1 and 2, joined by one LF.
    return CellLine(cell, 1) + "\n" + CellLine(cell, 2);
}

WrittenFile CreateExcelFile(HistoryList list, const std::vector<std::string>& headers,
                                      const std::vector<HistoryRow>& rows, const std::string& path, bool freeName,
                                      const ExportHooks& hooks)
{
    const ListLayout layout = LayoutOf(list);
    const std::string logName = layout.logName;
    hooks.LogLine(logName + ".CreateExcelFile begin");
    WrittenFile result = WrittenFile::Failure({});
    Workbook book(path);
    hooks.LogLine("create sheet1 before");
    Sheet* sheet = book.AddSheet(HistorySheetName(list));
    if (!book.Ok() || !sheet) {
        result.reason = book.Error();
        hooks.LogError("excel other error: " + result.reason);
        hooks.LogLine(logName + ".CreateExcelFile end");
        return result;
    }
    const int columns = static_cast<int>(layout.widths.size());
    auto isRight = [&](int c) {
        for (int r : layout.rightAligned)
            if (r == c)
                return true;
        return false;
    };
    for (int c = 0; c < columns; ++c) {
        XlsxStyle style;
        style.align = isRight(c) ? HAlign::Right : HAlign::General;
        sheet->SetColumn(c, layout.widths[static_cast<std::size_t>(c)], style);
    }

    // Borders: a medium outline around A1 to the last entry, thin inside.
    const int lastRow = static_cast<int>(rows.size()); // 0-based row of the last entry
    // Heading cells are centred and shaded whatever their column, entry cells follow the column's
    // alignment, and edges on the outline are medium.
    auto styleAt = [&](int row, int c) {
        XlsxStyle s;
        s.align = row == 0 ? HAlign::Center : (isRight(c) ? HAlign::Right : HAlign::General);
        if (row == 0)
            s.fillIndex = kHeadingFillIndex;
        s.top = row == 0 ? BorderWeight::Medium : BorderWeight::Thin;
        // With no entries lastRow is 0, so the heading row takes the medium bottom edge itself.
        s.bottom = row == lastRow ? BorderWeight::Medium : BorderWeight::Thin;
        s.left = c == 0 ? BorderWeight::Medium : BorderWeight::Thin;
        s.right = c == columns - 1 ? BorderWeight::Medium : BorderWeight::Thin;
        s.wrap = true;
        return s;
    };

    hooks.LogLine("create header VarAry");
    for (int c = 0; c < columns; ++c)
        sheet->WriteString(0, c, c < static_cast<int>(headers.size()) ? headers[static_cast<std::size_t>(c)] : "",
                           styleAt(0, c));
    hooks.LogLine("create data VarAry");
    const std::size_t gridRows = rows.size() + 1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The heading counts as a row: with 3 entries progress reports 25, 50 and 75, then 100
        // after the loop.
        hooks.Progress(static_cast<int>(std::lround((i + 1) * 100.0 / static_cast<double>(gridRows))));
        const int row = static_cast<int>(i) + 1;
        for (int c = 0; c < columns; ++c) {
            const std::string text =
                c < static_cast<int>(rows[i].size()) ? HistoryWorkbookCell(rows[i][static_cast<std::size_t>(c)]) : "";
            sheet->WriteString(row, c, text, styleAt(row, c));
        }
    }
    hooks.LogLine("set data VarAry after");
    sheet->FreezeRows(1);
    hooks.Progress(100);

    const WrittenFile commit = book.Commit(freeName);
    if (!commit.ok) {
        result.reason = commit.reason;
        hooks.LogError("excel saving error: " + commit.reason);
        hooks.LogLine(logName + ".CreateExcelFile end");
        return result;
    }
    result.ok = true;
    result.path = commit.path;
    return result;
}

} // namespace ondrel
