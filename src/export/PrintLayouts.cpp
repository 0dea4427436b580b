/*
 * Lays out the data-table, graph and history-list print jobs on a TPrintDocument in layout units,
 * drawing through a TGraphBox attached to the document's print target. Each layout chooses
 * A3-class or A4-class page sizes from the printer's paper code and opens the job with
 * PrintBeginDoc. It then walks a page plan made by a pure function (PlanDetailPages,
 * PlanHistoryPages), calling PrintNewPage and reporting progress at each page start, and ends with
 * PrintEndDoc. Text is placed by its Cp932 byte length times a per-character width.
 */
#include "export/PrintLayouts.h"

#include "export/MyPrinters.h"
#include "export/PrintDocument.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/OndrelCommon.h"
#include "view/DataViewModel.h"
#include "view/GraphBox.h"
#include "view/GraphPage.h"
#include "view/RirekiGraph.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ondrel {

namespace {

// These are pen widths: thick for outer borders, middle for inner grid lines, and thin for the
// summary box's row separators.
constexpr double kThick = 4;
constexpr double kMiddle = 2;
constexpr double kThin = 1;

double Bytes(const std::string& utf8)
{
    // Widths are measured in Cp932 bytes, so a double-byte character counts as two widths.
    return static_cast<double>(Cp932Length(utf8));
}

int Round(double v)
{
    return RoundSafe(v);
}

void Line(TGraphBox& box, double width, double x0, double y0, double x1, double y1)
{
    box.PrintSenWidth(width);
    box.PrintLine(x0, y0, x1, y1);
}

void Text(TGraphBox& box, double x, double y, double width, const std::string& text)
{
    box.PrintTextOut(x, y, Qt::black, width, text);
}

// Vertical lines at every border of a table from y0 to y1: thick at the
// outer borders, middle inside.
void ColumnLines(TGraphBox& box, const std::vector<double>& borders, double y0, double y1)
{
    for (std::size_t i = 0; i < borders.size(); ++i) {
        // Only the first and last borders are outer edges and get the thick pen.
        const bool outer = i == 0 || i + 1 == borders.size();
        Line(box, outer ? kThick : kMiddle, borders[i], y0, borders[i], y1);
    }
}

void Centred(TGraphBox& box, double left, double colWidth, double y, double width, const std::string& text)
{
    // Example: a 200-wide column with 4 bytes at width 16 starts the text at left + (200 − 64) / 2
    // = left + 68.
    Text(box, left + (colWidth - Bytes(text) * width) / 2, y, width, text);
}

std::string PageLabel(int page, int pages)
{
    return "Page." + std::to_string(page) + "/" + std::to_string(pages);
}

// The heading of the data layouts, centred on the page.
void Heading(TGraphBox& box, double pageWidth, double y, const std::string& text)
{
    // Example: with a page width of 2100 and 10 bytes at width 30, x = Round((2100 − 300 − 100) /
    // 2) + 100 = 950.
    Text(box, Round((pageWidth - Bytes(text) * 30 - 100) / 2) + 100, y, 30, text);
}

void Report(const PrintProgress& progress, int page, int pages)
{
    // max(pages, 1) avoids dividing by zero; page 2 of 3 reports RoundSafe(66.7).
    if (progress)
        progress(Round(page * 100.0 / std::max(pages, 1)));
}

// A print box on the document's current page.
void AttachBox(TGraphBox& box, TPrintDocument& doc)
{
    box.SetPrintTarget(doc.Target());
    box.SetPrinterFlag(true);
}

} // namespace

PaperClass PaperClassOf(int paperCode)
{
    return paperCode == kPaperA3 || paperCode == kPaperB4 ? PaperClass::A3 : PaperClass::A4;
}

// ---- summary and detail table ---------------------------------------------------

DetailPlan PlanDetailPages(int rowCount, PaperClass paperClass)
{
    // Example for A4 class with 100 rows: page 1 gets 30 rows at x 150 and 30 at x 1100, both at
    // top 1200, and page 2 gets 40 at x 150, top 200. The do-while makes one empty block when
    // rowCount is 0.
    const int perPage = paperClass == PaperClass::A3 ? 4 : 2;
    const double blockWidth = paperClass == PaperClass::A3 ? 900 : 850;
    DetailPlan plan;
    int row = 0;
    int block = 0;
    do {
        DetailBlock b;
        b.page = block / perPage + 1;
        b.blockOnPage = block % perPage;
        b.firstRow = row;
        b.rows = std::min(block < 2 ? 30 : 50, rowCount - row);
        b.x = (blockWidth + 100) * b.blockOnPage + 150;
        // Only the first two blocks overall sit below the summary box. On an A3 page 1, blocks 2
        // and 3 start at 200 and at x 2150 and 3150, clear of the box that ends at x 1850.
        b.topY = block < 2 ? 1200 : 200;
        plan.blocks.push_back(b);
        row += b.rows;
        ++block;
    } while (row < rowCount);
    plan.pages = plan.blocks.back().page;
    return plan;
}

