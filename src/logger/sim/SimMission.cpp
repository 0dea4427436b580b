#include "logger/sim/SimMission.h"

#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "logger/sim/SimStateFile.h"

namespace ondrel {

std::unique_ptr<TFormOndrelTmex> HandClockMonitor(const SimState& state, const std::string& file, const HandClock& ms,
                                                  HandClockMonitorExtras extras)
{
    return HandClockMonitor(std::vector<SimLoggerFile>{{file, state}}, ms, std::move(extras));
}

std::unique_ptr<TFormOndrelTmex> HandClockMonitor(const std::vector<SimLoggerFile>& loggers, const HandClock& ms,
                                                  HandClockMonitorExtras extras)
{
    SimTmexDriver** driver = extras.driver;
    return HandClockMonitor(
        [loggers, ms, driver] {
            auto d = std::make_unique<SimTmexDriver>(loggers, [ms] { return ms->load() / 1000; });
            if (driver)
                *driver = d.get();
            return TmexDriverLoad{std::move(d), kResultSuccess, {}};
        },
        ms, std::move(extras));
}

std::unique_ptr<TFormOndrelTmex> HandClockMonitor(std::function<TmexDriverLoad()> loadDriver, const HandClock& ms,
                                                  HandClockMonitorExtras extras)
{
    OndrelTmexOptions o;
    o.byteTrace = std::move(extras.trace);
    o.loadDriver = std::move(loadDriver);
    o.threadOptions.now = [ms] { return UnixToLocalDateTime(ms->load()); };
    o.threadOptions.sleepMs = [ms](int n) { *ms += n; };
    o.startTimer = false;
    auto monitor = std::make_unique<TFormOndrelTmex>(std::move(o), extras.settings, extras.log);
    monitor->WaitThread(); // the first poll, started at creation
    return monitor;
}

bool WriteSimMissionState(const std::string& file, const SimMission& mission, std::int64_t startUnix)
{
    const HandClock ms = std::make_shared<std::atomic<std::int64_t>>(startUnix * 1000);
    const std::unique_ptr<TFormOndrelTmex> m =
        HandClockMonitor(NewSimState(mission.model, mission.serial, startUnix), file, ms);
    TFormOndrelTmex& monitor = *m;
    if (monitor.GetThermochronInformation(true) != kResultSuccess)
        return false;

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
    monitor.FormClose(); // the driver saves the logger as it is now
    SimState saved;
    return started && (file.empty() || LoadSimState(file, saved).ok);
}

} // namespace ondrel
