#include "export/CsvExport.h"

#include "shell/AtomicFile.h"
#include "shell/Cp932.h"
#include "shell/Log.h"
#include "shell/NumberFormat.h"
#include "shell/OndrelCommon.h"
#include "view/DataViewModel.h"

#include <cmath>

namespace ondrel {

void ExportHooks::LogLine(std::string_view text) const
{
    if (log)
        log->LogWrite(text);
}

void ExportHooks::LogError(std::string_view text) const
{
    if (log)
        log->LogWriteAlways(text);
}

namespace {

// How one field of a history file is made of its cell.
enum class Part {
    Line1,        // line 1
    Line2,        // line 2
    Lines12Blank, // line 1, a blank, line 2
    Lines12,      // line 1 and line 2 with nothing between
    Line1NoComma, // line 1 without its thousands separators
};

struct CsvField {
    int column;
    Part header;
    Part data;
    bool quoted;
    bool secret = false; // the mission password: kept out of the log
};

constexpr CsvField kSettingsFields[] = {
    {0, Part::Line1, Part::Lines12Blank, true}, {1, Part::Line1, Part::Lines12, true},
    {2, Part::Line1, Part::Line1, true},        {2, Part::Line2, Part::Line2, true, true},
    {3, Part::Line1, Part::Lines12Blank, true}, {4, Part::Line1, Part::Line1, true},
    {4, Part::Line2, Part::Line2, true},        {5, Part::Line1, Part::Line1, true},
    {5, Part::Line2, Part::Line2, true},        {6, Part::Line1, Part::Line1, true},
    {6, Part::Line2, Part::Line2, true},        {7, Part::Lines12, Part::Line1NoComma, false},
};

constexpr CsvField kDownloadFields[] = {
    {0, Part::Line1, Part::Lines12Blank, true}, {1, Part::Line1, Part::Line1, true},
    {2, Part::Line1, Part::Line1, true},        {2, Part::Line2, Part::Line2, true},
    {3, Part::Line1, Part::Line1, true},        {4, Part::Line1, Part::Lines12, true},
    {5, Part::Line1, Part::Lines12Blank, true}, {6, Part::Line1, Part::Line1, true},
    {6, Part::Line2, Part::Line2, true},        {7, Part::Line1, Part::Line1NoComma, false},
    {8, Part::Line1, Part::Line1, true},        {9, Part::Line1, Part::Line1, true},
    {9, Part::Line2, Part::Line2, true},        {10, Part::Lines12, Part::Line1NoComma, false},
};

std::string PartOf(std::string_view cell, Part part)
{
    switch (part) {
    case Part::Line1: return CellLine(cell, 1);
    case Part::Line2: return CellLine(cell, 2);
    case Part::Lines12Blank: return CellLine(cell, 1) + " " + CellLine(cell, 2);
    case Part::Lines12: return CellLine(cell, 1) + CellLine(cell, 2);
    case Part::Line1NoComma: {
        std::string s;
        for (char c : CellLine(cell, 1))
            if (c != ',')
                s += c;
        return s;
    }
    }
    return {};
}

int Percent(std::size_t row, std::size_t gridRows)
{
    return static_cast<int>(std::lround(static_cast<double>(row) * 100.0 / static_cast<double>(gridRows)));
}

std::string JoinFields(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += ',';
        line += fields[i];
    }
    return line;
}

std::vector<std::string> HistoryLines(std::span<const CsvField> spec, const std::vector<std::string>& headers,
                                      const std::vector<HistoryRow>& rows, const ExportHooks& hooks)
{
    auto cellOf = [](const std::vector<std::string>& cells, int c) -> std::string_view {
        return c < static_cast<int>(cells.size()) ? std::string_view(cells[static_cast<std::size_t>(c)])
                                                  : std::string_view();
    };
    std::vector<std::string> lines;
    std::vector<std::string> fields;
    for (const CsvField& f : spec)
        fields.push_back(PartOf(cellOf(headers, f.column), f.header));
    lines.push_back(JoinFields(fields));

    const std::size_t gridRows = rows.size() + 1;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        hooks.Progress(Percent(r + 1, gridRows));
        fields.clear();
        std::vector<std::string> logged;
        for (const CsvField& f : spec) {
            std::string text = PartOf(cellOf(rows[r], f.column), f.data);
            if (f.quoted)
                text = Quote(text);
            logged.push_back(f.secret ? std::string("\"****\"") : text);
            fields.push_back(std::move(text));
        }
        hooks.LogLine("strLog=" + JoinFields(logged));
        lines.push_back(JoinFields(fields));
    }
    return lines;
}

} // namespace

