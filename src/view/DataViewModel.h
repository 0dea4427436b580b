#pragma once
// What a data window shows of one data set, computed without any widget:
// the samples inside the view period, their statistics, the detail table
// (rows, max/min markers, cell colours), the 22 summary lines, the text
// builders and the full-scale entry of the graph's scale stack. The data
// window, the exports, the print layouts and ondrel-cli all read this class,
// so screen, files and paper agree.
//
// Every text is UTF-8. Widths that line up in the fixed-pitch summary font
// are counted in code page 932 bytes (a double-byte character counts two).

#include "shell/OndrelConst.h"
#include "view/RirekiScale.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel {

class Log;

// The two settings the view depends on, as environment values.
struct DataViewOptions {
    int unit = 0;      // 0 °C, 1 °F
    int dateOrder = 0; // 0 y/m/d, 1 m/d/y, 2 d/m/y
};

enum class RowMarker { None, TempMax, TempMin };
// "", "TEMP_MAX" or "TEMP_MIN".
const char* RowMarkerText(RowMarker marker);

struct DetailRow {
    std::array<std::string, 4> cells; // number, elapsed time, record time, temperature
    RowMarker marker = RowMarker::None;
    int sampleIndex = 0;     // index in td
    double shownValue = 0.0; // converted and rounded temperature
};

// Colours as 0xRRGGBB.
inline constexpr std::uint32_t kColorAlarmHigh = 0xFF0000;     // text of rows at/above the high limit
inline constexpr std::uint32_t kColorAlarmLow = 0x0000FF;      // text of rows at/below the low limit
inline constexpr std::uint32_t kColorMaxBackground = 0xFFC8C8; // temperature cell of a TEMP_MAX row
inline constexpr std::uint32_t kColorMinBackground = 0xC8FFFF; // temperature cell of a TEMP_MIN row

// How one grid cell is painted. Unset colours mean the grid's own: the font
// colour for text, the grid colour (or the fixed colour on the header row)
// for the background.
struct CellStyle {
    bool headerRow = false;
    std::optional<std::uint32_t> text;
    std::optional<std::uint32_t> background;
};

inline constexpr int kSummaryLines = 22;
inline constexpr int kSummaryLabelBytes = 28;
inline constexpr int kSummaryValueBytes = 12;
inline constexpr std::array<int, 4> kDetailColumnWidths = {40, 90, 140, 100};

class DataViewModel {
public:
    // Copies the record and computes everything (ResetHyouGaiyoGraf).
    DataViewModel(const TOndrelAll& record, DataViewOptions options, Log* log = nullptr);
    DataViewModel(const DataViewModel& other);
    DataViewModel& operator=(const DataViewModel& other);
    DataViewModel(DataViewModel&&) noexcept = default;
    DataViewModel& operator=(DataViewModel&&) noexcept = default;
    ~DataViewModel();

    // ---- inputs -------------------------------------------------------
    const TOndrelAll& Record() const { return *record_; }
    TOndrelAll OndrelData() const { return *record_; }
    // Replaces the record (and the options) and recomputes.
    void SetRecord(const TOndrelAll& record);
    void Assign(const TOndrelAll& record, DataViewOptions options);
    // Stores a new view period in the record and recomputes.
    void SetViewPeriod(TDateTime viewStart, TDateTime viewEnd);
    const DataViewOptions& Options() const { return options_; }
    void SetOptions(DataViewOptions options); // recomputes
    void SetLog(Log* log) { log_ = log; }

    // The user's fixed temperature axis; takes effect at the next recomputation.
    bool ScaleChanged() const { return scaleChanged_; }
    int SelectedTempHigh() const { return selectedTempHigh_; }
    int SelectedTempLow() const { return selectedTempLow_; }
    void SetScaleChanged(bool on) { scaleChanged_ = on; }
    void SetSelectedTempHigh(int v) { selectedTempHigh_ = v; }
    void SetSelectedTempLow(int v) { selectedTempLow_ = v; }

    // Recomputes shown samples, statistics, rows, summary and the full scale,
    // and drops every zoom entry.
    void ResetHyouGaiyoGraf();

    // ---- derived settings ---------------------------------------------
    double ShownTemp(double celsius) const; // converted, rounded to tenths
    const char* UnitText() const;
    const std::string& YMDFormat() const { return ymdFormat_; } // date pattern + " hh:nn"
    const char* DateFormat() const;                             // date pattern alone

