// The temperature graph: axis search, axis labels, the time axis, vertical
// clipping of plotted lines, the nearest detail row and the graph page as
// drawn for a data set.
#include "view/GraphPage.h"
#include "view/RirekiGraph.h"

#include "shell/DateTime.h"
#include "support/MeasurementFixtures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace ondrel;

namespace {

// Builds a time on a fixed year and month with day, hour, minute and optional second; the
// dereference assumes every argument set used here encodes to a valid time.
TDateTime At(int d, int h, int mi, int s = 0)
{
    return *TryEncodeDateTime(2009, 8, d, h, mi, s, 0);
}

// Wraps the shared series fixture: each temperature becomes one sample, intervalMinutes apart,
// under the measurement id "graph".
std::unique_ptr<TOndrelAll> MakeRecord(const std::vector<double>& temps, int intervalMinutes = 10)
{
    return test::SeriesRecord(temps, {.measId = "graph", .interval = intervalMinutes});
}

// A pixel counts as red when red exceeds 200 and green and blue stay under 80, so pure red
// (255,0,0) passes while black, white and the greys do not.
bool IsRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

} // namespace

// ---- axis search --------------------------------------------------------

TEST(TempAxisSearch, DivisionsOfThePageHeight)
{
    // The expected counts fit the height divided by 12, rounded down and held between 1 and 10:
    // 119/12 gives 9, 23/12 gives 1, 300/12 = 25 is capped at 10, and zero or negative heights
    // still get 1.
    const std::pair<int, int> cases[] = {{300, 10}, {120, 10}, {119, 9}, {100, 8}, {24, 2}, {23, 1}, {0, 1}, {-30, 1}};
    for (auto [grafH, divC] : cases)
        EXPECT_EQ(GraphDivisions(grafH), divC) << grafH;
}

// Each case feeds a raw data range and a page height and expects the rounded axis, its step and
// the division count the search settles on.
TEST(TempAxisSearch, RoundAxisForRange)
{
    struct Case {
        double lo0, hi0;
        int grafH;
        double min, max, step;
        int divC;
    };
    // Worked case: 21.3..23.9 on a 300-pixel page allows 10 divisions; the axis widens to
    // 21.2..24.0 with step 0.4, and 2.8 / 0.4 gives the 7 divisions expected.
    const Case cases[] = {
        {15, 35, 300, 15, 35, 5, 4},
        {21.3, 23.9, 300, 21.2, 24.0, 0.4, 7},
        {20, 30, 300, 20, 30, 2.5, 4},
        {20, 30, 100, 20, 30, 2.5, 4},
        // a zoom without vertical extent: one step of 0.1 around the value
        {22.34, 22.34, 300, 22.3, 22.4, 0.1, 1},
        {22.36, 22.36, 300, 22.3, 22.4, 0.1, 1},
        {22.3, 22.3, 300, 22.2, 22.3, 0.1, 1},
        // a page too low for more than one division keeps one
        {15, 35, 20, 0, 40, 20, 1},
        {-40, 85, 300, -40, 100, 20, 7},
        {-17.25, -3.5, 300, -18, -2, 2, 8},
    };
    // For 15..35 on a 20-pixel page GraphDivisions gives 1, so a single step of 20 must span the
    // range and the axis grows to 0..40; for -40..85 steps of 20 reach 100, giving 7 divisions.
    for (const Case& c : cases) {
        // The division limit comes from GraphDivisions, so the page height, not the range alone,
        // bounds how fine the step can be.
        const TTempAxis a = SearchTempAxis(c.lo0, c.hi0, GraphDivisions(c.grafH));
        // A tolerance is needed because decimal steps such as 0.4 and 0.1 have no exact binary
        // form.
        EXPECT_NEAR(a.min, c.min, 1e-9) << c.lo0 << ".." << c.hi0 << " GrafH " << c.grafH;
        EXPECT_NEAR(a.max, c.max, 1e-9) << c.lo0 << ".." << c.hi0;
        EXPECT_NEAR(a.step, c.step, 1e-9) << c.lo0 << ".." << c.hi0;
        EXPECT_EQ(a.DivC, c.divC) << c.lo0 << ".." << c.hi0;
    }
}

// ---- temperature axis labels ------------------------------------------------

