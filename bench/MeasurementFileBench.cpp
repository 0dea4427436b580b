// Opening a full measurement file (2049 sample slots): read, convert from an
// older layout where needed, clamp the view period.
#include "histories/MeasurementFile.h"

#include "../tests/support/MeasurementFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace ondrel;
using namespace ondrel::test;

namespace {

// Arg: index into kSpecs ("01.0" … "01.9").
Bytes FullFile(int layout)
{
    auto record = SampleRecord(kSampleSlots); // view period wider than the samples
    return Encode(kSpecs[layout], *record);
}

void BM_ReadFromMemory(benchmark::State& state)
{
    const Bytes file = FullFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        MeasurementReadResult read = ReadMeasurementBytes(file, "bench.thm");
        if (!read.ok)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(read.record->ViewEndTime);
    }
    state.SetLabel(kSpecs[state.range(0)].version);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadFromMemory)->Arg(0)->Arg(5)->Arg(6);

void BM_ReadFromDisk(benchmark::State& state)
{
    const Bytes file = FullFile(static_cast<int>(state.range(0)));
    const std::string path = "/tmp/ondrel-bench-" + std::to_string(::getpid()) + ".thm";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    for (auto _ : state) {
        MeasurementReadResult read = ReadMeasurementFile(path);
        if (!read.ok)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(read.record->ViewEndTime);
    }
    std::remove(path.c_str());
    state.SetLabel(kSpecs[state.range(0)].version);
}
BENCHMARK(BM_ReadFromDisk)->Arg(0)->Arg(6);

void BM_ClampOnly(benchmark::State& state)
{
    auto record = SampleRecord(kSampleSlots);
    for (auto _ : state) {
        record->ViewStartTime = 1.0;
        record->ViewEndTime = 99999.0;
        benchmark::DoNotOptimize(ClampViewPeriod(*record));
    }
}
BENCHMARK(BM_ClampOnly);

} // namespace
