#pragma once
// A thin layer over libxlsxwriter in the terms the exports are written in:
// sheets with tab colours, row heights, column widths and formats, cells,
// frozen panes, and line charts whose colours are spreadsheet palette
// indexes. Rows are written in order (constant-memory mode), so a workbook
// of any size costs one row of memory per sheet.
//
// The workbook is built in a temporary file beside the target and takes the
// target's name only when it is complete: a failed export never leaves a
// half-written file and never removes an earlier one.

#include "shell/IoResult.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;
struct lxw_chart;

namespace ondrel {

// The default colour of palette index n (1..56) as 0xRRGGBB; 0 outside.
std::uint32_t ExcelPaletteColor(int index);

enum class HAlign { General, Left, Center, Right };
enum class BorderWeight : std::uint8_t { None, Thin, Medium };

// What a cell, a row or a column looks like. Equal styles share one format.
struct XlsxStyle {
    std::string numberFormat; // "" general, "@" text, "0.0", "d hh:mm", …
    HAlign align = HAlign::General;
    double fontSize = 0; // 0: the default size
    int fillIndex = 0;   // palette index of a solid fill; 0 none
    BorderWeight top = BorderWeight::None, bottom = BorderWeight::None;
    BorderWeight left = BorderWeight::None, right = BorderWeight::None;
    bool wrap = false;
    bool operator==(const XlsxStyle&) const = default;
};

struct ChartSeriesSpec {
    std::string categories; // "='詳細'!$B$3:$B$10"
    std::string values;
    std::string name;   // empty: none
    int colorIndex = 0; // palette index of the line; 0 automatic
    bool dotted = false;
};

struct LineChartSpec {
    // Position and size in points on the sheet, as ChartObjects.add takes them.
    double left = 10, top = 10, width = 1200, height = 350;
    std::vector<ChartSeriesSpec> series;
    std::string categoryTitle;
    std::string valueTitle;
    int axisLineColorIndex = 0; // both axes
    int valueGridlineColorIndex = 0;
    bool categoryTickMarks = false; // major tick marks of the category axis
    bool valueTickMarksOutside = true;
    bool legend = true;           // false: no legend
    bool crossAtMinimum = true;   // category axis at the value axis's minimum
    bool blanksConnected = false; // empty cells interpolated
};

class Workbook;

class Sheet {
public:
    void SetTabColor(int paletteIndex);
    void SetRowHeight(int row, double height);                     // row 0-based
    void SetColumn(int col, double width, const XlsxStyle& style); // width < 0: default width
    void FreezeRows(int rows);
    // Cells, 0-based; rows must be written in ascending order.
    void WriteString(int row, int col, const std::string& utf8, const XlsxStyle& style = {});
    void WriteNumber(int row, int col, double value, const XlsxStyle& style = {});
    void WriteBlank(int row, int col, const XlsxStyle& style);
    void InsertLineChart(const LineChartSpec& spec);
    const std::string& Name() const { return name_; }
    // The sheet name quoted for a formula: '詳細'.
    std::string QuotedName() const;

private:
    friend class Workbook;
    Sheet(Workbook& book, lxw_worksheet* ws, std::string name) : book_(book), ws_(ws), name_(std::move(name)) {}
    Workbook& book_;
    lxw_worksheet* ws_;
    std::string name_;
};

class Workbook {
public:
    // Starts a workbook that Commit() will place at `path`.
    explicit Workbook(std::string path);
    ~Workbook(); // removes the temporary file unless committed
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    Sheet* AddSheet(const std::string& name);
    void SetActiveSheet(Sheet* sheet);

    // Writes the workbook and gives it the target's name. freeName: never
    // replace a file; when the name is taken use "name (2).ext", "name (3).ext", …
    // The result's path is the name the workbook took.
    WrittenFile Commit(bool freeName = false);

    lxw_format* Format(const XlsxStyle& style);
    void Fail(const std::string& reason);

private:
    friend class Sheet;
    std::string path_;
    std::string tmpPath_;
    int tmpFd_ = -1; // holds the temporary's lock until the workbook is placed or dropped
    lxw_workbook* wb_ = nullptr;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<std::pair<XlsxStyle, lxw_format*>> formats_;
    std::string error_;
    bool closed_ = false;
    bool hasCharts_ = false;
};

// `folder`/`stem`.`ext`, or the first of "stem (2).ext", "stem (3).ext", …
// that does not exist yet.
std::string FreeFileName(const std::string& folder, const std::string& stem, const std::string& ext, int from = 1);

} // namespace ondrel