TEST(TempAxisLabels, TrailingZerosCutAlikeAndPaddedLeft)
{
    struct Case {
        double min, max;
        int bunkatu;
        std::vector<std::string> labels;
    };
    // All labels of one axis share the same number of decimals, the fewest that still tell the
    // values apart (a step of 0.125 needs three), and shorter labels are padded on the left to the
    // widest, as " 0" beside "-5".
    const Case cases[] = {
        {15, 35, 4, {"15", "20", "25", "30", "35"}},
        {20, 22.5, 5, {"20.0", "20.5", "21.0", "21.5", "22.0", "22.5"}},
        {-5, 5, 2, {"-5", " 0", " 5"}},
        {0, 0.25, 2, {"0.000", "0.125", "0.250"}},
        {9.5, 10.5, 2, {" 9.5", "10.0", "10.5"}},
        {0, 100, 0, {"  0", "100"}}, // no division counts as one
    };
    for (const Case& c : cases)
        EXPECT_EQ(TRirekiGraph::YJikuLabels(c.min, c.max, c.bunkatu), c.labels) << c.min << ".." << c.max;
}

// ---- time axis ----------------------------------------------------------------

TEST(TimeAxis, HourlyLabelsOnAnEightHourSpan)
{
    // Screen mode and canvas size are set before the frame is placed, so the axis is laid out for
    // the screen.
    auto g = TRirekiGraph::Construct();
    g->SetPrinterFlag(false);
    g->SetCRTWidth(697);
    g->SetCRTHeight(394);
    // 602 / 72 = 8.36, so the width holds 8 label steps, and an 8-hour span then gives one label
    // per hour.
    g->Waku(4, 45, 20, 602, 339); // 8 steps of 75.25 pixels
    g->XJiku(At(8, 10, 0), At(8, 18, 0), 6, "yyyy/MM/dd");
    const auto& labels = g->TimeLabels();
    // Nine labels: the start, seven hours in between, and the end.
    ASSERT_EQ(labels.size(), 9u);
    for (int k = 0; k <= 8; ++k) {
        EXPECT_NEAR(labels[k].t, At(8, 10 + k, 0), 1e-9) << k;
        // Label k sits at the frame's left edge 45 plus k steps of 75.25; the last one lands on 45
        // + 602 = 647, the right edge.
        EXPECT_NEAR(labels[k].x, 45 + 75.25 * k, 1e-6) << k;
        EXPECT_TRUE(labels[k].drawn) << k;
    }
}

TEST(TimeAxis, SpacingWholeMinutesEndAndRightEdge)
{
    struct Case {
        TDateTime st, ed;
        int width;
    };
    // The spans run from one minute to over two days; one starts 42 seconds past the minute, one
    // runs 2047 ten-minute steps on a 1500-pixel frame, and the last frame is narrower than one
    // label step.
    const Case cases[] = {
        {At(8, 10, 0), At(8, 10, 1), 602},         {At(8, 10, 0), At(8, 10, 7), 602},
        {At(8, 10, 0, 42), At(8, 11, 0, 17), 602}, {At(8, 10, 0), At(8, 18, 30), 602},
        {At(8, 23, 50), At(11, 1, 5), 602},        {At(8, 10, 0, 42), At(8, 10, 0, 42) + 2047 * 10 * kOneMinute, 1500},
        {At(8, 10, 0), At(8, 12, 0), 30}, // narrower than one label step
    };
    for (const Case& c : cases) {
        auto g = TRirekiGraph::Construct();
        g->SetPrinterFlag(false);
        g->Waku(4, 45, 20, c.width, 300);
        g->XJiku(c.st, c.ed, 6, "yyyy/MM/dd");
        const auto& labels = g->TimeLabels();
        // The expected spacing: width / 72 steps, at least one. For 602 that is 8 steps of 75.25;
        // for 1500 it is 20 of 75; for 30 the zero is raised to one step of 30.
        const int n = std::max(1, c.width / 72);
        const double step = static_cast<double>(c.width) / n;
        ASSERT_GE(labels.size(), 2u);
        // Both ends are compared exactly: the first label is the start time itself and the last
        // the end time itself.
        EXPECT_EQ(labels.front().t, c.st);
        EXPECT_EQ(labels.back().t, c.ed) << "the last label is the end time";
        EXPECT_TRUE(labels.back().drawn);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const TimeAxisLabel& l = labels[i];
            if (i + 1 < labels.size()) {
                // TDateTime differences are in days, so multiplying by kMinutesPerDay gives
                // minutes; every label but the last must fall a whole number of minutes after the
                // start, even when the start carries seconds.
                const double minutes = (l.t - c.st) * kMinutesPerDay;
                EXPECT_NEAR(minutes, std::round(minutes), 1e-6) << "whole minutes after the start";
                // A label other than the last is drawn only when it lies more than 60 pixels left
                // of the right edge; with width 602 a label at x 587 is exactly 60 away and stays
                // undrawn.
                EXPECT_EQ(l.drawn, 45 + c.width - l.x > 60) << "only labels clear of the right edge";
            }
            if (i > 0 && i + 1 < labels.size()) {
                // Rounding to whole minutes may push a label further on but never closer than one
                // step; the last label is left out because the end time can fall nearer its
                // neighbour.
                EXPECT_GE(l.x - labels[i - 1].x, step - 1e-9) << "a step width apart";
            }
        }
    }
}