RowRange DetailRowRange(const DataViewModel& view, TDateTime Kaisi, TDateTime Owari, int st, int ed)
{
    const int count = static_cast<int>(view.Rows().size());
    RowRange range;
    // Record numbers are 1-based: st 5 and ed 10 give first 4 and last 9, and an ed beyond the row
    // count is clipped to it.
    if (st > 0) {
        range.first = st - 1;
        range.last = std::min(ed, count) - 1;
        return range;
    }
    // Kaisi 0 takes every row; with no rows, last stays −1 and the range is empty.
    if (Kaisi == 0) {
        range.last = count - 1;
        return range;
    }
    const TOndrelAll& r = view.Record();
    // first starts past the end, so when no time matches, first > last and the range is empty.
    // Times are truncated to the minute, and any row between the first and last match is included.
    range.first = count;
    for (int i = 0; i < count; ++i) {
        const TDateTime t = TruncToMinute(r.td[view.Rows()[i].sampleIndex].Time);
        if (t >= Kaisi && t <= Owari) {
            range.first = std::min(range.first, i);
            range.last = i;
        }
    }
    return range;
}

std::array<int, 4> DetailColumnWidths(int blockWidth)
{
    // Each width is rounded on its own, so the four may not add up exactly to blockWidth;
    // DataPrint places borders from the rounded widths.
    const double total = std::accumulate(kDetailColumnWidths.begin(), kDetailColumnWidths.end(), 0.0);
    std::array<int, 4> widths{};
    for (std::size_t i = 0; i < widths.size(); ++i)
        widths[i] = Round(blockWidth * kDetailColumnWidths[i] / total);
    return widths;
}

double GaiyouPrint(const DataViewModel& view, TGraphBox& box, double x, double y, double rowHeight, double width)
{
    // The box is 100 character widths wide.
    const double right = x + 100 * width;
    Line(box, kThick, x, y, right, y);
    // Each row gets thick side edges; a thin separator is drawn above every row but the first, and
    // a thick line closes the bottom.
    for (int i = 0; i < kSummaryLines; ++i) {
        Line(box, kThick, x, y, x, y + rowHeight);
        Line(box, kThick, right, y, right, y + rowHeight);
        if (i > 0)
            Line(box, kThin, x, y, right, y);
        const std::string& text = view.AryGaiyou()[static_cast<std::size_t>(i)];
        if (!text.empty())
            Text(box, x + 40, y + rowHeight / 2 - width, width, text);
        y += rowHeight;
    }
    Line(box, kThick, x, y, right, y);
    return y;
}

