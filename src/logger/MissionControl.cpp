#include "logger/MissionControl.h"

#include "logger/OndrelTmexMonitor.h"
#include "shell/Log.h"

#include <cmath>

namespace ondrel {

bool PassWordCheck(const TFormOndrelTmex& monitor, const std::string& passWord, const PassWordPrompt& prompt)
{
    if (passWord.empty() || !monitor.Running())
        return true;
    const std::string rom = monitor.ROMStr();
    const bool given = prompt && prompt(rom, passWord);
    // A logger swapped while the prompt was open is not the one the password was for.
    if (monitor.ROMStr() != rom)
        return false;
    return given;
}

bool HaltClockWithRetries(const std::function<TmexResult()>& haltTime, const std::function<void()>& pause, Log* log)
{
    TmexResult last = kResultNoDevice;
    for (int attempt = 1; attempt <= kStopAttempts; ++attempt) {
        try {
            last = haltTime();
            if (last == kResultSuccess)
                return true;
        } catch (const std::exception& e) {
            LogOf(log).LogWriteAlways(std::string("error:") + e.what());
        }
        if (attempt < kStopAttempts && pause)
            pause();
    }
    LogOf(log).LogWriteAlways("error=" + std::to_string(last));
    return false;
}

std::int64_t ClockDifferenceSeconds(TDateTime pcNow, TDateTime loggerTime)
{
    return std::llround((pcNow - loggerTime) * 86400.0);
}

MeasureLogger MeasureLoggerOf(const TFormOndrelTmex& monitor, const std::string& panelID)
{
    MeasureLogger logger;
    logger.panelID = panelID;
    logger.romStr = monitor.ROMStr();
    logger.ruisekiCnt = monitor.RuisekiCnt();
    logger.lastMaxTemp = monitor.LastMaxTemp();
    logger.lastMinTemp = monitor.LastMinTemp();
    logger.tempZero = monitor.TempZero();
    logger.lastMaxB = monitor.LastMaxTempB();
    logger.lastMinB = monitor.LastMinTempB();
    return logger;
}

StartOutcome StartMissionWithHistory(
    TFormOndrelTmex& monitor, const TSokuteiJouken& conditions,
    const std::function<IoResult(const std::string& romStr, const TSokuteiJouken&)>& appendHistory, Log* log)
{
    StartOutcome out;
    const std::string rom = monitor.ROMStr();
    out.result = monitor.StartMission(conditions);
    if (!out.Started()) {
        LogOf(log).LogWriteAlways("StartMission failed: " + std::to_string(out.result));
        return out;
    }
    if (appendHistory)
        out.history = appendHistory(rom, conditions);
    if (!out.history.ok)
        LogOf(log).LogWriteAlways("Settings history: " + out.history.reason);
    return out;
}

} // namespace ondrel