// ---- plotting and clipping ----------------------------------------------------

class PlotTest : public ::testing::Test {
protected:
    // Frame x 0..100, y 10..110; values 0..100 map to y 110..10; time 0..1
    // to x 0..100. The time labels fall below the picture.
    void SetUp() override
    {
        g = TRirekiGraph::Construct();
        g->SetPrinterFlag(false);
        g->SetCRTWidth(120);
        g->SetCRTHeight(118);
        g->Waku(1, 0, 10, 100, 100);
        g->YJikuSet(0, -99999, 0, 0, 100, 6);
        // With the axis at 0..100 over a 100-pixel frame, a value v maps to y = 110 - v.
        g->YJikuReSet(0, 0, 100);
        g->XJiku(0.0, 1.0, 1, "hh:nn");
        g->PrintSenWidth(1);
        // Opens series 0 of graph 0 in black; every DataPlot call below without its own
        // DataPlotStart uses that same pair.
        g->DataPlotStart(0, 0, Qt::black, 0, TPenStyle::psSolid);
    }

    // Ends every series and saves the graph box before returning the image, so each check reads
    // the finished picture.
    QImage Picture()
    {
        g->DataPlotAllEnd();
        g->SaveGraphBox();
        return g->MyImage();
    }

    std::unique_ptr<TRirekiGraph> g;
};

TEST_F(PlotTest, ConversionsAreInverse)
{
    // Worked: x = 100 × 0.25 = 25 and y = 110 - 75 = 35, and the inverse calls give back 0.25 and
    // 75.
    EXPECT_DOUBLE_EQ(g->NitiziToXCoord(0.25), 25.0);
    EXPECT_DOUBLE_EQ(g->X2DateTime(25.0), 0.25);
    EXPECT_DOUBLE_EQ(g->DatatoY(75), 35.0);
    EXPECT_DOUBLE_EQ(g->Y2Data(35.0), 75);
    // An axis of zero height (5..5) gives the -9999.0 result from DatatoY and 0 from Y2Data rather
    // than a division by zero.
    g->YJikuReSet(0, 5, 5);
    EXPECT_EQ(g->DatatoY(5), -9999.0);
    EXPECT_EQ(g->Y2Data(50), 0.0);
}

TEST_F(PlotTest, SegmentsAreClippedToTheFrameHeight)
{
    struct Case {
        const char* name;
        double prevT, prevV; // prevT < 0: no previous point
        double t, v;
        int result;
        std::vector<QPoint> inked; // pixels the line must cover
    };
    // The return codes across these cases: 2 when the new point is inside the frame, 1 when the
    // line goes from inside to outside and is drawn up to the edge, 0 when the new point is
    // outside and nothing is drawn. For "inside-below" y runs 60 to 160 and meets the bottom edge
    // 110 halfway, at x 50.
    const Case cases[] = {
        {"none-inside", -1, 0, 0.5, 50, 2, {{50, 60}}},
        {"none-outside", -1, 0, 0.5, 150, 0, {}},
        {"inside-inside", 0.1, 50, 0.9, 50, 2, {{10, 60}, {90, 60}}},
        {"inside-below", 0.0, 50, 1.0, -50, 1, {{0, 60}, {50, 110}}},
        {"above-inside", 0.0, 150, 1.0, 50, 2, {{50, 10}, {100, 60}}},
        {"above-below", 0.0, 150, 1.0, -50, 0, {}},
        {"above-above", 0.0, 150, 1.0, 120, 0, {}},
        {"vertical-up", 0.5, 50, 0.5, 300, 1, {{50, 11}, {50, 59}}},
    };
    for (const Case& c : cases) {
        // The fixture's SetUp runs once per test, so each case calls it again to start from a
        // fresh graph.
        SetUp();
        if (c.prevT >= 0)
            g->DataPlot(0, 0, c.prevT, c.prevV);
        EXPECT_EQ(g->DataPlot(0, 0, c.t, c.v), c.result) << c.name;
        const QImage img = Picture();
        for (const QPoint& p : c.inked)
            EXPECT_EQ(img.pixel(p), qRgb(0, 0, 0)) << c.name << " at " << p.x() << "," << p.y();
        // Every black pixel in the frame's columns is counted; any in rows above 10 or below 110
        // fails the case, and cases with nothing to ink must leave no black at all.
        int blackOutside = 0, blackTotal = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x <= 100; ++x)
                if (img.pixel(x, y) == qRgb(0, 0, 0)) {
                    ++blackTotal;
                    blackOutside += (y < 10 || y > 110);
                }
        EXPECT_EQ(blackOutside, 0) << c.name << ": nothing outside the frame";
        if (c.inked.empty()) {
            EXPECT_EQ(blackTotal, 0) << c.name;
        }
    }
}

