#pragma once
// The workbooks of the two history lists: one sheet holding the list's
// heading row and its rows in the list's order, heading row shaded, an
// outline and inner borders, panes frozen below the heading.

#include "export/CsvExport.h"
#include "export/ExportHooks.h"
#include "histories/HistoryRows.h"

#include <string>
#include <vector>

namespace ondrel {

// "設定入力履歴一覧表" or "回収履歴一覧表".
const char* HistorySheetName(HistoryList list);

// An entry cell as the sheet holds it: with a line feed, both lines trimmed
// around one LF; without, unchanged.
std::string HistoryWorkbookCell(const std::string& cell);

// freeName: never replace a file, take "name (2).xlsx" … instead.
WrittenFile CreateExcelFile(HistoryList list, const std::vector<std::string>& headers,
                                      const std::vector<HistoryRow>& rows, const std::string& path, bool freeName,
                                      const ExportHooks& hooks = {});

} // namespace ondrel
