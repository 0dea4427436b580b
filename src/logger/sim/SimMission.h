#pragma once
// A simulated logger's state file holding a mission that was started at a
// given moment: the mission is started through the session monitor, as the
// application starts one, on a clock set to that moment, and the file is
// saved as the logger was then. Whoever opens it later on the real clock
// finds the samples that fell due since. Used for the demonstration logger a
// new user starts on, and by tests.

#include "logger/sim/Ds1921Device.h"
#include "logger/sim/SimTmexDriver.h"
#include "logger/OndrelTmexMonitor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ondrel {

struct SimMission {
    Ds1921Model model = Ds1921Model::G;
    std::uint64_t serial = 0x2468ACE;
    int intervalMinutes = 1;
    bool rollOver = false;
    std::string measId = "冷蔵庫A";
    std::string memo1 = "上段";
    std::string memo2 = "memo two";
    std::string passWord;
};

// Unix milliseconds that a test or a set-up moves by hand.
using HandClock = std::shared_ptr<std::atomic<std::int64_t>>;

struct HandClockMonitorExtras {
    SimTmexDriver** driver = nullptr; // receives the driver (owned by the worker)
    ByteTraceSink trace;              // receives the link's byte trace
    Settings* settings = nullptr;     // as for TFormOndrelTmex
    Log* log = nullptr;
};

// A session monitor on the simulated logger `state` (saved to `file` unless
// empty) whose logger clock, PC clock and worker pauses all run on `ms`. The
// first poll, started at creation, has run when it returns.
std::unique_ptr<TFormOndrelTmex> HandClockMonitor(const SimState& state, const std::string& file, const HandClock& ms,
                                                  HandClockMonitorExtras extras = {});
// The same on a driver of the caller's (another backend over simulated
// loggers whose clock runs on `ms`); extras.driver is not used.
std::unique_ptr<TFormOndrelTmex> HandClockMonitor(std::function<TmexDriverLoad()> loadDriver, const HandClock& ms,
                                                  HandClockMonitorExtras extras = {});

// The same with several loggers on the one bus, each saved to its file.
std::unique_ptr<TFormOndrelTmex> HandClockMonitor(const std::vector<SimLoggerFile>& loggers, const HandClock& ms,
                                                  HandClockMonitorExtras extras = {});

// Starts `mission` at Unix time `startUnix` on a fresh logger and saves the
// logger to `file` as it was then. False when the mission could not be
// started or the file not written.
bool WriteSimMissionState(const std::string& file, const SimMission& mission, std::int64_t startUnix);

} // namespace ondrel
