#include "export/Workbook.h"

#include "export/WorkbookZip.h"
#include "shell/AtomicFile.h"

#include <xlsxwriter.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrel {
namespace {

// Excel's default 56-colour palette, index 1 first.
constexpr std::array<std::uint32_t, 56> kPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

constexpr double kPixelsPerPoint = 4.0 / 3.0;
// The size libxlsxwriter gives a chart before scaling, in pixels.
constexpr double kChartWidthPx = 480.0;
constexpr double kChartHeightPx = 288.0;

uint8_t Border(BorderWeight w)
{
    switch (w) {
    case BorderWeight::Thin: return LXW_BORDER_THIN;
    case BorderWeight::Medium: return LXW_BORDER_MEDIUM;
    case BorderWeight::None: break;
    }
    return LXW_BORDER_NONE;
}

// libxlsxwriter reads colour 0 as "not set" and spells black 0x1000000.
lxw_color_t LxwColor(int paletteIndex)
{
    const std::uint32_t rgb = ExcelPaletteColor(paletteIndex);
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

lxw_chart_line Line(int colorIndex, bool dotted)
{
    lxw_chart_line line{};
    if (colorIndex > 0)
        line.color = LxwColor(colorIndex);
    if (dotted)
        line.dash_type = LXW_CHART_LINE_DASH_ROUND_DOT;
    return line;
}

} // namespace

std::uint32_t ExcelPaletteColor(int index)
{
    return index >= 1 && index <= 56 ? kPalette[static_cast<std::size_t>(index - 1)] : 0;
}

std::string FreeFileName(const std::string& folder, const std::string& stem, const std::string& ext, int from)
{
    for (int n = std::max(from, 1);; ++n) {
        const std::string name = n == 1 ? stem + "." + ext : stem + " (" + std::to_string(n) + ")." + ext;
        const std::filesystem::path p = std::filesystem::path(folder) / name;
        std::error_code ec;
        if (!std::filesystem::exists(p, ec))
            return p.string();
    }
}

// ---------------------------------------------------------------- sheet

void Sheet::SetTabColor(int paletteIndex)
{
    worksheet_set_tab_color(ws_, LxwColor(paletteIndex));
}

void Sheet::SetRowHeight(int row, double height)
{
    worksheet_set_row(ws_, static_cast<lxw_row_t>(row), height, nullptr);
}

void Sheet::SetColumn(int col, double width, const XlsxStyle& style)
{
    const auto c = static_cast<lxw_col_t>(col);
    worksheet_set_column(ws_, c, c, width < 0 ? LXW_DEF_COL_WIDTH : width,
                         style == XlsxStyle{} ? nullptr : book_.Format(style));
}

void Sheet::FreezeRows(int rows)
{
    worksheet_freeze_panes(ws_, static_cast<lxw_row_t>(rows), 0);
}

void Sheet::WriteString(int row, int col, const std::string& utf8, const XlsxStyle& style)
{
    const lxw_error e = worksheet_write_string(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                               utf8.c_str(), style == XlsxStyle{} ? nullptr : book_.Format(style));
    if (e != LXW_NO_ERROR)
        book_.Fail(std::string("write ") + name_ + ": " + lxw_strerror(e));
}

void Sheet::WriteNumber(int row, int col, double value, const XlsxStyle& style)
{
    const lxw_error e = worksheet_write_number(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), value,
                                               style == XlsxStyle{} ? nullptr : book_.Format(style));
    if (e != LXW_NO_ERROR)
        book_.Fail(std::string("write ") + name_ + ": " + lxw_strerror(e));
}

void Sheet::WriteBlank(int row, int col, const XlsxStyle& style)
{
    worksheet_write_blank(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), book_.Format(style));
}

std::string Sheet::QuotedName() const
{
    return "'" + name_ + "'";
}