TEST_F(PlotTest, CurveResumesAtTheEdgeAfterLeavingTheFrame)
{
    // The line leaves through the top: y runs from 60 to -40 between t 0 and 0.4 and meets y 10 at
    // t 0.2, x 20. The step back from (0.6, 150) to (1.0, 50) re-enters at t 0.8, x 80.
    EXPECT_EQ(g->DataPlot(0, 0, 0.0, 50), 2);
    EXPECT_EQ(g->DataPlot(0, 0, 0.4, 150), 1);
    EXPECT_EQ(g->DataPlot(0, 0, 0.6, 150), 0);
    EXPECT_EQ(g->DataPlot(0, 0, 1.0, 50), 2);
    const QImage img = Picture();
    EXPECT_EQ(img.pixel(20, 10), qRgb(0, 0, 0)) << "runs up to the top edge";
    EXPECT_EQ(img.pixel(80, 10), qRgb(0, 0, 0)) << "resumes at the top edge";
    EXPECT_NE(img.pixel(50, 10), qRgb(0, 0, 0)) << "nothing along the edge while outside";
}

TEST_F(PlotTest, MarksAreSpacedAThirtyFirstOfTheWidthApart)
{
    // A second series, 1, in red with mark code 7, plotted at one height so its line runs along y
    // 60.
    g->DataPlotStart(0, 1, QColor(255, 0, 0), 7, TPenStyle::psSolid);
    g->DataPlot(0, 1, 0.0, 50);  // mark
    g->DataPlot(0, 1, 0.02, 50); // 2 pixels on: closer than 100 / 31, no mark
    g->DataPlot(0, 1, 0.30, 50); // mark
    const QImage img = Picture();
    // ■ covers about 4 pixels either side of its point; the line runs at y 60.
    EXPECT_TRUE(IsRed(img.pixel(1, 58)));
    EXPECT_TRUE(IsRed(img.pixel(30, 58)));
    // No red above the line between the two kept marks shows that no mark was drawn at the sample
    // in between.
    for (int x = 8; x <= 24; ++x)
        EXPECT_FALSE(IsRed(img.pixel(x, 58))) << x;
}

// ---- the graph page ---------------------------------------------------------

TEST(GraphPageTest, AlarmLimitsOutsideTheAxisAreClippedAway)
{
    auto r = MakeRecord({20.0, 21.0, 22.5, 21.5});
    r->TempHighSet = true;
    r->TempHigh = 60.0; // far above the automatic axis
    r->TempLowSet = true;
    r->TempLow = -20.0;
    // The view model is built over the whole record; FullScale gives the automatic axis, which
    // here stays well inside both limits.
    const DataViewModel view(*r, {});
    const QImage page = RenderGraphPage(view, view.FullScale(), 697, 394);
    ASSERT_EQ(page.size(), QSize(697, 394));
    int red = 0, navyOrBlue = 0, black = 0;
    // The frame box scanned is rows 20..359 and columns 47..649; with both limits off the axis
    // neither red nor a strong blue may appear inside it.
    for (int y = 20; y <= 339 + 20; ++y) // the frame
        for (int x = 47; x <= 47 + 602; ++x) {
            const QRgb c = page.pixel(x, y);
            red += IsRed(c);
            navyOrBlue += qBlue(c) > 100 && qRed(c) < 50 && qGreen(c) < 50;
            black += c == qRgb(0, 0, 0);
        }
    EXPECT_EQ(red, 0);
    EXPECT_EQ(navyOrBlue, 0);
    EXPECT_GT(black, 300) << "the temperature curve";
    // The legend names both limits in their colours above the frame.
    int legendRed = 0;
    // The rows above the frame hold the legend, where the high limit's red still shows.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 697; ++x)
            legendRed += IsRed(page.pixel(x, y));
    EXPECT_GT(legendRed, 10);
}

