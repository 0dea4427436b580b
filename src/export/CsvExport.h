#pragma once
// CSV files of a data set's detail table and of the two history lists, built
// from the same texts the windows show. Lines end in CR LF (the last one
// too), the text is code page 932, fields are quoted per column and quotes
// inside a text stay as they are. The file is replaced in one step, so a
// failure leaves no file and never a half-written one.

#include "shell/IoResult.h"
#include "export/ExportHooks.h"
#include "histories/HistoryRows.h"

#include <string>
#include <vector>

namespace ondrel {

class DataViewModel;

enum class HistoryList { Settings, Downloads };

// The lines without their CR LF, UTF-8.
std::vector<std::string> DataSetCsvLines(const DataViewModel& view, const ExportHooks& hooks = {});
std::vector<std::string> SettingsHistoryCsvLines(const std::vector<std::string>& headers,
                                                 const std::vector<HistoryRow>& rows, const ExportHooks& hooks = {});
std::vector<std::string> DownloadHistoryCsvLines(const std::vector<std::string>& headers,
                                                 const std::vector<HistoryRow>& rows, const ExportHooks& hooks = {});

// The bytes of a CSV file: CP932, every line ended by CR LF.
std::string CsvFileBytes(const std::vector<std::string>& lines);

// Writes the lines to `path` atomically; on failure logs "Error: " and the
// cause as an error line.
IoResult WriteCsvFile(const std::string& path, const std::vector<std::string>& lines,
                            const ExportHooks& hooks = {});

// The three files: the lines built and written as above.
IoResult CreateCsvFile(const DataViewModel& view, const std::string& FileName, const ExportHooks& hooks = {});
IoResult CreateCsvFile(HistoryList list, const std::vector<std::string>& headers,
                             const std::vector<HistoryRow>& rows, const std::string& FileName,
                             const ExportHooks& hooks = {});

// Cell texts as the lists export them: trimmed of characters at or below
// the blank; line 1 and line 2 split at the first LF.
std::string TrimBlanks(std::string_view s);
std::string CellLine(std::string_view cell, int line);

} // namespace ondrel
