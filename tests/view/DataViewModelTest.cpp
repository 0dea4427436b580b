// The data window's view of a data set: shown samples, statistics, detail
// rows and colours, the full-scale axis and the summary texts.
#include "view/DataViewModel.h"

#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "support/MeasurementFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace ondrel;

namespace {

TDateTime At(int y, int mo, int d, int h, int mi, int s = 0)
{
    return *TryEncodeDateTime(y, mo, d, h, mi, s, 0);
}

// A record of samples every `interval` minutes from 2009/08/08 10:00:`second`,
// the view period covering them in whole minutes.
std::unique_ptr<TOndrelAll> MakeRecord(const std::vector<double>& temps, int interval = 10, int second = 0)
{
    auto r = test::SeriesRecord(temps, {.interval = interval, .start = At(2009, 8, 8, 10, 0, second)});
    StoreString(r->Memo1, "memo one");
    StoreString(r->ROMStr, "6B00000012345621");
    r->ViewStartTime = TruncToMinute(r->ViewStartTime);
    r->ViewEndTime = TruncToMinute(r->ViewEndTime);
    return r;
}

std::vector<std::string> Markers(const DataViewModel& vm)
{
    std::vector<std::string> out;
    for (const DetailRow& row : vm.Rows())
        out.emplace_back(RowMarkerText(row.marker));
    return out;
}

// The text after the label's ": ".
std::string ValueOf(const std::string& line)
{
    const std::size_t colon = line.find(": ");
    return colon == std::string::npos ? std::string() : line.substr(colon + 2);
}

} // namespace

// ---- view periods -------------------------------------------------------

struct PeriodCase {
    const char* name;
    int second; // seconds of every sample time
    TDateTime viewStart, viewEnd;
    int viewCount;
    int startViewIndex;
    const char* stdDevText;
};

class ViewPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(ViewPeriodTest, SelectsSamplesByWholeMinutes)
{
    const PeriodCase& c = GetParam();
    // 10:00 … 10:50 every 10 minutes.
    auto rec = MakeRecord({20.0, 21.0, 22.0, 23.0, 24.0, 25.0}, 10, c.second);
    rec->ViewStartTime = c.viewStart;
    rec->ViewEndTime = c.viewEnd;
    DataViewModel vm(*rec, {});