void Sheet::InsertLineChart(const LineChartSpec& spec)
{
    lxw_chart* chart = workbook_add_chart(book_.wb_, LXW_CHART_LINE);
    if (!chart) {
        book_.Fail("chart: cannot be created");
        return;
    }
    for (const ChartSeriesSpec& s : spec.series) {
        lxw_chart_series* series = chart_add_series(chart, s.categories.c_str(), s.values.c_str());
        if (!series)
            continue;
        if (!s.name.empty())
            chart_series_set_name(series, s.name.c_str());
        if (s.colorIndex > 0 || s.dotted) {
            lxw_chart_line line = Line(s.colorIndex, s.dotted);
            chart_series_set_line(series, &line);
        }
    }
    if (!spec.categoryTitle.empty())
        chart_axis_set_name(chart->x_axis, spec.categoryTitle.c_str());
    if (!spec.valueTitle.empty())
        chart_axis_set_name(chart->y_axis, spec.valueTitle.c_str());
    if (spec.axisLineColorIndex > 0) {
        lxw_chart_line line = Line(spec.axisLineColorIndex, false);
        chart_axis_set_line(chart->x_axis, &line);
        chart_axis_set_line(chart->y_axis, &line);
    }
    if (spec.valueGridlineColorIndex > 0) {
        lxw_chart_line line = Line(spec.valueGridlineColorIndex, false);
        chart_axis_major_gridlines_set_visible(chart->y_axis, LXW_TRUE);
        chart_axis_major_gridlines_set_line(chart->y_axis, &line);
    }
    chart_axis_set_major_tick_mark(chart->x_axis, spec.categoryTickMarks ? LXW_CHART_AXIS_TICK_MARK_OUTSIDE
                                                                         : LXW_CHART_AXIS_TICK_MARK_NONE);
    if (spec.valueTickMarksOutside)
        chart_axis_set_major_tick_mark(chart->y_axis, LXW_CHART_AXIS_TICK_MARK_OUTSIDE);
    // The category axis crosses the value axis at the value axis's minimum,
    // so it stays at the bottom also below zero.
    if (spec.crossAtMinimum)
        chart_axis_set_crossing_min(chart->y_axis);
    if (!spec.legend)
        chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
    if (spec.blanksConnected)
        chart_show_blanks_as(chart, LXW_CHART_BLANKS_AS_CONNECTED);

    lxw_chart_options options{};
    options.x_offset = static_cast<int32_t>(spec.left * kPixelsPerPoint + 0.5);
    options.y_offset = static_cast<int32_t>(spec.top * kPixelsPerPoint + 0.5);
    options.x_scale = spec.width * kPixelsPerPoint / kChartWidthPx;
    options.y_scale = spec.height * kPixelsPerPoint / kChartHeightPx;
    const lxw_error e = worksheet_insert_chart_opt(ws_, 0, 0, chart, &options);
    if (e != LXW_NO_ERROR)
        book_.Fail(std::string("chart: ") + lxw_strerror(e));
    book_.hasCharts_ = true;
}

// -------------------------------------------------------------- workbook

