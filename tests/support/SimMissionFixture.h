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

// Starts `mission` at Unix time `startUnix` on a fresh logger and saves the
// logger to `file` as it was then. False when the mission could not be
// started.
inline bool WriteMissionState(const std::string& file, const SimMission& mission, std::int64_t startUnix)
{
    auto ms = std::make_shared<std::atomic<std::int64_t>>(startUnix * 1000);
    const SimState fresh = NewSimState(mission.model, mission.serial, startUnix);
    OndrelTmexOptions o;
    o.loadDriver = [file, fresh, ms] {
        auto d = std::make_unique<SimTmexDriver>(file, fresh, [ms] { return ms->load() / 1000; });
        return TmexDriverLoad{std::move(d), kResultSuccess, {}};
    };
    o.threadOptions.now = [ms] { return UnixToLocalDateTime(ms->load()); };
    o.threadOptions.sleepMs = [ms](int n) { *ms += n; };
    o.startTimer = false;
    TFormOndrelTmex monitor(std::move(o));
    monitor.WaitThread();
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