    EXPECT_EQ(vm.ViewCount(), c.viewCount);
    EXPECT_EQ(vm.StartViewIndex(), c.startViewIndex);
    ASSERT_EQ(static_cast<int>(vm.Rows().size()), c.viewCount);
    EXPECT_EQ(vm.GridRowCount(), c.viewCount + 1);
    EXPECT_EQ(vm.GetHyoujunHensa(), c.stdDevText);
    if (c.viewCount > 0) {
        // The full scale spans the shown samples with their full time stamps.
        EXPECT_DOUBLE_EQ(vm.FullScale().Kaisi, rec->td[c.startViewIndex].Time);
        EXPECT_DOUBLE_EQ(vm.FullScale().Owari, rec->td[c.startViewIndex + c.viewCount - 1].Time);
        EXPECT_EQ(vm.Rows().front().sampleIndex, c.startViewIndex);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewPeriodTest,
    ::testing::Values(PeriodCase{"all", 0, At(2009, 8, 8, 10, 0), At(2009, 8, 8, 10, 50), 6, 0, "1.7 ℃"},
                      PeriodCase{"middle", 0, At(2009, 8, 8, 10, 10), At(2009, 8, 8, 10, 30), 3, 1, "0.8 ℃"},
                      PeriodCase{"one_sample", 0, At(2009, 8, 8, 10, 20), At(2009, 8, 8, 10, 20), 1, 2, "--"},
                      PeriodCase{"none_between_samples", 0, At(2009, 8, 8, 10, 11), At(2009, 8, 8, 10, 19), 0, 0, "--"},
                      PeriodCase{"none_after_data", 0, At(2009, 8, 9, 0, 0), At(2009, 8, 9, 1, 0), 0, 0, "--"},
                      // Samples at hh:mm:40; a view ending at 10:20:00 still shows 10:20:40.
                      PeriodCase{"same_minute_end", 40, At(2009, 8, 8, 10, 0), At(2009, 8, 8, 10, 20), 3, 0, "0.8 ℃"},
                      // A view start late in a minute still shows the sample early in it.
                      PeriodCase{"same_minute_start", 0, At(2009, 8, 8, 10, 10, 50), At(2009, 8, 8, 10, 50), 5, 1,
                                 "1.4 ℃"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataViewModel, EmptyViewShowsNoFakeTemperatures)
{
    auto rec = MakeRecord({20.0, 30.0});
    rec->TempHighSet = true;
    rec->TempHigh = 25.0;
    rec->ViewStartTime = At(2009, 8, 8, 10, 3);
    rec->ViewEndTime = At(2009, 8, 8, 10, 7);
    DataViewModel vm(*rec, {});

    ASSERT_EQ(vm.ViewCount(), 0);
    EXPECT_EQ(vm.OndrelAve(), 0.0);
    EXPECT_EQ(vm.MaxTemp(), 0.0);
    EXPECT_EQ(vm.MinTemp(), 0.0);
    EXPECT_EQ(vm.GetAveTemp(), "--");
    EXPECT_EQ(vm.GetMaxTemp(), "--");
    EXPECT_EQ(vm.GetMinTemp(), "--");
    EXPECT_EQ(vm.GetJogen(), "0 回");
    for (const std::string& line : vm.AryGaiyou())
        EXPECT_EQ(line.find("9999"), std::string::npos) << line;
    // The axis is an ordinary, non-inverted range; the time span is the view period.
    EXPECT_EQ(vm.FullScale().min, -5.0);
    EXPECT_EQ(vm.FullScale().max, 5.0);
    EXPECT_DOUBLE_EQ(vm.FullScale().Kaisi, At(2009, 8, 8, 10, 3));
    EXPECT_DOUBLE_EQ(vm.FullScale().Owari, At(2009, 8, 8, 10, 7));
}

TEST(DataViewModel, RecordWithoutSamples)
{
    auto rec = MakeRecord({});
    DataViewModel vm(*rec, {});
    EXPECT_FALSE(vm.HasSamples());
    EXPECT_EQ(vm.ViewCount(), 0);
    EXPECT_EQ(vm.GridRowCount(), 1);
    EXPECT_EQ(vm.DataStartDT(), 0.0);
    EXPECT_EQ(vm.DataEndDT(), 0.0);
}

TEST(DataViewModel, SampleCountOutOfRangeNeverLeavesTheArray)
{
    auto rec = MakeRecord({20.0, 21.0});
    rec->RealMissionCnt = 100000;
    rec->ViewEndTime = At(2100, 1, 1, 0, 0);
    // Slots past the real samples hold time 0 and lie before the view start.
    DataViewModel big(*rec, {});
    EXPECT_EQ(big.SampleCount(), kSampleSlots);
    EXPECT_EQ(big.ViewCount(), 2);
    EXPECT_DOUBLE_EQ(big.DataEndDT(), 0.0); // td[2048], an empty slot

    rec->RealMissionCnt = -3;
    DataViewModel negative(*rec, {});
    EXPECT_EQ(negative.SampleCount(), 0);
    EXPECT_EQ(negative.ViewCount(), 0);
}

// ---- statistics and markers ---------------------------------------------

TEST(DataViewModel, StatisticsUsePopulationDeviationOfShownValues)
{
    auto rec = MakeRecord({20.0, 22.0, 24.0});
    DataViewModel vm(*rec, {});
    EXPECT_DOUBLE_EQ(vm.OndrelAve(), 22.0);
    EXPECT_NEAR(vm.HyoujunHensa(), std::sqrt(8.0 / 3.0), 1e-12); // n, not n - 1 (which gives 2.0)
    EXPECT_EQ(vm.GetHyoujunHensa(), "1.6 ℃");
    EXPECT_EQ(vm.GetAveTemp(), "22.0 ℃");
    EXPECT_EQ(vm.GetMaxTemp(), "24.0 ℃");
    EXPECT_EQ(vm.GetMinTemp(), "20.0 ℃");

    // Values are rounded to tenths before they count: 20.04 and 20.06 show
    // as 20.0 and 20.1.
    auto rounded = MakeRecord({20.04, 20.06});
    DataViewModel r(*rounded, {});
    EXPECT_EQ(r.Rows()[0].cells[3], "20.0");
    EXPECT_EQ(r.Rows()[1].cells[3], "20.1");
    EXPECT_DOUBLE_EQ(r.MaxTemp(), 20.1);
}

TEST(DataViewModel, MarkersForEveryMaximumAndMinimumRow)
{
    struct Case {
        std::vector<double> temps;
        std::vector<std::string> markers;
        const char* stdDev;
    };
    const std::vector<Case> cases = {
        {{20.0, 25.0, 25.0, 18.0, 18.0}, {"", "TEMP_MAX", "TEMP_MAX", "TEMP_MIN", "TEMP_MIN"}, "3.2 ℃"},
        {{22.0, 22.0}, {"", ""}, "0.0 ℃"}, // max = min marks nothing
        {{22.0}, {""}, "--"},
        {{-0.5, 0.5}, {"TEMP_MIN", "TEMP_MAX"}, "0.5 ℃"},
    };
    for (const Case& c : cases) {
        auto rec = MakeRecord(c.temps);
        DataViewModel vm(*rec, {});
        EXPECT_EQ(Markers(vm), c.markers) << c.temps.front();
        EXPECT_EQ(vm.GetHyoujunHensa(), c.stdDev) << c.temps.front();
    }
}

TEST(DataViewModel, DetailRowTextsAndHeader)
{
    auto rec = MakeRecord({20.0, 21.25, 19.0}, 720); // every 12 hours
    rec->ViewStartTime = At(2009, 8, 8, 22, 0);      // from the second sample
    DataViewModel vm(*rec, {0, 1});
    ASSERT_EQ(vm.Rows().size(), 2u);
    const auto& first = vm.Rows()[0].cells;
    EXPECT_EQ(first[0], "   1");
    EXPECT_EQ(first[1], "     00:00"); // elapsed since the first shown row
    EXPECT_EQ(first[2], "08/08/2009 22:00");
    EXPECT_EQ(first[3], "21.2"); // ties go to even
    const auto& second = vm.Rows()[1].cells;
    EXPECT_EQ(second[0], "   2");
    EXPECT_EQ(second[1], "     12:00");
    EXPECT_EQ(second[2], "08/09/2009 10:00");

    const auto header = vm.HeaderCells();
    EXPECT_EQ(header[0], "");
    EXPECT_EQ(header[1], "経過時間");
    EXPECT_EQ(header[2], "記録日時");
    EXPECT_EQ(header[3], "温度(℃)");

    DataViewModel dayFirst(*rec, {0, 2});
    EXPECT_EQ(dayFirst.Rows()[1].cells[2], "09/08/2009 10:00");
    EXPECT_EQ(dayFirst.YMDFormat(), "dd/MM/yyyy hh:nn");
}

TEST(DataViewModel, ElapsedTimeShowsWholeDays)
{
    auto rec = MakeRecord({20.0, 20.0, 20.0}, 1563); // 1 day 2:03 apart
    DataViewModel vm(*rec, {});
    EXPECT_EQ(vm.Rows()[1].cells[1], "   1 02:03");
    EXPECT_EQ(vm.Rows()[2].cells[1], "   2 04:06");
}

// ---- cell colours ---------------------------------------------------------

TEST(DataViewModel, CellColoursFollowAlarmsAndMarkers)
{
    auto rec = MakeRecord({30.0, 20.0, 10.0, 20.0});
    rec->TempHighSet = true;
    rec->TempHigh = 30.0;
    rec->TempLowSet = true;
    rec->TempLow = 10.0;
    DataViewModel vm(*rec, {});

    EXPECT_TRUE(vm.CellStyleAt(0, 3).headerRow);
    for (int col = 0; col < 4; ++col) {
        EXPECT_EQ(vm.CellStyleAt(1, col).text, kColorAlarmHigh) << col; // 30.0 ≥ limit 30.0
        EXPECT_EQ(vm.CellStyleAt(2, col).text, std::nullopt) << col;
        EXPECT_EQ(vm.CellStyleAt(3, col).text, kColorAlarmLow) << col; // 10.0 ≤ limit 10.0
    }
    // The background marks the temperature column only.
    EXPECT_EQ(vm.CellStyleAt(1, 3).background, kColorMaxBackground);
    EXPECT_EQ(vm.CellStyleAt(1, 2).background, std::nullopt);
    EXPECT_EQ(vm.CellStyleAt(3, 3).background, kColorMinBackground);
    EXPECT_EQ(vm.CellStyleAt(2, 3).background, std::nullopt);
    EXPECT_EQ(vm.Hc(), 1);
    EXPECT_EQ(vm.Lc(), 1);

    // Without the alarm switches no row is coloured, but the counts are made.
    rec->TempHighSet = false;
    rec->TempLowSet = false;
    DataViewModel off(*rec, {});
    EXPECT_EQ(off.CellStyleAt(1, 0).text, std::nullopt);
    EXPECT_EQ(off.CellStyleAt(3, 0).text, std::nullopt);
    EXPECT_EQ(off.Hc(), 1);
    EXPECT_EQ(off.GetJogen(), "--");
    EXPECT_EQ(off.GetJogenSettei(), "なし");
}

TEST(DataViewModel, FahrenheitConvertsValuesAndAlarmLimits)
{
    // 24.95 °C shows as 76.9 °F; the limit 24.97 °C also shows as 76.9 °F, so
    // the converted, rounded comparison counts the sample (the raw one would not).
    auto rec = MakeRecord({25.0, 24.95, 10.0});
    rec->TempHighSet = true;
    rec->TempHigh = 24.97;
    rec->TempLowSet = true;
    rec->TempLow = 10.0;
    DataViewModel vm(*rec, {1, 0});

    EXPECT_EQ(vm.Rows()[0].cells[3], "77.0");
    EXPECT_EQ(vm.Rows()[1].cells[3], "76.9");
    EXPECT_EQ(vm.Rows()[2].cells[3], "50.0");
    EXPECT_EQ(vm.Hc(), 2);
    EXPECT_EQ(vm.Lc(), 1);
    EXPECT_EQ(vm.CellStyleAt(2, 0).text, kColorAlarmHigh);
    EXPECT_EQ(vm.GetJogenSettei(), "76.9 ﾟF");
    EXPECT_EQ(vm.GetKagenSettei(), "50.0 ﾟF");
    EXPECT_EQ(vm.GetMaxTemp(), "77.0 ﾟF");
    EXPECT_EQ(vm.HeaderCells()[3], "温度(ﾟF)");
    // 77.0 - 50.0 > 10: multiples of ten.
    EXPECT_EQ(vm.FullScale().max, 80.0);
    EXPECT_EQ(vm.FullScale().min, 40.0);
}

// ---- full scale ---------------------------------------------------------------

struct ScaleCase {
    const char* name;
    double lo, hi; // shown minimum and maximum
    double scaleMin, scaleMax;
};

class FullScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(FullScaleTest, RoundsOutwardsBySize)
{
    const ScaleCase& c = GetParam();
    auto rec = MakeRecord({c.lo, c.hi});
    DataViewModel vm(*rec, {});
    EXPECT_EQ(vm.FullScale().min, c.scaleMin);
    EXPECT_EQ(vm.FullScale().max, c.scaleMax);
    EXPECT_EQ(vm.RirekiScaleC(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FullScaleTest,
                         ::testing::Values(ScaleCase{"range_exactly_10", 20.0, 30.0, 15.0, 35.0},
                                           ScaleCase{"range_10_1", 20.0, 30.1, 10.0, 40.0},
                                           // 15.3 and 25.3 are 10 apart in tenths even where the doubles are not.
                                           ScaleCase{"range_10_in_tenths", 15.3, 25.3, 10.0, 30.0},
                                           ScaleCase{"flat_positive", 17.0, 17.0, 10.0, 20.0},
                                           ScaleCase{"flat_negative", -17.0, -17.0, -20.0, -10.0},
                                           ScaleCase{"on_multiple_of_five", 20.0, 25.0, 15.0, 30.0},
                                           ScaleCase{"across_zero", -5.0, 8.0, -10.0, 10.0},
                                           ScaleCase{"wide_negative", -32.5, -12.0, -40.0, -10.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataViewModel, UpAndDownStartAtTheWholeTens)
{
    EXPECT_EQ(DataViewModel::Up(17, 5), 20);
    EXPECT_EQ(DataViewModel::Down(-17, 5), -20);
    EXPECT_EQ(DataViewModel::Up(-17, 5), -10);
    EXPECT_EQ(DataViewModel::Down(17, 5), 10);
    EXPECT_EQ(DataViewModel::Up(30, 10), 40);
    EXPECT_EQ(DataViewModel::Down(20, 10), 10);
    // Values no step can pass (damaged files) end instead of looping forever.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(DataViewModel::Up(inf, 5), inf);
    EXPECT_EQ(DataViewModel::Down(-inf, 5), -inf);
    EXPECT_GE(DataViewModel::Up(1e300, 5), 1e300);
}

TEST(DataViewModel, FixedAxisAndScaleStack)
{
    auto rec = MakeRecord({20.0, 21.0});
    DataViewModel vm(*rec, {});
    vm.SetScaleChanged(true);
    vm.SetSelectedTempHigh(30);
    vm.SetSelectedTempLow(25);
    EXPECT_EQ(vm.FullScale().max, 25.0); // not yet recomputed
    vm.ResetHyouGaiyoGraf();
    EXPECT_EQ(vm.FullScale().max, 30.0);
    EXPECT_EQ(vm.FullScale().min, 25.0);

    TRirekiScale zoom{21.0, 22.0, rec->td[0].Time, rec->td[1].Time};
    for (int i = 1; i < kRirekiScaleMaxUsed; ++i)
        EXPECT_TRUE(vm.PushScale(zoom));
    EXPECT_FALSE(vm.PushScale(zoom));
    EXPECT_EQ(vm.RirekiScaleC(), 20);
    vm.StepScale(1);
    EXPECT_EQ(vm.RirekiScaleC(), 19);
    vm.StepScale(0);
    EXPECT_EQ(vm.RirekiScaleC(), 1);
    vm.StepScale(1);
    EXPECT_EQ(vm.RirekiScaleC(), 1);
    EXPECT_EQ(vm.CurrentScale().max, 30.0);

    // A recomputation drops the zoom entries.
    vm.PushScale(zoom);
    vm.SetViewPeriod(rec->ViewStartTime, rec->ViewEndTime);
    EXPECT_EQ(vm.RirekiScaleC(), 1);
}

TEST(DataViewModel, CopiesAreIndependent)
{
    auto rec = MakeRecord({20.0, 21.0, 22.0});
    DataViewModel a(*rec, {});
    DataViewModel b = a;
    b.SetViewPeriod(At(2009, 8, 8, 10, 10), At(2009, 8, 8, 10, 10));
    EXPECT_EQ(a.ViewCount(), 3);
    EXPECT_EQ(b.ViewCount(), 1);
    EXPECT_DOUBLE_EQ(a.Record().ViewStartTime, At(2009, 8, 8, 10, 0));
    EXPECT_DOUBLE_EQ(b.OndrelData().ViewStartTime, At(2009, 8, 8, 10, 10));
    a = b;
    EXPECT_EQ(a.ViewCount(), 1);
}

// ---- texts ----------------------------------------------------------------------

TEST(DataViewModel, DateBuildersWithZoneSign)
{
    auto rec = MakeRecord({20.0});
    DataViewModel empty(*rec, {});
    EXPECT_EQ(empty.GetProgramDate(), "   ");
    EXPECT_EQ(empty.GetOptionInfo(), "Program date:    , Retrieve date:    ");

    rec->ProgramDate = At(2009, 8, 8, 9, 5);
    rec->ProgramOffset = -540.0 / 1440.0; // east of UTC: local = UTC + 9 h
    rec->RetrieveDate = At(2009, 12, 1, 17, 30);
    rec->RetrieveOffset = 300.0 / 1440.0; // west of UTC
    rec->FirstDate = At(2009, 8, 8, 10, 0);
    rec->FirstOffset = 0.0;
    DataViewModel vm(*rec, {});
    EXPECT_EQ(vm.GetProgramDate(), "08 Aug 2009 09:05 +0900");
    EXPECT_EQ(vm.GetRetrieveDate(), "01 Dec 2009 17:30 -0500");
    EXPECT_EQ(vm.GetFirstDate(), "08 Aug 2009 10:00 +0000");
    EXPECT_EQ(vm.GetOptionInfo(), "Program date: 08 Aug 2009 09:05 +0900, Retrieve date: 01 Dec 2009 17:30 -0500");
}

TEST(DataViewModel, LifetimeExtremesAndVersionTexts)
{
    auto rec = MakeRecord({20.0});
    rec->LastMaxTemp = 31.25;
    rec->LastMinTemp = -4.0;
    DataViewModel noFirst(*rec, {});
    EXPECT_EQ(noFirst.GetLastMaxTemp(), ""); // no first-use date
    EXPECT_EQ(noFirst.GetRuisekiCnt(), "");
    EXPECT_EQ(noFirst.GetDataReadAppVer(), "");

    rec->FirstDate = At(2009, 8, 8, 10, 0);
    rec->RuisekiCnt = 12;
    StoreString(rec->DataReadAppVer, "1.0.0.1");
    DataViewModel vm(*rec, {});
    EXPECT_EQ(vm.GetLastMaxTemp(), "31.2℃");
    EXPECT_EQ(vm.GetLastMinTemp(), "-4.0℃");
    EXPECT_EQ(vm.GetRuisekiCnt(), "(TM12)");
    EXPECT_EQ(vm.GetDataReadAppVer(), "V1.0.0.1");
    EXPECT_EQ(vm.GetOptionInfo2(), "First date: 08 Aug 2009 10:00 +0000, H: 31.2℃, L: -4.0℃");
    EXPECT_EQ(vm.AryGaiyou()[20], vm.GetOptionInfo() + " (TM12) V1.0.0.1");
    EXPECT_EQ(vm.AryGaiyou()[21], vm.GetOptionInfo2());

    DataViewModel fahrenheit(*rec, {1, 0});
    EXPECT_EQ(fahrenheit.GetLastMaxTemp(), "88.2ﾟF");

    rec->LastMaxTemp = rec->LastMinTemp = 0.0;
    DataViewModel zero(*rec, {});
    EXPECT_EQ(zero.GetLastMinTemp(), "");
}

TEST(DataViewModel, SummaryLinesAlignInCp932Bytes)
{
    auto rec = MakeRecord({20.0, 22.0});
    rec->TempHighSet = true;
    rec->TempHigh = 21.0;
    rec->RollOver = true;
    rec->TimeAdjusted = true;
    DataViewModel vm(*rec, {});
    const auto& lines = vm.AryGaiyou();

    for (int i = 0; i <= 17; ++i) {
        const std::size_t colon = lines[i].find(": ");
        ASSERT_NE(colon, std::string::npos) << i;
        EXPECT_EQ(Cp932Length(lines[i].substr(0, colon)), 28u) << i << ": " << lines[i];
    }
    EXPECT_EQ(lines[0], "測定名称" + std::string(20, ' ') + ": 冷蔵庫A");
    EXPECT_EQ(lines[4], "サーモクロン型番" + std::string(12, ' ') + ": DS1921G-F5#");
    EXPECT_EQ(ValueOf(lines[5]), "2009/08/08 10:00");
    EXPECT_EQ(lines[6], "対象期間(*)" + std::string(17, ' ') + ": 2009/08/08 10:00 ～ 2009/08/08 10:10");
    EXPECT_EQ(ValueOf(lines[7]), "あり");
    // Values of these lines are padded to 12 bytes as well.
    EXPECT_EQ(ValueOf(lines[8]), "10 分" + std::string(7, ' '));
    EXPECT_EQ(ValueOf(lines[9]), "2 回" + std::string(8, ' '));
    EXPECT_EQ(ValueOf(lines[10]), "21.0 ℃");
    EXPECT_EQ(ValueOf(lines[13]), "1.0 ℃" + std::string(6, ' '));
    EXPECT_EQ(ValueOf(lines[14]), "21.0 ℃" + std::string(5, ' '));
    EXPECT_EQ(ValueOf(lines[15]), "1 回" + std::string(8, ' '));
    EXPECT_EQ(ValueOf(lines[16]), "なし" + std::string(8, ' '));
    EXPECT_EQ(ValueOf(lines[17]), "--" + std::string(10, ' '));
    EXPECT_EQ(lines[18], "");
    EXPECT_EQ(lines[19], "");

    DataViewModel f(*rec, {1, 0});
    EXPECT_EQ(f.AryGaiyou()[10].rfind("平均温度(ﾟF) ", 0), 0u);
    EXPECT_EQ(Cp932Length(f.AryGaiyou()[10].substr(0, f.AryGaiyou()[10].find(": "))), 28u);
}

TEST(DataViewModel, UnknownModelShowsEmpty)
{
    auto rec = MakeRecord({20.0});
    StoreString(rec->KataBan, "DS1922L");
    DataViewModel vm(*rec, {});
    EXPECT_EQ(vm.AryGaiyou()[4], "サーモクロン型番" + std::string(12, ' ') + ": ");
}