bool DataPrint(TPrintDocument& doc, const DataViewModel& view, TDateTime Kaisi, TDateTime Owari, int st, int ed,
               const PrintProgress& progress)
{
    const PaperClass pc = PaperClassOf(doc.Printer().GetPaperSize());
    const bool a3 = pc == PaperClass::A3;
    // A3 class prints landscape 4200 wide; A4 class prints portrait 2100 wide.
    const double pageWidth = a3 ? 4200 : 2100;
    const int blockWidth = a3 ? 900 : 850;
    // −1 keeps the printer's paper size, so only the orientation is set.
    if (!doc.PrintBeginDoc(-1, a3 ? kLandscape : kPortrait, kTitleDataTable))
        return false;
    TGraphBox box;
    AttachBox(box, doc);

    const RowRange range = DetailRowRange(view, Kaisi, Owari, st, ed);
    const DetailPlan plan = PlanDetailPages(range.Count(), pc);
    const std::array<int, 4> cols = DetailColumnWidths(blockWidth);
    const std::array<std::string, 4> headers = view.HeaderCells();
    constexpr double kRowHeight = 50;

    for (const DetailBlock& b : plan.blocks) {
        // The first block of a page starts the page: progress, a new page after page 1, the
        // heading, and the summary box on page 1.
        if (b.blockOnPage == 0) {
            Report(progress, b.page, plan.pages);
            if (b.page > 1)
                doc.PrintNewPage();
            Heading(box, pageWidth, 95, kTitleDataTable);
            if (b.page == 1)
                GaiyouPrint(view, box, 250, 200, 44, 16);
            const std::string label = PageLabel(b.page, plan.pages);
            // On A3 the label is at y 200; on A4 it uses the block's top. For "Page.1/2" on A4, x
            // = 2100 − (8 + 3) × 16 − 100 = 1824.
            Text(box, pageWidth - (Bytes(label) + 3) * 16 - 100, a3 ? 200 : b.topY, 16, label);
        }
        std::vector<double> borders{b.x};
        for (int w : cols)
            borders.push_back(borders.back() + w);
        const double right = borders.back();
        // The heading band runs from topY + 50 to topY + 100, and rows start below it.
        Line(box, kThick, b.x, b.topY + 50, right, b.topY + 50);
        Line(box, kThick, b.x, b.topY + 100, right, b.topY + 100);
        ColumnLines(box, borders, b.topY + 50, b.topY + 100);
        for (std::size_t c = 0; c < cols.size(); ++c)
            Centred(box, borders[c], cols[c], b.topY + 59, 16, headers[c]);

        for (int i = 0; i < b.rows; ++i) {
            const int printed = b.firstRow + i;
            // printed counts within the range, and range.first turns it into an index into Rows().
            const DetailRow& row = view.Rows()[static_cast<std::size_t>(range.first + printed)];
            const double top = b.topY + 100 + i * kRowHeight;
            // The last row of a block, or of the whole range, closes the table with a thick line.
            const bool last = i == b.rows - 1 || printed == range.Count() - 1;
            Line(box, last ? kThick : kMiddle, b.x, top + kRowHeight, right, top + kRowHeight);
            ColumnLines(box, borders, top, top + kRowHeight);
            for (std::size_t c = 0; c < cols.size(); ++c)
                Centred(box, borders[c], cols[c], top + 9, 16, row.cells[c]);
        }
    }
    return doc.PrintEndDoc();
}

namespace {

// The graph of the data window on the page at (150, top), scaled from its
// screen size to xRatio × yRatio layout units per pixel.
void PlaceGraph(TPrintDocument& doc, const GraphPrintSource& source, double top, double xRatio, double yRatio)
{
    TRirekiGraph graph;
    graph.GraphBox().SetPrintTarget(doc.Target());
    // The graph's top-left corner is at x 150, y top; the ratios scale each screen pixel to layout
    // units.
    graph.SetPRTLeft(150);
    graph.SetPRTTop(top);
    graph.SetCRTXRatio(xRatio);
    graph.SetCRTYRatio(yRatio);
    DrawOndrelRireki(graph, *source.view, true, source.scale, source.screenWidth, source.screenHeight);
}

} // namespace

bool GrafPrint(TPrintDocument& doc, const GraphPrintSource& source)
{
    const bool a3 = PaperClassOf(doc.Printer().GetPaperSize()) == PaperClass::A3;
    const double pageWidth = a3 ? 4200 : 2970;
    // Example for A4 class: 2970 × 0.86 / 697 ≈ 3.66 units per pixel across and 1900 × 0.86 / 394
    // ≈ 4.15 down.
    const double heightBasis = a3 ? 2770 : 1900;
    if (!doc.PrintBeginDoc(-1, kLandscape, kTitleSummaryGraph))
        return false;
    TGraphBox box;
    AttachBox(box, doc);
    // This heading is the record's MeasID rather than the job title.
    Heading(box, pageWidth, 145, ReadString(source.view->Record().MeasID));
    PlaceGraph(doc, source, 250, pageWidth * 0.86 / source.screenWidth, heightBasis * 0.86 / source.screenHeight);
    return doc.PrintEndDoc();
}

bool GaiyoAndGrafPrint(TPrintDocument& doc, const GraphPrintSource& source)
{
    const bool a3 = PaperClassOf(doc.Printer().GetPaperSize()) == PaperClass::A3;
    const double pageWidth = a3 ? 4200 : 2100;
    if (!doc.PrintBeginDoc(-1, a3 ? kLandscape : kPortrait, kTitleSummaryGraph))
        return false;
    TGraphBox box;
    AttachBox(box, doc);
    Heading(box, pageWidth, 145, kTitleSummaryGraph);
    // The summary box is 1600 wide (100 × 16) and centred: on A4, x = (2100 − 1600) / 2 = 250.
    GaiyouPrint(*source.view, box, Round((pageWidth - 1600) / 2), 250, 44, 16);
    // The height is scaled so the graph's screen height spans 1400 units, starting at y 1350.
    PlaceGraph(doc, source, 1350, pageWidth * 0.86 / source.screenWidth, 1400.0 / source.screenHeight);
    return doc.PrintEndDoc();
}