std::string TrimBlanks(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

std::string CellLine(std::string_view cell, int line)
{
    const std::size_t lf = cell.find('\n');
    if (line == 1)
        return TrimBlanks(lf == std::string_view::npos ? cell : cell.substr(0, lf));
    return lf == std::string_view::npos ? std::string() : TrimBlanks(cell.substr(lf + 1));
}

std::vector<std::string> DataSetCsvLines(const DataViewModel& view, const ExportHooks& hooks)
{
    const TOndrelAll& r = view.Record();
    // The limits are computed once: converted, rounded to tenths, general form.
    std::string high;
    std::string low;
    if (r.TempHighSet)
        high = FloatToStr(view.ShownTemp(r.TempHigh));
    if (r.TempLowSet)
        low = FloatToStr(view.ShownTemp(r.TempLow));

    std::vector<std::string> lines;
    const auto header = view.HeaderCells();
    std::string line = TrimBlanks(header[1]) + "," + TrimBlanks(header[2]) + "," + TrimBlanks(header[3]);
    if (r.TempHighSet)
        line += ",上限温度";
    if (r.TempLowSet)
        line += ",下限温度";
    lines.push_back(line);

    const std::size_t gridRows = view.Rows().size() + 1;
    std::size_t n = 0;
    for (const DetailRow& row : view.Rows()) {
        hooks.Progress(Percent(++n, gridRows));
        line = Quote(TrimBlanks(row.cells[1])) + "," + Quote(TrimBlanks(row.cells[2])) + "," + TrimBlanks(row.cells[3]);
        if (r.TempHighSet)
            line += "," + high;
        if (r.TempLowSet)
            line += "," + low;
        hooks.LogLine("strLog=" + line);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SettingsHistoryCsvLines(const std::vector<std::string>& headers,
                                                 const std::vector<HistoryRow>& rows, const ExportHooks& hooks)
{
    return HistoryLines(kSettingsFields, headers, rows, hooks);
}

std::vector<std::string> DownloadHistoryCsvLines(const std::vector<std::string>& headers,
                                                 const std::vector<HistoryRow>& rows, const ExportHooks& hooks)
{
    return HistoryLines(kDownloadFields, headers, rows, hooks);
}

std::string CsvFileBytes(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += Utf8ToCp932(line);
        bytes += "\r\n";
    }
    return bytes;
}

IoResult WriteCsvFile(const std::string& path, const std::vector<std::string>& lines, const ExportHooks& hooks)
{
    IoResult result = IoResult::Failure({});
    const IoResult w = WriteFileAtomically(path, CsvFileBytes(lines));
    if (!w.ok) {
        result.reason = w.reason;
        hooks.LogError("Error: " + w.reason);
        return result;
    }
    hooks.Progress(100);
    result.ok = true;
    return result;
}

IoResult CreateCsvFile(const DataViewModel& view, const std::string& FileName, const ExportHooks& hooks)
{
    return WriteCsvFile(FileName, DataSetCsvLines(view, hooks), hooks);
}

IoResult CreateCsvFile(HistoryList list, const std::vector<std::string>& headers,
                             const std::vector<HistoryRow>& rows, const std::string& FileName, const ExportHooks& hooks)
{
    return WriteCsvFile(FileName,
                        list == HistoryList::Settings ? SettingsHistoryCsvLines(headers, rows, hooks)
                                                      : DownloadHistoryCsvLines(headers, rows, hooks),
                        hooks);
}

} // namespace ondrel
