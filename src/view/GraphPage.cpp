#include "view/GraphPage.h"

#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/NumberFormat.h"
#include "shell/Settings.h"

#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace ondrel {

namespace {

// Nearest integer, exact halves to the even neighbour.
double RoundEven(double x)
{
    return std::nearbyint(x);
}

// a > b beyond the rounding noise of values on a grid of step.
bool Farther(double a, double b, double step)
{
    return a - b > step * 1e-9;
}

struct AxisPass {
    double step, lo, hi;
};

AxisPass AxisForDivisions(double lo0, double hi0, int n)
{
    const double raw = (hi0 - lo0) / n;
    const double decade = raw > 90 ? 100 : raw > 9 ? 10 : raw > 0.9 ? 1 : 0.1;
    const double m = raw / decade;
    const double mant = m > 7.2 ? 8 : m > 4.5 ? 5 : m > 3.6 ? 4 : m > 2.25 ? 2.5 : m > 1.35 ? 2 : 1;
    const double step = mant * decade;
    double hi = (RoundEven(hi0 / step) - 1) * step;
    if (Farther(std::fabs(hi - hi0), std::fabs(hi + step - hi0), step))
        hi += step;
    double lo = (RoundEven(lo0 / step) + 1) * step;
    if (Farther(std::fabs(lo - lo0), std::fabs(lo - step - lo0), step))
        lo -= step;
    // Both ends on the same multiple: widen towards the nearer side.
    if (Farther(step, std::fabs(hi - lo), step)) {
        if (Farther(std::fabs(lo - step - lo0), std::fabs(hi + step - hi0), step))
            hi += step;
        else
            lo -= step;
    }
    return {step, lo, hi};
}

void LogLine(Log* log, const std::string& text)
{
    LogOf(log).LogWrite(text);
}

std::string LogTime(TDateTime t)
{
    return FormatDateTime("yyyy/mm/dd hh:nn:ss", t);
}

} // namespace

int GraphDivisions(int GrafH)
{
    int DivC = 10;
    if (GrafH < 120)
        DivC = GrafH / 12;
    return std::max(DivC, 1);
}

TTempAxis SearchTempAxis(double lo0, double hi0, int DivC)
{
    DivC = std::max(DivC, 1);
    double best = 99999;
    AxisPass chosen{0, 0, 0};
    AxisPass last{0, 0, 0};
    for (int n = DivC; n >= 1; --n) {
        last = AxisForDivisions(lo0, hi0, n);
        const double diff = std::max(std::fabs(lo0 - last.lo), std::fabs(hi0 - last.hi));
        // Distances that differ only by rounding noise count as equal.
        const double noise = 1e-9 * std::max(1.0, std::fabs(best));
        if (diff < best - noise || (std::fabs(diff - best) <= noise && n > 3)) {
            best = diff;
            chosen = last;
        }
    }
    if (chosen.step == 0)
        chosen = last;
    TTempAxis axis;
    axis.step = chosen.step;
    axis.min = chosen.lo > lo0 ? chosen.lo - chosen.step : chosen.lo;
    axis.max = hi0 > chosen.hi ? chosen.hi + chosen.step : chosen.hi;
    axis.DivC = DivC;
    if (DivC > 1 && chosen.step != 0)
        axis.DivC = static_cast<int>(RoundEven((axis.max - axis.min) / chosen.step));
    return axis;
}

