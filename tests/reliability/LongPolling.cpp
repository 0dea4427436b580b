// A day of the session monitor's polling on a hand-driven clock: a poll every
// 200 ms (432,000 in 24 hours) with the logger taken out of the reader and
// put back every few minutes. Resident memory and open file descriptors at
// the end must equal those after the first hour (within 1 MB, 0 fds).
//   long_polling [HOURS]   (24 by default)
#include "logger/OndrelTmexMonitor.h"
#include "logger/sim/SimMission.h"
#include "logger/sim/SimStateFile.h"
#include "logger/sim/SimTmexDriver.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <unistd.h>

using namespace ondrel;

namespace {

constexpr std::int64_t kT0 = 1709251230;
constexpr int kPollMs = 200;
constexpr int kPollsPerHour = 3600 * 1000 / kPollMs;
constexpr int kPresenceChangeEvery = 3 * 60 * 1000 / kPollMs; // every 3 simulated minutes

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

int OpenFds()
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    const int hours = argc > 1 ? std::atoi(argv[1]) : 24;
    // The worker hands its results over through the event loop, as in the
    // programs: each tick ends with the events served.
    QCoreApplication app(argc, argv);
    const HandClock ms = std::make_shared<std::atomic<std::int64_t>>(kT0 * 1000);
    SimTmexDriver* driver = nullptr;
    auto monitor = HandClockMonitor(NewSimState(Ds1921Model::G, 0x2468ACE, kT0), {}, ms, {.driver = &driver});
    const std::shared_ptr<SimulatedDevice> logger = driver->bus().devices().at(0);

    std::map<TmexResult, long> results;
    long rssAfterHour = 0, rssEnd = 0;
    int fdsAfterHour = 0, fdsEnd = 0;
    bool attached = true;
    const long polls = static_cast<long>(hours) * kPollsPerHour;
    for (long i = 1; i <= polls; ++i) {
        if (i % kPresenceChangeEvery == 0) {
            if (attached)
                driver->bus().detach(logger.get());
            else
                driver->bus().attach(logger);
            attached = !attached;
        }
        monitor->Timer1Timer();
        monitor->WaitThread();
        QCoreApplication::processEvents();
        *ms += kPollMs;
        ++results[monitor->Return()];
        if (i == kPollsPerHour) {
            rssAfterHour = ResidentKiB();
            fdsAfterHour = OpenFds();
        }
    }
    rssEnd = ResidentKiB();
    fdsEnd = OpenFds();
    monitor->FormClose();

    std::printf("%ld polls over %d simulated hours\n", polls, hours);
    for (const auto& [result, n] : results)
        std::printf("  result %d: %ld polls\n", result, n);
    std::printf("resident memory after the first hour %ld KiB, at the end %ld KiB (%+ld KiB)\n", rssAfterHour, rssEnd,
                rssEnd - rssAfterHour);
    std::printf("open file descriptors after the first hour %d, at the end %d\n", fdsAfterHour, fdsEnd);
    const bool ok = hours < 2 || (rssEnd - rssAfterHour <= 1024 && fdsEnd == fdsAfterHour);
    const bool sawBoth = results.count(kResultSuccess) && results.size() > 1;
    if (!sawBoth)
        std::printf("the logger was never both present and absent\n");
    std::printf("%d passed, %d failed\n", ok && sawBoth ? 1 : 0, ok && sawBoth ? 0 : 1);
    return ok && sawBoth ? 0 : 1;
}
