// Opening a measurement file of 2,049 samples up to the full view model of a
// data window: the read, the statistics, the detail rows and the summary.
#include "histories/MeasurementFile.h"
#include "view/DataViewModel.h"

#include "../tests/support/MeasurementFixtures.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cmath>

using namespace ondrel;

namespace {

void BM_OpenToViewModel(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("full.thm").toStdString();
    auto record = test::SeriesRecord(
        kSampleSlots, [](int i) { return 20.0 + 6.0 * std::sin(i / 40.0) + (i % 5) * 0.5; }, {.secondsPast = 42.0});
    record->TempHighSet = record->TempLowSet = true;
    record->TempHigh = 25.0;
    record->TempLow = 15.0;
    if (!WriteMeasurementFile(path, *record).ok) {
        state.SkipWithError("cannot write the file");
        return;
    }
    for (auto _ : state) {
        const MeasurementReadResult read = ReadMeasurementFile(path);
        const DataViewModel view(*read.record, {});
        benchmark::DoNotOptimize(view.Rows().data());
        benchmark::DoNotOptimize(view.AryGaiyou().data());
    }
    state.counters["samples"] = kSampleSlots;
}
BENCHMARK(BM_OpenToViewModel)->Unit(benchmark::kMillisecond);

} // namespace