GraphPageFrame DrawOndrelRireki(TRirekiGraph& graph, const DataViewModel& view, bool PrnFlg, TRirekiScale scale,
                                int pageWidth, int pageHeight, Log* log)
{
    const LogScope scope(log, "frmData.DrawOndrelRireki");
    graph.DataPlotAllEnd();
    graph.SetPrinterFlag(PrnFlg);
    graph.ClearGraphBox();
    graph.SetPrinterColor(true);
    if (!PrnFlg) {
        LogLine(log, "not PrnFlg");
        graph.SetCRTXRatio(1);
        graph.SetCRTYRatio(1);
    }
    graph.SetCRTLeft(2);
    graph.SetCRTTop(0);
    graph.SetCRTWidth(pageWidth);
    graph.SetCRTHeight(pageHeight);
    LogLine(log, "FRirekiGraph.CRTWidth=" + std::to_string(graph.CRTWidth()));
    LogLine(log, "FRirekiGraph.CRTHeight=" + std::to_string(graph.CRTHeight()));
    graph.PrintSenWidth(1);

    if (scale.Kaisi == scale.Owari)
        scale.Owari = scale.Kaisi + kOneMinute;
    LogLine(log, "RirekiScale.Kaisi=" + LogTime(scale.Kaisi));
    LogLine(log, "RirekiScale.Owari=" + LogTime(scale.Owari));

    const int GrafH = graph.CRTHeight() - 55;
    int DivC = GraphDivisions(GrafH);
    LogLine(log, "GrafH=" + std::to_string(GrafH));
    LogLine(log, "DivC=" + std::to_string(DivC));

    const TTempAxis axis = SearchTempAxis(scale.min, scale.max, DivC);
    scale.min = axis.min;
    scale.max = axis.max;
    DivC = axis.DivC;
    LogLine(log, "RirekiScale.max=" + FloatToStr(scale.max));
    LogLine(log, "RirekiScale.min=" + FloatToStr(scale.min));
    LogLine(log, "DivC=" + std::to_string(DivC));

    GraphPageFrame frame{20, GrafH + 20};
    const int width = graph.CRTWidth();
    graph.Waku(DivC, 45, 20, width - 95, GrafH);
    graph.XJiku(scale.Kaisi, scale.Owari, 6, view.DateFormat());
    graph.YJiku(0, 45, 3, scale.min, scale.max, 6);
    graph.YJiku(1, width - 50, 3, scale.min, scale.max, 6);

    const TOndrelAll& r = view.Record();
    const std::string unit = view.UnitText();
    graph.PrintSenWidth(2);
    int e = graph.Hanrei(60, 7, 25, "温度データ(" + unit + ")", 6, Qt::black, 0);
    if (r.TempHighSet)
        e = graph.Hanrei(e + 25, 7, 20, "アラーム上限温度(" + unit + ")", 6, QColor(255, 0, 0), 0);
    if (r.TempLowSet)
        graph.Hanrei(e + 20, 7, 25, "アラーム下限温度(" + unit + ")", 6, QColor(0, 0, 128), 0);

    graph.PrintSenWidth(1);
    graph.DataPlotStart(0, 0, Qt::black, 0, TPenStyle::psSolid);
    graph.DataPlotStart(0, 1, QColor(255, 0, 0), 0, TPenStyle::psSolid);
    graph.DataPlotStart(0, 2, QColor(0, 0, 255), 0, TPenStyle::psSolid);
    const int unitIndex = view.Options().unit;
    if (r.TempHighSet) {
        const double H = DisplayTemp(r.TempHigh, unitIndex);
        graph.DataPlot(0, 1, scale.Kaisi, H);
        graph.DataPlot(0, 1, scale.Owari, H);
    }
    if (r.TempLowSet) {
        const double L = DisplayTemp(r.TempLow, unitIndex);
        graph.DataPlot(0, 2, scale.Kaisi, L);
        graph.DataPlot(0, 2, scale.Owari, L);
    }
    for (int i = 0; i < view.SampleCount(); ++i) {
        const TSample& s = r.td[i];
        if (s.Time < scale.Kaisi)
            continue;
        if (s.Time > scale.Owari)
            break;
        graph.DataPlot(0, 0, s.Time, view.ShownTemp(s.Temp));
    }
    graph.DataPlotAllEnd();
    graph.PrintSenWidth(1);
    graph.SaveGraphBox();
    return frame;
}

QImage RenderGraphPage(const DataViewModel& view, const TRirekiScale& scale, int pageWidth, int pageHeight)
{
    QImage page(std::max(pageWidth, 1), std::max(pageHeight, 1), QImage::Format_RGB32);
    page.fill(Qt::white);
    auto graph = TRirekiGraph::Construct();
    DrawOndrelRireki(*graph, view, false, scale, pageWidth, pageHeight);
    if (graph->GraphBox().PictureVisible()) {
        QPainter p(&page);
        p.drawImage(graph->GraphBox().PicturePos(), graph->MyImage());
    }
    return page;
}

int FindNearestRow(const DataViewModel& view, TDateTime t)
{
    const std::vector<DetailRow>& rows = view.Rows();
    if (rows.empty())
        return -1;
    const TOndrelAll& r = view.Record();
    // Minutes between a row's record time (as its text shows it) and t.
    auto distance = [&](int row) {
        const TDateTime rowTime = TruncToMinute(r.td[rows[row].sampleIndex].Time);
        return std::llabs(std::llround((rowTime - t) * kMinutesPerDay));
    };
    auto before = [&](int row) {
        return std::llround((TruncToMinute(r.td[rows[row].sampleIndex].Time) - t) * kMinutesPerDay);
    };
    int lo = 0, hi = static_cast<int>(rows.size()) - 1, probed = 0;
    while (lo <= hi) {
        probed = lo + (hi - lo) / 2;
        const long long d = before(probed);
        if (d == 0)
            break;
        if (d < 0)
            lo = probed + 1;
        else
            hi = probed - 1;
    }
    int best = probed;
    for (int neighbour : {probed - 1, probed + 1}) {
        if (neighbour >= 0 && neighbour < static_cast<int>(rows.size()) && distance(neighbour) < distance(best))
            best = neighbour;
    }
    return best;
}

} // namespace ondrel
