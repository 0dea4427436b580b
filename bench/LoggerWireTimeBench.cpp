// Modelled wire time of a full download from the simulated DS1921: the 64
// log pages, then the search and the information pages 0..8 and 16, in the
// order the worker runs them, with overdrive off (0) and on (1). The bound is
// one continuous standard-speed Read Memory with CRC stream of the same 74
// pages (one reset, Match ROM, command and address, 34 bytes a page).
// Counters are in milliseconds of wire time; ratio is download / bound;
// bus_wire_ms is the simulated bus's own account of the same download.
//
// Beside it, a full mission start as the worker runs it (memory clear, the
// register check, every write step with its scratchpad check, copy and
// read-back), through the real worker and monitor on a hand clock.
#include "BenchLoggers.h"

#include "logger/OndrelTmexMonitor.h"
#include "logger/sim/SimMission.h"
#include "logger/sim/SimTmexDriver.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace ondrel;
using bench::FullLogger;
using bench::kNow;

// One session: with search, TMSetup / family search / TMNext / TMRom read
// back, as the information read does; without, TMSetup and TMRom with the
// ROM of the last search, as the log download does. Then the pages.
TmexResult Session(TmexDriver& d, TmexStateBuffer& state, TmexRom& rom, bool search, const std::vector<int>& pages,
                   std::uint8_t* out)
{
    const TmexSession s = d.TMExtendedStartSession(1, kPortTypeUsb, nullptr);
    TmexResult r = -10;
    if (d.TMSetup(s) == 1 && (!search || (d.TMFamilySearchSetup(s, state, 0x21) == 1 && d.TMNext(s, state) == 1))) {
        if (search)
            rom[0] = 0;
        d.TMRom(s, state, rom);
        r = 1;
        for (int page : pages) {
            if (d.TMExtendedReadPage(s, state, page, out, 0) <= 0) {
                r = -1;
                break;
            }
            out += 32;
        }
    }
    d.TMEndSession(s);
    return r;
}

void BM_FullDownloadWireTime(benchmark::State& st)
{
    const SimState logger = FullLogger();
    std::vector<int> logPages, infoPages{0, 1, 2, 3, 4, 5, 6, 7, 8, 16};
    for (int p = 128; p <= 191; ++p)
        logPages.push_back(p);
    const WireTiming timing;
    const double pages = static_cast<double>(logPages.size() + infoPages.size());
    const double bound = timing.resetMicros + 8.0 * timing.slotMicros * (9 + 3 + 34 * pages);
    double wire = 0, busWire = 0;
    std::vector<std::uint8_t> buffer(2112);
    for (auto _ : st) {
        SimTmexDriver d({}, logger, [] { return kNow; });
        d.SetOverdrive(st.range(0) != 0);
        TmexStateBuffer state;
        TmexRom rom{};
        // The poll before the command found the logger and left its ROM.
        if (Session(d, state, rom, true, {}, buffer.data()) != 1) {
            st.SkipWithError("no logger found");
            break;
        }
        d.link().resetTally();
        const double busBefore = d.bus().wireMicros();
        if (Session(d, state, rom, false, logPages, buffer.data() + 64) != 1
            || Session(d, state, rom, true, infoPages, buffer.data()) != 1) {
            st.SkipWithError("download failed");
            break;
        }
        wire = d.link().tally().wireMicros(timing);
        busWire = d.bus().wireMicros() - busBefore;
        benchmark::DoNotOptimize(buffer.data());
    }
    st.counters["wire_ms"] = wire / 1000.0;
    st.counters["bus_wire_ms"] = busWire / 1000.0;
    st.counters["bound_ms"] = bound / 1000.0;
    st.counters["ratio"] = wire / bound;
}
BENCHMARK(BM_FullDownloadWireTime)->Unit(benchmark::kMillisecond)->ArgName("overdrive")->Arg(0)->Arg(1);

void BM_FullStartWireTime(benchmark::State& st)
{
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const WireTiming timing;
    double wire = 0;
    for (auto _ : st) {
        HandClock ms = std::make_shared<std::atomic<std::int64_t>>(kNow * 1000);
        SimTmexDriver* driver = nullptr;
        HandClockMonitorExtras extras;
        extras.driver = &driver;
        auto monitor = HandClockMonitor(NewSimState(Ds1921Model::G, 0xC0FFEE, kNow), {}, ms, extras);
        if (monitor->GetThermochronInformation(true) != 1) {
            st.SkipWithError("no logger found");
            break;
        }
        TSokuteiJouken s{};
        StoreString(s.MeasID, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
        StoreString(s.Memo1, std::string(64, 'm'));
        StoreString(s.Memo2, std::string(64, 'n'));
        StoreString(s.PassWord, "pw12");
        s.StartTime = UnixToLocalDateTime((kNow + 600) * 1000);
        s.Interval = 10;
        driver->link().resetTally();
        if (monitor->StartMission(s) != 1) {
            st.SkipWithError("start failed");
            break;
        }
        wire = driver->link().tally().wireMicros(timing);
        monitor->FormClose();
    }
    st.counters["wire_ms"] = wire / 1000.0;
}
BENCHMARK(BM_FullStartWireTime)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
