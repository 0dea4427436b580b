// A full redraw of the graph page for a data set of 2048 samples, as the
// data window does on every resize and zoom step.
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "view/DataViewModel.h"
#include "view/GraphPage.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace ondrel;

namespace {

std::unique_ptr<TOndrelAll> FullRecord()
{
    auto r = std::make_unique<TOndrelAll>();
    std::memset(r.get(), 0, sizeof(TOndrelAll));
    StoreString(r->MeasID, "bench");
    StoreString(r->KataBan, "DS1921G-F50");
    r->Interval = 10;
    r->RuisekiCnt = -1;
    r->StartTime = *TryEncodeDateTime(2009, 8, 8, 10, 0, 0, 0);
    r->RealMissionCnt = r->MissionCnt = kSampleSlots;
    for (int i = 0; i < kSampleSlots; ++i) {
        r->td[i].Time = r->StartTime + i * 10 * kOneMinute + 42.0 / 86400.0;
        r->td[i].Temp = 20.0 + 6.0 * std::sin(i / 40.0) + (i % 5) * 0.5;
    }
    r->TempHighSet = r->TempLowSet = true;
    r->TempHigh = 25.0;
    r->TempLow = 15.0;
    r->ViewStartTime = r->StartTime;
    r->ViewEndTime = r->td[kSampleSlots - 1].Time;
    return r;
}

void BM_GraphRedraw(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto record = FullRecord();
    const DataViewModel view(*record, {});
    auto graph = TRirekiGraph::Construct();
    for (auto _ : state) {
        DrawOndrelRireki(*graph, view, false, view.FullScale(), width, height);
        benchmark::DoNotOptimize(graph->MyImage().constBits());
    }
    state.counters["samples"] = view.ViewCount();
}
BENCHMARK(BM_GraphRedraw)->Args({697, 394})->Args({1400, 800})->Unit(benchmark::kMillisecond);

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