Workbook::Workbook(std::string path) : path_(std::move(path))
{
    // Locked while we write: a start-up clean-up in another process leaves it be.
    std::string reason;
    tmpFd_ = CreateLockedTemporary(path_, 0666, tmpPath_, reason);
    if (tmpFd_ < 0) {
        tmpPath_.clear();
        Fail(reason);
        return;
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    wb_ = workbook_new_opt(tmpPath_.c_str(), &options);
    if (!wb_)
        Fail("workbook cannot be created");
}

Workbook::~Workbook()
{
    if (!closed_ && wb_) {
        // Closing writes the file; it is removed at once, as nothing was committed.
        workbook_close(wb_);
    }
    if (!tmpPath_.empty())
        ::unlink(tmpPath_.c_str());
    if (tmpFd_ >= 0)
        ::close(tmpFd_);
}

void Workbook::Fail(const std::string& reason)
{
    if (error_.empty())
        error_ = reason;
}

Sheet* Workbook::AddSheet(const std::string& name)
{
    if (!wb_)
        return nullptr;
    lxw_worksheet* ws = workbook_add_worksheet(wb_, name.c_str());
    if (!ws) {
        Fail("sheet " + name + " cannot be added");
        return nullptr;
    }
    sheets_.push_back(std::unique_ptr<Sheet>(new Sheet(*this, ws, name)));
    return sheets_.back().get();
}

void Workbook::SetActiveSheet(Sheet* sheet)
{
    if (sheet)
        worksheet_activate(sheet->ws_);
}

lxw_format* Workbook::Format(const XlsxStyle& style)
{
    for (const auto& [s, f] : formats_)
        if (s == style)
            return f;
    lxw_format* f = workbook_add_format(wb_);
    if (!style.numberFormat.empty())
        format_set_num_format(f, style.numberFormat.c_str());
    switch (style.align) {
    case HAlign::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
    case HAlign::Center: format_set_align(f, LXW_ALIGN_CENTER); break;
    case HAlign::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
    case HAlign::General: break;
    }
    if (style.fontSize > 0)
        format_set_font_size(f, style.fontSize);
    if (style.fillIndex > 0) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, LxwColor(style.fillIndex));
    }
    if (style.top != BorderWeight::None)
        format_set_top(f, Border(style.top));
    if (style.bottom != BorderWeight::None)
        format_set_bottom(f, Border(style.bottom));
    if (style.left != BorderWeight::None)
        format_set_left(f, Border(style.left));
    if (style.right != BorderWeight::None)
        format_set_right(f, Border(style.right));
    if (style.wrap)
        format_set_text_wrap(f);
    formats_.emplace_back(style, f);
    return f;
}

WrittenFile Workbook::Commit(bool freeName)
{
    WrittenFile result = WrittenFile::Failure({});
    if (!wb_ || closed_) {
        result.reason = error_.empty() ? "workbook cannot be created" : error_;
        return result;
    }
    closed_ = true;
    const lxw_error e = workbook_close(wb_);
    wb_ = nullptr;
    if (!error_.empty()) {
        result.reason = error_;
        return result;
    }
    if (e != LXW_NO_ERROR) {
        result.reason = std::string("write: ") + lxw_strerror(e)
                        + (e == LXW_ERROR_CREATING_XLSX_FILE ? std::string(" (") + std::strerror(errno) + ")" : "");
        return result;
    }
    // Category axes show one category per row, also where the categories are
    // dates (a date axis would stack a day's records on one point).
    if (hasCharts_) {
        std::string reason;
        if (!SetCategoryAxesToText(tmpPath_, reason)) {
            result.reason = reason;
            return result;
        }
    }
    // The bytes reach the disk before the file takes its name.
    if (::fsync(tmpFd_) != 0) {
        result.reason = std::string("fsync: ") + std::strerror(errno);
        return result;
    }
    if (freeName) {
        const std::filesystem::path target(path_);
        const std::string folder = target.parent_path().empty() ? std::string(".") : target.parent_path().string();
        const std::string stem = target.stem().string();
        std::string ext = target.extension().string();
        if (!ext.empty())
            ext.erase(0, 1);
        for (int n = 1;; ++n) {
            const std::string candidate = FreeFileName(folder, stem, ext, n);
            // Another program may take the name between the look and the move.
            if (::renameat2(AT_FDCWD, tmpPath_.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
                result.path = candidate;
                break;
            }
            // File systems without the flag: a hard link fails just as well on a taken name.
            if ((errno == EINVAL || errno == ENOSYS) && ::link(tmpPath_.c_str(), candidate.c_str()) == 0) {
                ::unlink(tmpPath_.c_str());
                result.path = candidate;
                break;
            }
            if (errno != EEXIST || n > 10000) {
                result.reason = std::string("rename: ") + std::strerror(errno);
                return result;
            }
        }
    } else {
        struct stat old {};
        if (::stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            ::chmod(tmpPath_.c_str(), old.st_mode & 07777);
        if (::rename(tmpPath_.c_str(), path_.c_str()) != 0) {
            result.reason = std::string("rename: ") + std::strerror(errno);
            return result;
        }
        result.path = path_;
    }
    tmpPath_.clear();
    result.ok = true;
    return result;
}

} // namespace ondrel