    // ---- samples of the record ----------------------------------------
    // RealMissionCnt limited to the slots of td (a damaged count never
    // makes anything read outside the array).
    int SampleCount() const { return sampleCount_; }
    bool HasSamples() const { return sampleCount_ > 0; }
    // First and last sample time cut to the minute (the view-period dialog's
    // record period); 0 without samples.
    TDateTime DataStartDT() const;
    TDateTime DataEndDT() const;

    // ---- results ------------------------------------------------------
    int ViewCount() const { return viewCount_; }
    int StartViewIndex() const { return startViewIndex_; }
    // Statistics of the shown values. Without a shown sample they are 0
    // (not the search's start values) and the texts show "--".
    double OndrelAve() const { return ave_; }
    double MaxTemp() const { return max_; }
    double MinTemp() const { return min_; }
    double HyoujunHensa() const { return hyoujunHensa_; }
    int Hc() const { return hc_; }
    int Lc() const { return lc_; }

    // Detail table: header texts and one row per shown sample.
    std::array<std::string, 4> HeaderCells() const;
    const std::vector<DetailRow>& Rows() const { return rows_; }
    int GridRowCount() const { return static_cast<int>(rows_.size()) + 1; }
    // gridRow 0 is the header, 1.. the data rows; column 0..3.
    CellStyle CellStyleAt(int gridRow, int column) const;

    // Summary lines FAryGaiyou[0..21].
    const std::array<std::string, kSummaryLines>& AryGaiyou() const { return aryGaiyou_; }

    // Graph scale stack: entry 0 is the full scale; zoom entries follow.
    const TRirekiScale& FullScale() const { return scales_[0]; }
    int RirekiScaleC() const { return scaleCount_; }
    const TRirekiScale& RirekiScale(int i) const; // i clamped to the stack
    const TRirekiScale& CurrentScale() const { return RirekiScale(scaleCount_ - 1); }
    bool PushScale(const TRirekiScale& entry); // false when 20 entries are in use
    // WM_RIREKI_SCALE: 0 back to the full scale, 1 one step back, 2 unchanged.
    void StepScale(int wParam);

    // ---- text builders ------------------------------------------------
    std::string GetRecordStartDt() const;
    std::string GetViewKikan() const;
    std::string GetViewPeriodTitle() const;
    std::string GetRollOver() const;
    std::string GetAveTemp() const;
    std::string GetMaxTemp() const;
    std::string GetMinTemp() const;
    std::string GetHyoujunHensa() const;
    std::string GetJogenSettei() const;
    std::string GetJogen() const;
    std::string GetKagenSettei() const;
    std::string GetKagen() const;
    std::string GetRuisekiCnt() const;
    std::string GetRetrieveDate() const;
    std::string GetProgramDate() const;
    std::string GetFirstDate() const;
    std::string GetLastMaxTemp() const;
    std::string GetLastMinTemp() const;
    std::string GetOptionInfo() const;
    std::string GetOptionInfo2() const;
    std::string GetDataReadAppVer() const;

    // Axis rounding of the full scale: Up is the first value above x on the
    // grid of step s that starts at the whole tens of x, Down the first below.
    static double Up(double x, double s);
    static double Down(double x, double s);

private:
    void computeSamples();
    void computeScale();
    void computeMarkers();
    void computeSummary();
    std::string tempText(double shown) const; // "0.0", " ", unit
    std::string dateWithOffset(TDateTime date, double offset) const;
    void logLine(const std::string& text) const;

    std::unique_ptr<TOndrelAll> record_;
    DataViewOptions options_;
    Log* log_ = nullptr;
    std::string ymdFormat_;
    int sampleCount_ = 0;

    bool scaleChanged_ = false;
    int selectedTempHigh_ = 0;
    int selectedTempLow_ = 0;

    int viewCount_ = 0;
    int startViewIndex_ = 0;
    double ave_ = 0.0;
    double max_ = 0.0;
    double min_ = 0.0;
    double hyoujunHensa_ = 0.0;
    int hc_ = 0;
    int lc_ = 0;
    std::vector<DetailRow> rows_;
    std::array<std::string, kSummaryLines> aryGaiyou_;
    std::array<TRirekiScale, kRirekiScaleEntries> scales_{};
    int scaleCount_ = 1;
};

} // namespace ondrel
