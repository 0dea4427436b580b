#pragma once
// The one hand-clocked session monitor of the tests: a simulated DS1921
// behind the real worker and monitor, with the PC clock, the logger's clock
// and the worker's pauses all on one clock the test moves by hand, so every
// result is exact.
#include "support/SimRig.h"

#include "logger/OndrelTmexMonitor.h"
#include "logger/sim/SimMission.h"
#include "logger/sim/SimTmexDriver.h"
#include "shell/DateTime.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ondrel::test {

// A session monitor on the hand clock, whatever backend it runs on.
struct HandClockRig {
    HandClock ms = std::make_shared<std::atomic<std::int64_t>>(kT0 * 1000);
    std::unique_ptr<TFormOndrelTmex> monitor;

    TFormOndrelTmex& m() { return *monitor; }
    void advance(std::int64_t seconds) { *ms += seconds * 1000; }
    TDateTime now() const { return UnixToLocalDateTime(ms->load()); }
    // A tick of the 200 ms timer and the poll it starts.
    void tick()
    {
        monitor->Timer1Timer();
        monitor->WaitThread();
    }
};

struct MonitorRig : HandClockRig {
    SimTmexDriver* driver = nullptr; // owned by the worker until it closes

    explicit MonitorRig(const SimState& state = NewSimState(Ds1921Model::G, 0x123456789, kT0), std::string file = {},
                        HandClockMonitorExtras extras = {})
    {
        extras.driver = &driver;
        monitor = HandClockMonitor(state, file, ms, std::move(extras));
    }

    // Several loggers on the one bus.
    explicit MonitorRig(const std::vector<SimLoggerFile>& loggers, HandClockMonitorExtras extras = {})
    {
        extras.driver = &driver;
        monitor = HandClockMonitor(loggers, ms, std::move(extras));
    }

    // The logger of the bus whose ROMStr this is (null when none).
    Ds1921Device* device(const std::string& romStr)
    {
        for (std::size_t i = 0; i < driver->loggerCount(); ++i) {
            std::string text;
            for (std::size_t k = 8; k-- > 0;) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02X", driver->logger(i).rom()[k]);
                text += hex;
            }
            if (text == romStr)
                return &driver->logger(i);
        }
        return nullptr;
    }
    // Only while the worker is idle (between blocking calls).
    const Ds1921Device::Memory& mem() const { return driver->logger().memory(); }
    std::vector<std::uint8_t> bytes(std::uint16_t address, std::size_t n) const
    {
        return {mem().begin() + address, mem().begin() + address + static_cast<std::ptrdiff_t>(n)};
    }
};

} // namespace ondrel::test