// ---- history lists -----------------------------------------------------------

TDateTime HistoryRowTime(const HistoryRow& row, const std::string& realYMDFmt)
{
    // A first cell shorter than 18 characters gives 0. The date is read from its first 10
    // characters and the time from its last 8.
    if (row.empty() || row[0].size() < 18)
        return 0;
    const std::string& cell = row[0];
    const std::string date = cell.substr(0, 10);
    const std::string time = cell.substr(cell.size() - 8);
    auto field = [&](const char* pattern, std::size_t len) -> int {
        // Each field sits where its pattern sits in realYMDFmt: with "yyyy/MM/dd", the year is at
        // 0, the month at 5 and the day at 8.
        const std::size_t at = realYMDFmt.find(pattern);
        if (at == std::string::npos || at + len > date.size())
            return -1;
        const std::string digits = date.substr(at, len);
        if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            return -1;
        return std::stoi(digits);
    };
    const int y = field("yyyy", 4), m = field("MM", 2), d = field("dd", 2);
    // The time must look like hh:mm:ss, with colons at offsets 2 and 5.
    if (y < 0 || m < 0 || d < 0 || time[2] != ':' || time[5] != ':')
        return 0;
    auto num = [&](std::size_t at) {
        return std::isdigit(static_cast<unsigned char>(time[at]))
                       && std::isdigit(static_cast<unsigned char>(time[at + 1]))
                   ? (time[at] - '0') * 10 + (time[at + 1] - '0')
                   : -1;
    };
    // A non-digit pair passes −1; when no date-time comes back, the row time is 0.
    const std::optional<TDateTime> t = TryEncodeDateTime(y, m, d, num(0), num(3), num(6), 0);
    return t ? *t : 0;
}

HistoryPlan PlanHistoryPages(const std::vector<HistoryRow>& rows, const std::string& realYMDFmt, TDateTime Kaisi,
                             TDateTime Owari, PaperClass paperClass)
{
    HistoryPlan plan;
    plan.perPage = paperClass == PaperClass::A3 ? 30 : 20;
    if (Kaisi == 0) {
        // With no start time, the end becomes the first row's time. Every row from 0 up to it is
        // kept, including unreadable rows whose time is 0.
        Owari = rows.empty() ? 0 : HistoryRowTime(rows.front(), realYMDFmt);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TDateTime t = HistoryRowTime(rows[i], realYMDFmt);
        if (t >= Kaisi && t <= Owari)
            plan.rows.push_back(static_cast<int>(i));
    }
    // This rounds up: 45 rows at 20 per page give 3 pages.
    plan.pages = (static_cast<int>(plan.rows.size()) + plan.perPage - 1) / plan.perPage;
    return plan;
}

namespace {

struct HistoryGeometry {
    double tableWidth, tableLeft, headingX, textWidth, labelRight, labelY, line1, line2;
};

HistoryGeometry GeometryOf(HistoryKind kind, double pageWidth, const std::string& caption)
{
    const double captionBytes = Bytes(caption);
    if (kind == HistoryKind::Settings) {
        // Example for A4 class settings: left = Round((2970 − 2450) / 2) − 100 = 160, and the page
        // label ends at 160 + 2534 = 2694.
        const double left = Round((pageWidth - 2450) / 2) - 100;
        return {2550, left, Round((pageWidth - captionBytes * 30 + 100) / 2) - 100.0, 16, left + 2534, 160, 7, 41};
    }
    const double left = Round((pageWidth - 2700) / 2) - 50;
    return {2750, left, Round((pageWidth - captionBytes * 30 + 50) / 2) - 50.0, 14, left + 2736, 165, 9, 43};
}

// The one or two lines of a cell, each centred in its column.
void CellLines(TGraphBox& box, const HistoryGeometry& g, double left, double width, double top, const std::string& cell)
{
    // Only the first LF splits the cell; further LFs stay in the second line.
    const std::size_t lf = cell.find('\n');
    const std::string first = cell.substr(0, lf);
    const std::string second = lf == std::string::npos ? std::string() : cell.substr(lf + 1);
    if (!first.empty())
        Centred(box, left, width, top + g.line1, g.textWidth, first);
    if (!second.empty())
        Centred(box, left, width, top + g.line2, g.textWidth, second);
}

} // namespace

