// A full redraw of the graph page for a data set of 2049 samples, as the
// data window does on every resize and zoom step.
#include "view/DataViewModel.h"
#include "view/GraphPage.h"

#include "../tests/support/MeasurementFixtures.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace ondrel;

namespace {

// Every slot filled, samples 42 seconds into their minute, both alarms set.
std::unique_ptr<TOndrelAll> FullRecord()
{
    auto r = test::SeriesRecord(kSampleSlots, [](int i) { return 20.0 + 6.0 * std::sin(i / 40.0) + (i % 5) * 0.5; },
                                {.measId = "bench", .secondsPast = 42.0});
    r->TempHighSet = r->TempLowSet = true;
    r->TempHigh = 25.0;
    r->TempLow = 15.0;
    return r;
}

// The graph of the full record on a page of the benchmark's width × height.
struct GraphOnPage {
    explicit GraphOnPage(const benchmark::State& state)
        : width(static_cast<int>(state.range(0))), height(static_cast<int>(state.range(1)))
    {}
    void Draw(int w, int h) { DrawOndrelRireki(*graph, view, false, view.FullScale(), w, h); }

    int width;
    int height;
    std::unique_ptr<TOndrelAll> record = FullRecord();
    DataViewModel view{*record, {}};
    std::unique_ptr<TRirekiGraph> graph = TRirekiGraph::Construct();
};

void BM_GraphRedraw(benchmark::State& state)
{
    GraphOnPage g(state);
    for (auto _ : state) {
        g.Draw(g.width, g.height);
        benchmark::DoNotOptimize(g.graph->MyImage().constBits());
    }
    state.counters["samples"] = g.view.ViewCount();
}
BENCHMARK(BM_GraphRedraw)->Args({697, 394})->Args({1400, 800})->Unit(benchmark::kMillisecond);

// A redraw after the page changed size, as the window's resize does: before
// each timed redraw at width × height the graph is drawn (untimed) at another
// size, so nothing kept for the last size can serve the timed one.
void BM_GraphRedrawResized(benchmark::State& state)
{
    GraphOnPage g(state);
    for (auto _ : state) {
        state.PauseTiming();
        g.Draw(g.width - 73, g.height - 37);
        state.ResumeTiming();
        g.Draw(g.width, g.height);
        benchmark::DoNotOptimize(g.graph->MyImage().constBits());
    }
    state.counters["samples"] = g.view.ViewCount();
}
BENCHMARK(BM_GraphRedrawResized)->Args({697, 394})->Args({1400, 800})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Text needs a GUI application; the offscreen platform needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
