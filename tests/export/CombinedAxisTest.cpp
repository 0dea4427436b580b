// The combined table's time axis: its step, its size limit, the refusals,
// the names, and the computed record -> row lookup checked against the
// label search it replaces.
#include "export/CombinedExport.h"
#include "shell/DateTime.h"
#include "shell/OndrelCommon.h"
#include "shell/Settings.h"
#include "support/MeasurementFixtures.h"
#include "view/DataViewModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ondrel {
namespace {

using test::At;

struct Sets {
    std::vector<std::unique_ptr<TOndrelAll>> records;
    std::vector<std::unique_ptr<DataViewModel>> views;

    TOndrelAll& Add(int count, int interval, TDateTime start, double secondsPast = 0.0)
    {
        records.push_back(test::SeriesRecord(count, [](int i) { return 0.1 * i; },
                                             {.interval = interval, .start = start, .secondsPast = secondsPast}));
        return *records.back();
    }
    std::vector<const DataViewModel*> Views(DataViewOptions options = {})
    {
        views.clear();
        std::vector<const DataViewModel*> out;
        for (const auto& r : records) {
            views.push_back(std::make_unique<DataViewModel>(*r, options));
            out.push_back(views.back().get());
        }
        return out;
    }
};

TEST(CombinedAxis, StepIsTheDivisorOfIntervalsAndStartOffsets)
{
    struct Case {
        int i1, i2;
        int offsetMinutes;
        bool byRecordTime;
        int expected;
    };
    const Case cases[] = {
        {10, 15, 5, true, 5}, {10, 15, 5, false, 5},  {10, 20, 0, true, 10},
        {10, 20, 3, true, 1}, {10, 20, 3, false, 10}, {30, 60, 20, true, 10},
    };
    for (const Case& c : cases) {
        Sets s;
        s.Add(5, c.i1, At(2024, 1, 1, 9, 0, 0, 0), 17.0);
        s.Add(5, c.i2, At(2024, 1, 1, 9, 0, 0, 0) + c.offsetMinutes * kOneMinute, 42.0);
        const KetugoPlan plan = PlanKetugo(s.Views(), c.byRecordTime);
        ASSERT_EQ(plan.status, KetugoStatus::Ok);
        EXPECT_EQ(plan.axis.protInterval, c.expected) << c.i1 << " " << c.i2 << " +" << c.offsetMinutes;
    }
}

TEST(CombinedAxis, RowLimitRefusesAGapOf31998Minutes)
{
    for (const bool byRecordTime : {false, true}) {
        for (const int span : {31997, 31998}) {
            Sets s;
            TOndrelAll& a = s.Add(2, 1, At(2024, 1, 1, 0, 0, 0, 0));
            a.td[1].Time = a.td[0].Time + span * kOneMinute;
            a.ViewEndTime = a.td[1].Time;
            s.Add(3, 255, At(2024, 1, 1, 0, 0, 0, 0));
            const KetugoPlan plan = PlanKetugo(s.Views(), byRecordTime);
            EXPECT_EQ(plan.status, span < 31998 ? KetugoStatus::Ok : KetugoStatus::TooLong) << span;
            if (plan.status == KetugoStatus::Ok)
                EXPECT_EQ(plan.axis.rows, span + 1);
        }
    }
    // Intervals 1 and 255 over more than 22 days: refused on both axes.
    Sets s;
    s.Add(2049, 1, At(2024, 1, 1, 0, 0, 0, 0));
    s.Add(130, 255, At(2024, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(PlanKetugo(s.Views(), false).status, KetugoStatus::TooLong);
    const KetugoResult r = CreateKetugoExcelFile(s.Views(), true, "/nonexistent/never.xlsx", false);
    EXPECT_EQ(r.result, 0);
}

TEST(CombinedAxis, ADataSetWithoutARecordInViewStopsTheCommand)
{
    Sets s;
    s.Add(5, 10, At(2024, 1, 1, 9, 0, 0, 0));
    TOndrelAll& b = s.Add(5, 10, At(2024, 1, 1, 9, 0, 0, 0));
    b.ViewStartTime = At(2024, 1, 1, 9, 11, 0, 0); // between two records
    b.ViewEndTime = At(2024, 1, 1, 9, 19, 0, 0);
    EXPECT_EQ(PlanKetugo(s.Views(), true).status, KetugoStatus::NoRecord);
    const KetugoResult r = CreateKetugoExcelFile(s.Views(), false, "/nonexistent/never.xlsx", false);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.errMsg, kKetugoNoRecordMessage);
}

TEST(CombinedAxis, RepeatedNamesGetTheirCount)
{
    EXPECT_EQ(KetugoNames({"ABC", "abc", "ABC", "X", "ABC"}),
              (std::vector<std::string>{"ABC", "abc", "ABC(2)", "X", "ABC(3)"}));
}

TEST(CombinedAxis, LabelsFollowTheAxisTexts)
{
    Sets s;
    s.Add(3, 10, At(2024, 1, 1, 23, 50, 0, 0));
    s.Add(3, 15, At(2024, 1, 1, 23, 55, 0, 0));
    const KetugoPlan time = PlanKetugo(s.Views({.dateOrder = 2}), true);
    EXPECT_EQ(time.axis.Label(0), "01/01/2024 23:50");
    EXPECT_EQ(time.axis.Label(2), "02/01/2024 00:00");
    EXPECT_EQ(time.axis.FullText(1), "2024/01/01 23:55:00");
    const KetugoPlan elapsed = PlanKetugo(s.Views(), false);
    EXPECT_EQ(elapsed.axis.Label(0), "   0 00:00");
    EXPECT_EQ(elapsed.axis.Label(6), "   0 00:30");
}

// Lookup by label text: the first row whose label equals the record's text.
int LabelSearch(const KetugoAxis& axis, int j, TDateTime t)
{
    std::string wanted;
    if (axis.byRecordTime) {
        wanted = FormatDateTime(std::string(DisplayDateFormat(axis.dateOrder)) + " hh:nn", t);
    } else {
        const long long m = std::llround((TruncToMinute(t) - axis.firstShown[static_cast<std::size_t>(j)]) * 1440.0);
        wanted = IntToStrRight(m / 1440, 4) + " " + IntToStrZero((m % 1440) / 60, 2) + ":" + IntToStrZero(m % 60, 2);
    }
    for (int k = 0; k < axis.rows; ++k)
        if (axis.Label(k) == wanted)
            return k;
    return -1;
}

TEST(CombinedAxis, ComputedRowsEqualTheLabelSearch)
{
    Sets s;
    s.Add(60, 10, At(2024, 3, 9, 22, 0, 0, 0), 59.4);
    s.Add(40, 15, At(2024, 3, 9, 22, 5, 0, 0), 0.6);
    s.Add(30, 25, At(2024, 3, 10, 1, 35, 0, 0), 30.0);
    TOndrelAll& limited = s.Add(50, 10, At(2024, 3, 9, 21, 40, 0, 0), 12.0);
    limited.ViewStartTime = At(2024, 3, 9, 23, 0, 0, 0);
    limited.ViewEndTime = At(2024, 3, 10, 2, 0, 0, 0);
    for (const bool byRecordTime : {true, false}) {
        const auto views = s.Views();
        const KetugoPlan plan = PlanKetugo(views, byRecordTime);
        ASSERT_EQ(plan.status, KetugoStatus::Ok);
        int placed = 0;
        for (std::size_t j = 0; j < views.size(); ++j) {
            const TOndrelAll& r = views[j]->Record();
            for (int i = 0; i < views[j]->SampleCount(); ++i) {
                const TDateTime t = TruncToMinute(r.td[i].Time);
                if (t < plan.axis.firstShown[j] || t > plan.axis.lastShown[j])
                    continue;
                const int row = plan.axis.RowOf(static_cast<int>(j), r.td[i].Time);
                EXPECT_EQ(row, LabelSearch(plan.axis, static_cast<int>(j), r.td[i].Time)) << j << " " << i;
                placed += row >= 0 ? 1 : 0;
            }
        }
        EXPECT_GT(placed, 100);
        const auto table = KetugoTable(views, plan.axis);
        ASSERT_EQ(table.size(), views.size());
        EXPECT_EQ(table[3].size(), static_cast<std::size_t>(plan.axis.rows));
    }
}

} // namespace
} // namespace ondrel
