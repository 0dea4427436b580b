// Exports at their largest: the combined table of 20 data sets x 2,049
// samples on a 31,998-row axis, built with the computed row lookup and, for
// comparison, with a search through the row labels; the combined workbook
// written to disk (CPU time and peak memory growth); the workbook of one
// data set of 2,049 rows.
#include "export/CombinedExport.h"
#include "export/ExcelExport.h"
#include "shell/DateTime.h"
#include "shell/OndrelCommon.h"
#include "shell/Settings.h"
#include "view/DataViewModel.h"

#include "../tests/support/MeasurementFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace ondrel;
using namespace ondrel::test;

namespace {

// 20 full data sets whose record-time axis has 31,998 rows (one set every
// minute fixes the step at 1; the others every 15 minutes, the last one
// ending 31,997 minutes after the first start).
struct MaxCombined {
    std::vector<std::unique_ptr<TOndrelAll>> records;
    std::vector<std::unique_ptr<DataViewModel>> views;
    std::vector<const DataViewModel*> sets;

    MaxCombined()
    {
        const TDateTime t0 = At(2024, 1, 1, 0, 0, 0, 0);
        for (int j = 0; j < 20; ++j) {
            const int interval = j == 0 ? 1 : 15;
            const int offset = j == 0 ? 0 : (1277 * j) / 19;
            records.push_back(
                SeriesRecord(kSampleSlots, [j](int i) { return 5.0 + j + 0.1 * (i % 50); },
                             {.interval = interval, .start = t0 + offset * kOneMinute, .secondsPast = 12.0}));
            views.push_back(std::make_unique<DataViewModel>(*records.back(), DataViewOptions{}));
            sets.push_back(views.back().get());
        }
    }
};

const MaxCombined& Max()
{
    static const MaxCombined m;
    return m;
}

long PeakRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::string TempPath(const char* name)
{
    return "/tmp/ondrel-bench-" + std::to_string(::getpid()) + "-" + name;
}

// Runs first, before anything else has raised the process's peak.
void BM_WriteMaxCombinedWorkbook(benchmark::State& state)
{
    const MaxCombined& m = Max();
    const std::string path = TempPath("combined.xlsx");
    const long before = PeakRssKiB();
    for (auto _ : state) {
        const KetugoResult r = CreateKetugoExcelFile(m.sets, true, path, false);
        if (r.result != 1)
            state.SkipWithError(("write failed: " + r.errMsg).c_str());
    }
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(PeakRssKiB() - before) / 1024.0;
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteMaxCombinedWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteOneDataSetWorkbook(benchmark::State& state)
{
    auto record = SampleRecord(kSampleSlots);
    const DataViewModel view(*record, {});
    const std::string path = TempPath("one.xlsx");
    for (auto _ : state) {
        const WrittenFile r = CreateExcelFile(view, path);
        if (!r.ok)
            state.SkipWithError(("write failed: " + r.reason).c_str());
    }
    state.SetLabel(std::to_string(view.ViewCount()) + " rows");
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteOneDataSetWorkbook)->Unit(benchmark::kMillisecond);

void BM_KetugoTableIndexed(benchmark::State& state)
{
    const MaxCombined& m = Max();
    const KetugoPlan plan = PlanKetugo(m.sets, true);
    if (plan.status != KetugoStatus::Ok || plan.axis.rows != 31998) {
        state.SkipWithError("unexpected axis");
        return;
    }
    for (auto _ : state) {
        auto table = KetugoTable(m.sets, plan.axis);
        benchmark::DoNotOptimize(table.data());
    }
    state.SetLabel(std::to_string(plan.axis.rows) + " rows");
}
BENCHMARK(BM_KetugoTableIndexed)->Unit(benchmark::kMillisecond);

// The lookup the computed one replaces: every record's time written like the
// labels and searched for from the top of the label list.
void BM_KetugoTableLabelSearch(benchmark::State& state)
{
    const MaxCombined& m = Max();
    const KetugoPlan plan = PlanKetugo(m.sets, true);
    const KetugoAxis& axis = plan.axis;
    std::vector<std::string> labels;
    for (int k = 0; k < axis.rows; ++k)
        labels.push_back(axis.Label(k));
    const std::string pattern = std::string(DisplayDateFormat(axis.dateOrder)) + " hh:nn";
    for (auto _ : state) {
        std::vector<std::vector<double>> table;
        for (std::size_t j = 0; j < m.sets.size(); ++j) {
            const DataViewModel& v = *m.sets[j];
            const TOndrelAll& r = v.Record();
            std::vector<double> column(labels.size(), std::nan(""));
            for (int i = 0; i < v.SampleCount(); ++i) {
                const TDateTime t = TruncToMinute(r.td[i].Time);
                if (t < axis.firstShown[j])
                    continue;
                if (t > axis.lastShown[j])
                    break;
                const std::string wanted = FormatDateTime(pattern, r.td[i].Time);
                for (std::size_t k = 0; k < labels.size(); ++k) {
                    if (labels[k] == wanted) {
                        column[k] = v.ShownTemp(r.td[i].Temp);
                        break;
                    }
                }
            }
            table.push_back(std::move(column));
        }
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_KetugoTableLabelSearch)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
