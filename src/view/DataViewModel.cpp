#include "view/DataViewModel.h"

#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/NumberFormat.h"
#include "shell/OndrelCommon.h"
#include "shell/Settings.h"

#include <algorithm>
#include <cmath>

namespace ondrel {

namespace {

// Start values of the search for the extremes.
constexpr double kSearchMin = 99999.0;
constexpr double kSearchMax = -99999.0;

// The summary names only the known models; ModelDisplayName changes every
// known code and keeps any other text, which the summary leaves empty.
std::string SummaryModelName(const std::string& code)
{
    std::string shown = ModelDisplayName(code);
    return shown == code ? std::string() : shown;
}

std::string WithBlankThen(const std::string& a, const char* b)
{
    return a + " " + b;
}

} // namespace

const char* RowMarkerText(RowMarker marker)
{
    switch (marker) {
    case RowMarker::TempMax: return "TEMP_MAX";
    case RowMarker::TempMin: return "TEMP_MIN";
    default: return "";
    }
}

DataViewModel::DataViewModel(const TOndrelAll& record, DataViewOptions options, Log* log)
    : record_(std::make_unique<TOndrelAll>(record)), options_(options), log_(log)
{
    ResetHyouGaiyoGraf();
}

DataViewModel::DataViewModel(const DataViewModel& other)
    : record_(std::make_unique<TOndrelAll>(*other.record_)), options_(other.options_), log_(other.log_),
      ymdFormat_(other.ymdFormat_), sampleCount_(other.sampleCount_), scaleChanged_(other.scaleChanged_),
      selectedTempHigh_(other.selectedTempHigh_), selectedTempLow_(other.selectedTempLow_),
      viewCount_(other.viewCount_), startViewIndex_(other.startViewIndex_), ave_(other.ave_), max_(other.max_),
      min_(other.min_), hyoujunHensa_(other.hyoujunHensa_), hc_(other.hc_), lc_(other.lc_), rows_(other.rows_),
      aryGaiyou_(other.aryGaiyou_), scales_(other.scales_), scaleCount_(other.scaleCount_)
{}

DataViewModel& DataViewModel::operator=(const DataViewModel& other)
{
    if (this != &other) {
        DataViewModel copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DataViewModel::~DataViewModel() = default;

void DataViewModel::SetRecord(const TOndrelAll& record)
{
    *record_ = record;
    ResetHyouGaiyoGraf();
}

void DataViewModel::Assign(const TOndrelAll& record, DataViewOptions options)
{
    *record_ = record;
    options_ = options;
    ResetHyouGaiyoGraf();
}

void DataViewModel::SetViewPeriod(TDateTime viewStart, TDateTime viewEnd)
{
    record_->ViewStartTime = viewStart;
    record_->ViewEndTime = viewEnd;
    ResetHyouGaiyoGraf();
}

void DataViewModel::SetOptions(DataViewOptions options)
{
    options_ = options;
    ResetHyouGaiyoGraf();
}

void DataViewModel::logLine(const std::string& text) const
{
    LogOf(log_).LogWrite(text);
}

double DataViewModel::ShownTemp(double celsius) const
{
    return RoundDigits(DisplayTemp(celsius, options_.unit), 2);
}

const char* DataViewModel::UnitText() const
{
    return ondrel::UnitText(options_.unit);
}

const char* DataViewModel::DateFormat() const
{
    return DisplayDateFormat(options_.dateOrder);
}

TDateTime DataViewModel::DataStartDT() const
{
    return sampleCount_ > 0 ? TruncToMinute(record_->td[0].Time) : 0.0;
}

TDateTime DataViewModel::DataEndDT() const
{
    return sampleCount_ > 0 ? TruncToMinute(record_->td[sampleCount_ - 1].Time) : 0.0;
}

// ---- recomputation ----------------------------------------------------

void DataViewModel::ResetHyouGaiyoGraf()
{
    logLine("ResetHyouGaiyoGraf begin");
    ymdFormat_ = std::string(DateFormat()) + " hh:nn";
    sampleCount_ = std::clamp<int>(record_->RealMissionCnt, 0, kSampleSlots);
    if (sampleCount_ != record_->RealMissionCnt)
        logLine("RealMissionCnt=" + std::to_string(record_->RealMissionCnt) + " out of range");
    scaleCount_ = 0;
    logLine("sgHyou.RowCount=" + std::to_string(sampleCount_ + 1));

    computeSamples();
    logLine("sgHyou.RowCount=" + std::to_string(GridRowCount()));
    logLine("FViewCount=" + std::to_string(viewCount_));
    computeScale();
    computeMarkers();
    computeSummary();

    scaleCount_ = 1;
    logLine("FRirekiScaleC=" + std::to_string(scaleCount_));
    logLine("ResetHyouGaiyoGraf end");
}

void DataViewModel::computeSamples()
{
    const TOndrelAll& r = *record_;
    min_ = kSearchMin;
    max_ = kSearchMax;
    double sum = 0.0;
    hc_ = lc_ = 0;
    viewCount_ = 0;
    startViewIndex_ = 0;
    ave_ = 0.0;
    hyoujunHensa_ = 0.0;
    rows_.clear();

    const TDateTime vs = TruncToMinute(r.ViewStartTime);
    const TDateTime ve = TruncToMinute(r.ViewEndTime);
    const double hiLimit = ShownTemp(r.TempHigh);
    const double loLimit = ShownTemp(r.TempLow);

    TRirekiScale& full = scales_[0];
    for (int i = 0; i < sampleCount_; ++i) {
        const TDateTime t = TruncToMinute(r.td[i].Time);
        if (t < vs)
            continue;
        if (t > ve)
            break;
        if (viewCount_ == 0) {
            startViewIndex_ = i;
            full.Kaisi = r.td[i].Time;
        }
        full.Owari = r.td[i].Time;
        ++viewCount_;
        const double v = ShownTemp(r.td[i].Temp);
        sum += v;
        if (v < min_)
            min_ = v;
        if (v > max_)
            max_ = v;
        if (v >= hiLimit)
            ++hc_;
        if (v <= loLimit)
            ++lc_;

        const int row = viewCount_;
        DetailRow d;
        d.cells[0] = IntToStrRight(row, 4);
        // The time since the first sample of the record, row - 1 intervals on:
        // with regular sampling that is the time since the first shown row.
        d.cells[1] = ElapsedText(r.td[0].Time, r.td[row - 1].Time);
        d.cells[2] = FormatDateTime(ymdFormat_, r.td[i].Time);
        d.cells[3] = FormatFloat("0.0", v);
        d.sampleIndex = i;
        d.shownValue = v;
        rows_.push_back(std::move(d));
    }

    if (viewCount_ > 0) {
        ave_ = sum / viewCount_;
    } else {
        // Nothing shown: the search's start values are no temperatures, so
        // report 0 (the texts show "--"); the time span is the view period.
        min_ = max_ = 0.0;
        full.Kaisi = vs;
        full.Owari = ve;
    }
    if (viewCount_ > 1) {
        double squares = 0.0;
        for (const DetailRow& d : rows_)
            squares += (d.shownValue - ave_) * (d.shownValue - ave_);
        hyoujunHensa_ = std::sqrt(squares / viewCount_);
    }
}

double DataViewModel::Up(double x, double s)
{
    double u = std::trunc(x / 10.0) * 10.0;
    // A value no step can pass (infinite or huge, from a damaged file) must
    // not hang the window.
    while (u <= x) {
        const double next = u + s;
        if (!(next > u))
            break;
        u = next;
    }
    return u;
}

double DataViewModel::Down(double x, double s)
{
    double d = std::trunc(x / 10.0) * 10.0;
    while (d >= x) {
        const double next = d - s;
        if (!(next < d))
            break;
        d = next;
    }
    return d;
}

void DataViewModel::computeScale()
{
    TRirekiScale& full = scales_[0];
    if (scaleChanged_) {
        full.max = selectedTempHigh_;
        full.min = selectedTempLow_;
        return;
    }
    // Shown values are whole tenths; compare the range in tenths so that a
    // range of exactly 10 is not pushed over by a binary rounding residue.
    const double tenths = std::round(std::fabs(max_ - min_) * 10.0);
    const double step = tenths > 100.0 ? 10.0 : 5.0;
    full.max = Up(max_, step);
    full.min = Down(min_, step);
}

void DataViewModel::computeMarkers()
{
    if (viewCount_ == 0 || max_ == min_)
        return;
    const std::string maxText = FormatFloat("0.0", max_);
    const std::string minText = FormatFloat("0.0", min_);
    for (DetailRow& d : rows_) {
        if (d.cells[3] == maxText)
            d.marker = RowMarker::TempMax;
        else if (d.cells[3] == minText)
            d.marker = RowMarker::TempMin;
    }
}

void DataViewModel::computeSummary()
{
    const TOndrelAll& r = *record_;
    const std::string unit = UnitText();
    auto line = [](const std::string& label, const std::string& value) {
        return PadBytes(label, kSummaryLabelBytes) + ": " + value;
    };
    auto padded = [](const std::string& value) { return PadBytes(value, kSummaryValueBytes); };

    aryGaiyou_[0] = line("測定名称", ReadString(r.MeasID));
    aryGaiyou_[1] = line("メモ１", ReadString(r.Memo1));
    aryGaiyou_[2] = line("メモ２", ReadString(r.Memo2));
    aryGaiyou_[3] = line("サーモクロンＩＤ番号", ReadString(r.ROMStr));
    aryGaiyou_[4] = line("サーモクロン型番", SummaryModelName(ReadString(r.KataBan)));
    aryGaiyou_[5] = line("計測開始時刻", GetRecordStartDt());
    aryGaiyou_[6] = line(GetViewPeriodTitle(), GetViewKikan());
    aryGaiyou_[7] = line("上書設定", GetRollOver());
    aryGaiyou_[8] = line("計測間隔", padded(std::to_string(r.Interval) + " 分"));
    aryGaiyou_[9] = line("計測記録数", padded(std::to_string(viewCount_) + " 回"));
    aryGaiyou_[10] = line("平均温度(" + unit + ")", GetAveTemp());
    aryGaiyou_[11] = line("最高温度(" + unit + ")", GetMaxTemp());
    aryGaiyou_[12] = line("最低温度(" + unit + ")", GetMinTemp());
    aryGaiyou_[13] = line("標準偏差(" + unit + ")", padded(GetHyoujunHensa()));
    aryGaiyou_[14] = line("アラーム上限温度設定", padded(GetJogenSettei()));
    aryGaiyou_[15] = line("アラーム上限温度記録数", padded(GetJogen()));
    aryGaiyou_[16] = line("アラーム下限温度設定", padded(GetKagenSettei()));
    aryGaiyou_[17] = line("アラーム下限温度記録数", padded(GetKagen()));
    aryGaiyou_[18].clear();
    aryGaiyou_[19].clear();
    aryGaiyou_[20] = GetOptionInfo() + " " + GetRuisekiCnt() + " " + GetDataReadAppVer();
    aryGaiyou_[21] = GetOptionInfo2();
}

// ---- detail table -----------------------------------------------------

std::array<std::string, 4> DataViewModel::HeaderCells() const
{
    return {"", "経過時間", "記録日時", std::string("温度(") + UnitText() + ")"};
}

CellStyle DataViewModel::CellStyleAt(int gridRow, int column) const
{
    CellStyle style;
    if (gridRow <= 0) {
        style.headerRow = true;
        return style;
    }
    if (gridRow > static_cast<int>(rows_.size()))
        return style;
    const TOndrelAll& r = *record_;
    const DetailRow& d = rows_[gridRow - 1];
    if (r.TempHighSet && d.shownValue >= ShownTemp(r.TempHigh))
        style.text = kColorAlarmHigh;
    else if (r.TempLowSet && d.shownValue <= ShownTemp(r.TempLow))
        style.text = kColorAlarmLow;
    if (column == 3) {
        if (d.marker == RowMarker::TempMax)
            style.background = kColorMaxBackground;
        else if (d.marker == RowMarker::TempMin)
            style.background = kColorMinBackground;
    }
    return style;
}

// ---- scale stack ------------------------------------------------------

const TRirekiScale& DataViewModel::RirekiScale(int i) const
{
    return scales_[std::clamp(i, 0, std::max(scaleCount_ - 1, 0))];
}

bool DataViewModel::PushScale(const TRirekiScale& entry)
{
    if (scaleCount_ >= kRirekiScaleMaxUsed)
        return false;
    scales_[scaleCount_++] = entry;
    return true;
}

void DataViewModel::StepScale(int wParam)
{
    if (wParam == 0)
        scaleCount_ = 1;
    else if (wParam == 1 && scaleCount_ > 1)
        --scaleCount_;
}

// ---- text builders ----------------------------------------------------

std::string DataViewModel::tempText(double shown) const
{
    return WithBlankThen(FormatFloat("0.0", shown), UnitText());
}

std::string DataViewModel::GetRecordStartDt() const
{
    return FormatDateTime(ymdFormat_, record_->StartTime);
}

std::string DataViewModel::GetViewKikan() const
{
    return FormatDateTime(ymdFormat_, record_->ViewStartTime) + " ～ "
           + FormatDateTime(ymdFormat_, record_->ViewEndTime);
}

std::string DataViewModel::GetViewPeriodTitle() const
{
    return record_->TimeAdjusted ? "対象期間(*)" : "対象期間";
}

std::string DataViewModel::GetRollOver() const
{
    return record_->RollOver ? "あり" : "なし";
}

std::string DataViewModel::GetAveTemp() const
{
    return viewCount_ > 0 ? tempText(RoundDigits(ave_, 2)) : "--";
}

std::string DataViewModel::GetMaxTemp() const
{
    return viewCount_ > 0 ? tempText(max_) : "--";
}

std::string DataViewModel::GetMinTemp() const
{
    return viewCount_ > 0 ? tempText(min_) : "--";
}

std::string DataViewModel::GetHyoujunHensa() const
{
    return viewCount_ < 2 ? "--" : tempText(RoundDigits(hyoujunHensa_, 2));
}

std::string DataViewModel::GetJogenSettei() const
{
    return record_->TempHighSet ? tempText(ShownTemp(record_->TempHigh)) : "なし";
}

std::string DataViewModel::GetJogen() const
{
    return record_->TempHighSet ? std::to_string(hc_) + " 回" : "--";
}

std::string DataViewModel::GetKagenSettei() const
{
    return record_->TempLowSet ? tempText(ShownTemp(record_->TempLow)) : "なし";
}

std::string DataViewModel::GetKagen() const
{
    return record_->TempLowSet ? std::to_string(lc_) + " 回" : "--";
}

std::string DataViewModel::GetRuisekiCnt() const
{
    return record_->RuisekiCnt < 0 ? "" : "(TM" + std::to_string(record_->RuisekiCnt) + ")";
}

std::string DataViewModel::GetDataReadAppVer() const
{
    const std::string ver = ReadString(record_->DataReadAppVer);
    return ver.empty() ? "" : "V" + ver;
}

std::string DataViewModel::dateWithOffset(TDateTime date, double offset) const
{
    if (!(date > 0))
        return "   ";
    // The offset is UTC minus local time: a zone east of UTC has a negative one.
    return FormatDateTime("dd mmm yyyy hh:nn", date) + " " + (offset > 0 ? "-" : "+") + FormatDateTime("hhnn", offset);
}

std::string DataViewModel::GetProgramDate() const
{
    return dateWithOffset(record_->ProgramDate, record_->ProgramOffset);
}

std::string DataViewModel::GetRetrieveDate() const
{
    return dateWithOffset(record_->RetrieveDate, record_->RetrieveOffset);
}

std::string DataViewModel::GetFirstDate() const
{
    return dateWithOffset(record_->FirstDate, record_->FirstOffset);
}

std::string DataViewModel::GetLastMaxTemp() const
{
    const TOndrelAll& r = *record_;
    if (!(r.FirstDate > 0) || (r.LastMaxTemp == 0 && r.LastMinTemp == 0))
        return "";
    return FormatFloat("0.0", ShownTemp(r.LastMaxTemp)) + UnitText();
}

std::string DataViewModel::GetLastMinTemp() const
{
    const TOndrelAll& r = *record_;
    if (!(r.FirstDate > 0) || (r.LastMaxTemp == 0 && r.LastMinTemp == 0))
        return "";
    return FormatFloat("0.0", ShownTemp(r.LastMinTemp)) + UnitText();
}

std::string DataViewModel::GetOptionInfo() const
{
    return "Program date: " + GetProgramDate() + ", Retrieve date: " + GetRetrieveDate();
}

std::string DataViewModel::GetOptionInfo2() const
{
    return "First date: " + GetFirstDate() + ", H: " + GetLastMaxTemp() + ", L: " + GetLastMinTemp();
}

} // namespace ondrel
