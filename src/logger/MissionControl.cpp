#include "logger/MissionControl.h"

#include "logger/OndrelTmexMonitor.h"
#include "shell/Log.h"

#include <cmath>
#include <memory>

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

bool HasUndownloadedSamples(const TFormOndrelTmex& monitor, const ArchiveHooks& archive)
{
    return monitor.MissionCnt() > 0
           && !archive.downloaded(monitor.ROMStr(), monitor.MissionTime(), monitor.RuisekiCnt());
}

ArchiveOutcome ArchiveUndownloaded(TFormOndrelTmex& monitor, const ArchiveHooks& archive, Log* log)
{
    const LogScope scope(log, "FormOndrelTmex.ArchiveUndownloaded");
    ArchiveOutcome out;
    const std::string rom = monitor.ROMStr();
    // A running mission may log a sample while its log is saved: the logger
    // is read again after each save, and saved again while it is still ahead.
    constexpr int kAttempts = 3;
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0 && monitor.GetThermochronInformation(true) != kResultSuccess) {
            out.reason = "サーモクロンを読み取れません。(" + std::to_string(monitor.Return()) + ")";
            break;
        }
        if (monitor.ROMStr() != rom) {
            out.reason = "サーモクロンが交換されました。";
            break;
        }
        if (!HasUndownloadedSamples(monitor, archive))
            return out;
        if (attempt == kAttempts) {
            out.reason = "サーモクロンが記録を続けています。";
            break;
        }
        LogOf(log).LogWrite("MissionCnt=" + std::to_string(monitor.MissionCnt()));
        auto record = std::make_unique<TOndrelAll>();
        const TmexResult r = DataRead(monitor, *record, monitor.Running(), archive.productVersion, archive.clock, log);
        if (r != kResultSuccess) {
            out.reason = std::string(kDownloadFailedText) + "(" + std::to_string(r) + ")";
            break;
        }
        const WrittenFile saved = archive.save(*record);
        if (!saved.ok) {
            out.reason = (saved.message.empty() ? std::string("ファイルの書き込みに失敗しました。") : saved.message)
                         + (saved.reason.empty() ? "" : " (" + saved.reason + ")");
            break;
        }
        LogOf(log).LogWriteAlways("Archived=" + saved.path);
        out.files.push_back(saved.path);
        if (record->FirstDate > 0)
            WriteLastMaxMin(monitor, *record, log);
    }
    out.ok = false;
    LogOf(log).LogWriteAlways("Archive failed: " + out.reason);
    return out;
}

MeasureLogger MeasureLoggerOf(const TFormOndrelTmex& m)
{
    return MeasureLoggerOf(m, m.ROMStr());
}

MeasureLogger MeasureLoggerOf(const TFormOndrelTmex& m, const std::string& panelID)
{
    MeasureLogger logger;
    logger.panelID = panelID;
    logger.romStr = m.ROMStr();
    logger.ruisekiCnt = m.RuisekiCnt();
    logger.lastMaxTemp = m.LastMaxTemp();
    logger.lastMinTemp = m.LastMinTemp();
    logger.tempZero = m.TempZero();
    logger.lastMaxB = m.LastMaxTempB();
    logger.lastMinB = m.LastMinTempB();
    return logger;
}

std::string StartOutcome::FailureText() const
{
    if (result == kResultArchiveFailed)
        return std::string(kArchiveFailedText) + "\r" + archiveProblem;
    return kStartFailedText;
}

StartOutcome StartMissionWithHistory(TFormOndrelTmex& monitor, const TSokuteiJouken& conditions,
                                     const SettingsHistoryAppend& appendHistory, Log* log, const ArchiveHooks& archive)
{
    StartOutcome out;
    const std::string rom = monitor.ROMStr();
    if (archive.Present()) {
        // The start clears the logger: nothing is cleared that was not saved.
        const ArchiveOutcome saved = ArchiveUndownloaded(monitor, archive, log);
        if (!saved.files.empty())
            out.archived = saved.files.back();
        if (!saved.ok) {
            out.result = kResultArchiveFailed;
            out.archiveProblem = saved.reason;
            return out;
        }
    }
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
