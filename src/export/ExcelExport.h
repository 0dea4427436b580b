#pragma once
// The workbook of one data set: summary ("概要"), detail table ("詳細") and
// a line chart of the detail table ("グラフ"). Times are real spreadsheet
// date-time numbers with the detail table's number formats, so a
// spreadsheet program shows the texts of the data window.

#include "shell/IoResult.h"
#include "export/ExportHooks.h"
#include "shell/OndrelConst.h"

#include <string>

namespace ondrel {

class DataViewModel;
class Sheet;

// Builds the workbook and places it at `path` (an earlier file of that name
// is replaced only once the new one is complete).
WrittenFile CreateExcelFile(const DataViewModel& view, const std::string& path, const ExportHooks& hooks = {});

// Shared with the combined workbook: the summary sheet of a data set.
// name: the text of B2; alwaysOptionRows: rows 22 and 23 whatever the record holds.
void WriteSummarySheet(Sheet& sheet, const DataViewModel& view, const std::string& name, bool alwaysOptionRows);

// The elapsed time ElapsedText shows (whole minutes), in days.
double ElapsedDays(TDateTime t0, TDateTime t1);

// Palette indexes and sizes of the sheets.
inline constexpr int kTabSummary = 4;
inline constexpr int kTabDetail = 3;
inline constexpr int kTabChart = 5;
inline constexpr int kAxisColorIndex = 16;

} // namespace ondrel
