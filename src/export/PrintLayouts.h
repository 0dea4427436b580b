#pragma once
// The printed pages of a data window and of the history lists, drawn on the
// drawing surface in printer mode (layout units of 0.1 mm from the page's
// top left). The page plans are separate pure functions so that what lands
// on which page can be checked without drawing.
//
// The layouts are drawn for A3 and A4; B4 and B5 shrink the same page
// through the surface's paper correction.

#include "histories/HistoryRows.h"
#include "shell/OndrelConst.h"
#include "view/RirekiScale.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace ondrel {

class DataViewModel;
class TGraphBox;
class TPrintDocument;

enum class PaperClass { A3, A4 };
// A3 (8) and B4 (12) are the A3 class; every other paper the A4 class.
PaperClass PaperClassOf(int paperCode);

inline const char kTitleDataTable[] = "温度計測データ［概要と詳細データ］";
inline const char kTitleSummaryGraph[] = "温度計測データ［概要とグラフ］";

// Progress of a layout in percent (the progress panel); may be empty.
using PrintProgress = std::function<void(int percent)>;

// ---- summary and detail table -------------------------------------------------

struct DetailBlock {
    int page = 1;        // 1-based
    int blockOnPage = 0; // 0-based, left to right
    int firstRow = 0;    // index into the printed range
    int rows = 0;
    double x = 0;    // left edge
    double topY = 0; // heading row starts at topY + 50
};

struct DetailPlan {
    int pages = 1;
    std::vector<DetailBlock> blocks;
};

// Blocks of 30, 30, then 50 rows, 2 (A4 class) or 4 (A3 class) to a page.
// An empty range still gets one page with one empty block, so its heading
// is printed once.
DetailPlan PlanDetailPages(int rowCount, PaperClass paperClass);

// Rows of the detail table (indices into DataViewModel::Rows()) printed for
// a dialog choice: record numbers st..ed (1-based) when st > 0, else rows
// whose record time lies from Kaisi to Owari when Kaisi is not 0, else all.
// first > last is an empty range.
struct RowRange {
    int first = 0;
    int last = -1;
    int Count() const { return last >= first ? last - first + 1 : 0; }
};
RowRange DetailRowRange(const DataViewModel& view, TDateTime Kaisi, TDateTime Owari, int st, int ed);

// Column widths of a table block: the block width shared among the detail
// table's four columns in proportion to their screen widths, each rounded.
std::array<int, 4> DetailColumnWidths(int blockWidth);

// The summary box: 22 lines of rowHeight, text width `width`; returns the y
// of its bottom line.
double GaiyouPrint(const DataViewModel& view, TGraphBox& box, double x, double y, double rowHeight, double width);

// The four layouts. Each runs one job from PrintBeginDoc to PrintEndDoc and
// returns false when the job could not start or end (doc.Error()).
bool DataPrint(TPrintDocument& doc, const DataViewModel& view, TDateTime Kaisi, TDateTime Owari, int st, int ed,
               const PrintProgress& progress = {});

// The graph on paper: the data window's graph page size and zoom entry.
struct GraphPrintSource {
    const DataViewModel* view = nullptr;
    TRirekiScale scale{};
    int screenWidth = 697;
    int screenHeight = 394;
};
bool GrafPrint(TPrintDocument& doc, const GraphPrintSource& graph);
bool GaiyoAndGrafPrint(TPrintDocument& doc, const GraphPrintSource& graph);

// ---- history lists ----------------------------------------------------------

enum class HistoryKind { Settings, Downloads };

// The date and time of a list row (first cell: the date in its first 10
// characters in the order of realYMDFmt, the time in its last 8); 0 when
// it cannot be read.
TDateTime HistoryRowTime(const HistoryRow& row, const std::string& realYMDFmt);

struct HistoryPlan {
    std::vector<int> rows; // list rows inside the range, in list order
    int perPage = 20;
    int pages = 0;
};
// Kaisi 0 means everything up to the newest entry (the list's first row).
HistoryPlan PlanHistoryPages(const std::vector<HistoryRow>& rows, const std::string& realYMDFmt, TDateTime Kaisi,
                             TDateTime Owari, PaperClass paperClass);

struct HistoryPrintSource {
    HistoryKind kind = HistoryKind::Settings;
    std::string caption;              // the window's caption: job title and heading
    std::vector<std::string> headers; // heading cells (LF between two lines)
    std::vector<int> columnWidths;    // the grid's column widths (any unit)
    const std::vector<HistoryRow>* rows = nullptr;
    std::string realYMDFmt = "yyyy/MM/dd";
};
// A list as the window shows it, with column widths of `xWidth` pixels per
// X character plus the grid's 5 (the window passes its real widths instead).
HistoryPrintSource HistoryListSource(HistoryKind kind, const std::vector<HistoryRow>& rows,
                                     const std::string& realYMDFmt, int xWidth = 8);
bool HistoryPrint(TPrintDocument& doc, const HistoryPrintSource& list, TDateTime Kaisi, TDateTime Owari,
                  const PrintProgress& progress = {});

// The list windows' captions.
inline const char kSettingsHistoryCaption[] = "設定入力履歴一覧表";
inline const char kDownloadHistoryCaption[] = "回収履歴一覧表";

} // namespace ondrel
