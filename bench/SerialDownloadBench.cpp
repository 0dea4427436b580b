// Real elapsed time of a full download through our serial link (DS2480B
// backend, termios) to the emulated adapter on a pseudo-terminal, served from
// a thread in front of a simulated DS1921 with a full log: the information
// read (search, pages 0..8 and 16) and the 64 log pages, at 9600 and at
// 115200 baud, the adapter calibrated afresh each time (open, break, timing
// byte, parameters, baud change).
//
// Counters: line_bytes is what crossed the pseudo-terminal in both
// directions; paced_ms is the time those bytes would take on a real serial
// line at that rate (10 bits a byte), so paced_ratio = real / paced below 1
// means the pseudo-terminal does not pace bytes at the baud rate.
#include "BenchLoggers.h"

#include "logger/serial/SerialTmexDriver.h"
#include "logger/sim/PtyAdapterServer.h"
#include "logger/sim/SimTmexDriver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

using namespace ondrel;
using bench::FullLogger;
using bench::kNow;

std::string failure_;

TmexResult Session(TmexDriver& d, TmexStateBuffer& state, bool search, int first, int last, int extra = -1)
{
    const TmexSession s = d.TMExtendedStartSession(1, kPortTypeSerial, nullptr);
    if (s <= 0)
        return static_cast<TmexResult>(s);
    TmexResult r = -10;
    if (d.TMSetup(s) == 1 && (!search || (d.TMFamilySearchSetup(s, state, 0x21) == 1 && d.TMNext(s, state) == 1))) {
        r = 1;
        std::uint8_t page[32];
        for (int p = first; p <= last && r == 1; ++p)
            r = d.TMExtendedReadPage(s, state, p, page, 0) == 32 ? 1 : -1;
        if (r == 1 && extra >= 0)
            r = d.TMExtendedReadPage(s, state, extra, page, 0) == 32 ? 1 : -1;
    }
    d.TMEndSession(s);
    return r;
}

void BM_SerialDownloadThroughEmulator(benchmark::State& st)
{
    const int baud = static_cast<int>(st.range(0));
    SimTmexDriver sim({}, FullLogger(), [] { return kNow; });
    PtyAdapterServer server(sim.bus());
    if (!server.open().ok) {
        st.SkipWithError("no pseudo-terminal");
        return;
    }
    std::thread serving([&] { server.serve(); });
    std::uint64_t lineBytes = 0;
    double seconds = 0;
    int runs = 0;
    for (auto _ : st) {
        const std::uint64_t before = server.bytesFromHost() + server.bytesToHost();
        const auto t0 = std::chrono::steady_clock::now();
        SerialBackendConfig config;
        config.device = server.slavePath();
        config.bus.baud = baud;
        TmexResult r;
        std::string message;
        {
            SerialTmexDriver d(config);
            TmexStateBuffer state;
            r = Session(d, state, true, 0, 8, 16);
            if (r == 1)
                r = Session(d, state, false, 128, 191);
            message = d.adapterMessage() + " / " + d.adapter().lastError();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
        if (r != 1) {
            failure_ = "download failed: " + std::to_string(r) + " " + message;
            st.SkipWithError(failure_.c_str());
            break;
        }
        lineBytes += server.bytesFromHost() + server.bytesToHost() - before;
    }
    server.stop();
    serving.join();
    if (runs > 0) {
        const double bytes = static_cast<double>(lineBytes) / runs;
        const double pacedMs = bytes * 10.0 / baud * 1000.0;
        st.counters["line_bytes"] = bytes;
        st.counters["paced_ms"] = pacedMs;
        st.counters["real_ms"] = seconds / runs * 1000.0;
        st.counters["paced_ratio"] = seconds / runs * 1000.0 / pacedMs;
    }
}
BENCHMARK(BM_SerialDownloadThroughEmulator)->Arg(9600)->Arg(115200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same download on an adapter opened and calibrated once before: the
// transfer alone, as the application's polls and downloads see it.
void BM_SerialDownloadOnOpenAdapter(benchmark::State& st)
{
    const int baud = static_cast<int>(st.range(0));
    SimTmexDriver sim({}, FullLogger(), [] { return kNow; });
    PtyAdapterServer server(sim.bus());
    if (!server.open().ok) {
        st.SkipWithError("no pseudo-terminal");
        return;
    }
    std::thread serving([&] { server.serve(); });
    {
        SerialBackendConfig config;
        config.device = server.slavePath();
        config.bus.baud = baud;
        SerialTmexDriver d(config);
        if (d.openAdapter() != kResultSuccess || d.adapter().baud() != baud)
            st.SkipWithError("the adapter did not come up at that rate");
        std::uint64_t lineBytes = 0;
        int runs = 0;
        for (auto _ : st) {
            const std::uint64_t before = server.bytesFromHost() + server.bytesToHost();
            TmexStateBuffer state;
            TmexResult r = Session(d, state, true, 0, 8, 16);
            if (r == 1)
                r = Session(d, state, false, 128, 191);
            if (r != 1) {
                st.SkipWithError("download failed");
                break;
            }
            lineBytes += server.bytesFromHost() + server.bytesToHost() - before;
            ++runs;
        }
        if (runs > 0) {
            const double bytes = static_cast<double>(lineBytes) / runs;
            st.counters["line_bytes"] = bytes;
            st.counters["paced_ms"] = bytes * 10.0 / baud * 1000.0;
        }
    }
    server.stop();
    serving.join();
}
BENCHMARK(BM_SerialDownloadOnOpenAdapter)->Arg(9600)->Arg(115200)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