TEST(GraphPageTest, AlarmLimitInsideIsDrawnAcrossTheFrame)
{
    auto r = MakeRecord({20.0, 21.0, 22.5, 21.5});
    r->TempHighSet = true;
    r->TempHigh = 22.0;
    const DataViewModel view(*r, {});
    auto g = TRirekiGraph::Construct();
    // Drawing into a graph kept by the test lets its conversions be queried afterwards; the frame
    // bottom 359 is the top 20 plus a height of 339.
    const GraphPageFrame frame = DrawOndrelRireki(*g, view, false, view.FullScale(), 697, 394);
    EXPECT_EQ(frame.FGraphTop, 20);
    EXPECT_EQ(frame.FGraphBottom, 359);
    // Graph 0 is selected before converting 22 °C to a row.
    g->SetGrfNo(0);
    const int y = static_cast<int>(std::lround(g->DatatoY(22.0)));
    const QImage& img = g->MyImage();
    // Pixels one inside the left and right borders show the limit line spans the whole frame
    // width.
    EXPECT_TRUE(IsRed(img.pixel(g->GraphLeft() + 1, y)));
    EXPECT_TRUE(IsRed(img.pixel(g->GraphLeft() + g->GraphWidth() - 1, y)));
}

TEST(GraphPageTest, SampleAtTheEndIsPlottedTheNextEndsThePlot)
{
    auto r = MakeRecord({20.0, 20.0, 20.0, 30.0, 30.0});
    const DataViewModel view(*r, {});
    // The zoom keeps axis 15..35 and spans from the second sample to the third; the jump to 30 °C
    // comes two samples after Owari.
    TRirekiScale zoom{15, 35, r->td[1].Time, r->td[2].Time};
    auto g = TRirekiGraph::Construct();
    DrawOndrelRireki(*g, view, false, zoom, 697, 394);
    g->SetGrfNo(0);
    const QImage& img = g->MyImage();
    const int x = static_cast<int>(std::lround(g->NitiziToXCoord(r->td[2].Time)));
    const int y20 = static_cast<int>(std::lround(g->DatatoY(20.0)));
    EXPECT_EQ(img.pixel(x, y20), qRgb(0, 0, 0)) << "the sample at Owari";
    // The step to 30 °C lies beyond Owari: no black pixel above the 20 °C level
    // inside the frame.
    for (int yy = g->GraphTop() + 1; yy < y20 - 2; ++yy)
        for (int xx = g->GraphLeft() + 1; xx < g->GraphLeft() + g->GraphWidth(); ++xx)
            ASSERT_NE(img.pixel(xx, yy), qRgb(0, 0, 0)) << xx << "," << yy;
}

TEST(GraphPageTest, EmptyPeriodAndTinyPagesDrawWithoutFault)
{
    auto r = MakeRecord({20.0, 21.0});
    r->ViewStartTime = At(9, 0, 0); // after every sample
    r->ViewEndTime = At(9, 1, 0);
    const DataViewModel view(*r, {});
    // Sizes go down to 1×1; the page must still come back at exactly the size asked for.
    for (QSize size : {QSize(697, 394), QSize(60, 40), QSize(1, 1)}) {
        const QImage page = RenderGraphPage(view, view.FullScale(), size.width(), size.height());
        EXPECT_EQ(page.size(), size);
    }
}

// ---- pointer readout ----------------------------------------------------------

TEST(FindNearestRowTest, NearestRowAtMinuteResolution)
{
    auto r = MakeRecord({20, 21, 22, 23}); // 10:00, 10:10, 10:20, 10:30
    for (int i = 0; i < 4; ++i)
        r->td[i].Time += 42.0 / 86400.0; // seconds do not count
    const DataViewModel view(*r, {});
    // With seconds dropped the samples count as 10:00, 10:10, 10:20 and 10:30; times before the
    // first or after the last give the end rows, and 10:16 is four minutes from 10:20.
    const std::pair<TDateTime, int> cases[] = {
        {At(8, 9, 0), 0},   {At(8, 10, 0), 0},  {At(8, 10, 4), 0},
        {At(8, 10, 5), 0},  // tie: the probed row (10:00) wins
        {At(8, 10, 15), 2}, // tie: the probed row (10:20) wins
        {At(8, 10, 16), 2}, {At(8, 10, 30), 3}, {At(9, 0, 0), 3},
    };
    for (auto [t, row] : cases)
        EXPECT_EQ(FindNearestRow(view, t), row) << FormatDateTime("hh:nn", t);

    // A record without samples has no row to find and gives -1.
    auto empty = MakeRecord({});
    EXPECT_EQ(FindNearestRow(DataViewModel(*empty, {}), At(8, 10, 0)), -1);
}
