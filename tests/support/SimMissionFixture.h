#pragma once
// A simulated logger's state file holding a mission that was started some
// minutes ago: the mission is started through the session monitor, as the
// application does it, on a clock set back by that much, and the file is
// saved at that moment. Whoever opens it later on the real clock finds the
// samples that fell due since.
#include "logger/LinkTmexDriver.h"
#include "logger/OndrelTmexMonitor.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace ondrel::testing {

struct SimMission {
    Ds1921Model model = Ds1921Model::G;
    std::uint64_t serial = 0x2468ACE;
    int intervalMinutes = 1;
    bool rollOver = false;
    const char* measId = "冷蔵庫A";
    const char* memo1 = "上段";
    const char* memo2 = "memo two";
    const char* passWord = "";
};

inline std::int64_t UnixSecondsNow()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

using HandClock = std::shared_ptr<std::atomic<std::int64_t>>;   // Unix milliseconds

// A session monitor on the simulated logger `state` (saved to `file` unless
// empty) whose logger clock, PC clock and worker pauses all run on `ms`.
// *driver, when given, receives the driver (owned by the worker).
inline std::unique_ptr<TFormOndrelTmex> HandClockMonitor(const SimState& state, const std::string& file,
                                                        const HandClock& ms, SimTmexDriver** driver = nullptr)
{
    OndrelTmexOptions o;
    o.loadDriver = [file, state, ms, driver] {
        auto d = std::make_unique<SimTmexDriver>(file, state, [ms] { return ms->load() / 1000; });
        if (driver) *driver = d.get();
        return TmexDriverLoad{std::move(d), kResultSuccess, {}};
    };
    o.threadOptions.now = [ms] { return UnixToLocalDateTime(ms->load()); };
    o.threadOptions.sleepMs = [ms](int n) { *ms += n; };
    o.startTimer = false;
    auto monitor = std::make_unique<TFormOndrelTmex>(std::move(o));
    monitor->WaitThread();   // the first poll, started at creation
    return monitor;
}

// Starts `mission` at Unix time `startUnix` on a fresh logger and saves the
// logger to `file` as it was then. False when the mission could not be
// started.
inline bool WriteMissionState(const std::string& file, const SimMission& mission, std::int64_t startUnix)
{
    const HandClock ms = std::make_shared<std::atomic<std::int64_t>>(startUnix * 1000);
    const std::unique_ptr<TFormOndrelTmex> m =
        HandClockMonitor(NewSimState(mission.model, mission.serial, startUnix), file, ms);
    TFormOndrelTmex& monitor = *m;
    if (monitor.GetThermochronInformation(true) != kResultSuccess) return false;

    TSokuteiJouken s{};
    StoreString(s.MeasID, mission.measId);
    StoreString(s.Memo1, mission.memo1);
    StoreString(s.Memo2, mission.memo2);
    StoreString(s.PassWord, mission.passWord);
    s.StartTime = UnixToLocalDateTime(ms->load());
    s.Interval = mission.intervalMinutes;
    s.RollOver = mission.rollOver;
    s.TempHighB = 200;
    s.TempLowB = 20;
    const bool started = monitor.StartMission(s) == kResultSuccess;
    monitor.FormClose();
    return started;
}

} // namespace ondrel::testing