HistoryPrintSource HistoryListSource(HistoryKind kind, const std::vector<HistoryRow>& rows,
                                     const std::string& realYMDFmt, int xWidth)
{
    HistoryPrintSource source;
    source.kind = kind;
    const std::span<const HistoryColumn> columns = kind == HistoryKind::Settings
                                                       ? std::span<const HistoryColumn>(kSettingsHistoryColumns)
                                                       : std::span<const HistoryColumn>(kDownloadHistoryColumns);
    source.caption = kind == HistoryKind::Settings ? kSettingsHistoryCaption : kDownloadHistoryCaption;
    source.headers = HistoryHeaders(columns);
    for (const HistoryColumn& c : columns)
        source.columnWidths.push_back(c.widthX * xWidth + 5);
    source.rows = &rows;
    source.realYMDFmt = realYMDFmt;
    return source;
}

bool HistoryPrint(TPrintDocument& doc, const HistoryPrintSource& list, TDateTime Kaisi, TDateTime Owari,
                  const PrintProgress& progress)
{
    const PaperClass pc = PaperClassOf(doc.Printer().GetPaperSize());
    const double pageWidth = pc == PaperClass::A3 ? 4200 : 2970;
    const std::vector<HistoryRow> noRows;
    // A source with no rows prints as an empty list.
    const std::vector<HistoryRow>& rows = list.rows ? *list.rows : noRows;
    const HistoryPlan plan = PlanHistoryPages(rows, list.realYMDFmt, Kaisi, Owari, pc);
    if (!doc.PrintBeginDoc(-1, kLandscape, list.caption))
        return false;
    TGraphBox box;
    AttachBox(box, doc);

    const HistoryGeometry g = GeometryOf(list.kind, pageWidth, list.caption);
    const double gridTotal = std::accumulate(list.columnWidths.begin(), list.columnWidths.end(), 0.0);
    std::vector<double> borders{g.tableLeft};
    for (int w : list.columnWidths)
        borders.push_back(borders.back() + (gridTotal > 0 ? w * g.tableWidth / gridTotal : 0));
    const double right = borders.back();
    // An empty list still prints its heading once, on one page.
    const int pages = std::max(plan.pages, 1);
    constexpr double kRowHeight = 80;

    auto startPage = [&](int page) {
        Report(progress, page, pages);
        if (page > 1)
            doc.PrintNewPage();
        Text(box, g.headingX, 95, 30, list.caption);
        const std::string label = PageLabel(page, pages);
        Text(box, g.labelRight - Bytes(label) * g.textWidth, g.labelY, g.textWidth, label);
        Line(box, kThick, g.tableLeft, 200, right, 200);
        Line(box, kThick, g.tableLeft, 280, right, 280);
        ColumnLines(box, borders, 200, 280);
        // Only columns that have both a border pair and a header cell are drawn.
        for (std::size_t c = 0; c + 1 < borders.size() && c < list.headers.size(); ++c)
            CellLines(box, g, borders[c], borders[c + 1] - borders[c], 200, list.headers[c]);
    };

    if (plan.rows.empty())
        startPage(1);
    for (std::size_t n = 0; n < plan.rows.size(); ++n) {
        // The page number and the slot both come from the row's position among the printed rows.
        const int slot = static_cast<int>(n) % plan.perPage;
        if (slot == 0)
            startPage(static_cast<int>(n) / plan.perPage + 1);
        const HistoryRow& row = rows[static_cast<std::size_t>(plan.rows[n])];
        // Rows start under the 200–280 heading band; on A4, slot 19 ends at 280 + 20 × 80 = 1880.
        const double top = 280 + slot * kRowHeight;
        // Only the last slot of a full page gets a thick bottom line.
        Line(box, slot == plan.perPage - 1 ? kThick : kMiddle, g.tableLeft, top + kRowHeight, right, top + kRowHeight);
        ColumnLines(box, borders, top, top + kRowHeight);
        for (std::size_t c = 0; c + 1 < borders.size() && c < row.size(); ++c)
            CellLines(box, g, borders[c], borders[c + 1] - borders[c], top, row[c]);
    }
    return doc.PrintEndDoc();
}

} // namespace ondrel
