#include "logger/DownloadSession.h"

#include "logger/DataReadDecoder.h"
#include "logger/OndrelTmexMonitor.h"
#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/OndrelCommon.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace ondrel {

StopDecision DecideStop(bool present, bool running, std::int32_t missionCnt, bool rollOver, int memoryCnt)
{
    StopDecision d;
    if (!present || !running)
        return d;
    d.running = true;
    if (missionCnt < 1 || rollOver || missionCnt < memoryCnt)
        d.ask = true;
    else
        d.stop = true;
    return d;
}

StopOutcome StopMissionWithRetries(const std::function<TmexResult()>& stopMission, const std::function<void()>& pause,
                                   Log* log)
{
    for (int attempt = 1; attempt <= kStopAttempts; ++attempt) {
        try {
            const TmexResult r = stopMission();
            if (r == kResultSuccess)
                return StopOutcome::Stopped;
            if (r == kResultStopAbandoned)
                return StopOutcome::Abandoned;
            LogOf(log).LogWrite("StopMission=" + std::to_string(r));
        } catch (const std::exception& e) {
            LogOf(log).LogWriteAlways(std::string("error:") + e.what());
        }
        if (attempt < kStopAttempts && pause)
            pause();
    }
    return StopOutcome::Failed;
}

std::uint8_t TempToByte(double t, double tempResolution, double tempZero)
{
    const double steps = RoundDigits((t - tempZero) / tempResolution, 1);
    return static_cast<std::uint8_t>(std::clamp(steps, 0.0, 255.0));
}

LastMaxMinUpdate ComputeLastMaxMin(const TOndrelAll& record, double tempResolution, double tempZero)
{
    LastMaxMinUpdate u;
    if (tempResolution == 0)
        return u;
    u.known = true;
    double max = -99999, min = 99999;
    const int n = std::clamp<int>(record.RealMissionCnt, 0, kLoggerSamples);
    for (int i = 0; i < n; ++i) {
        max = std::max(max, double(record.td[i].Temp));
        min = std::min(min, double(record.td[i].Temp));
    }
    const double lastMax = record.LastMaxTemp;
    const double lastMin = record.LastMinTemp;
    if (lastMax == tempZero && lastMin == tempZero) {
        // Nothing stored yet: this mission's extremes are the first values.
        u.maxB = TempToByte(max, tempResolution, tempZero);
        u.minB = TempToByte(min, tempResolution, tempZero);
        u.changed = true;
    } else {
        if (max <= lastMax) {
            u.maxB = TempToByte(lastMax, tempResolution, tempZero);
        } else {
            u.maxB = TempToByte(max, tempResolution, tempZero);
            u.changed = true;
        }
        if (lastMin <= min) {
            u.minB = TempToByte(lastMin, tempResolution, tempZero);
        } else {
            u.minB = TempToByte(min, tempResolution, tempZero);
            u.changed = true;
        }
    }
    u.maxTemp = ByteDataToTemp(u.maxB, tempResolution, tempZero);
    u.minTemp = ByteDataToTemp(u.minB, tempResolution, tempZero);
    return u;
}

TmexResult DataRead(TFormOndrelTmex& monitor, TOndrelAll& record, bool isRunning, const std::string& productVersion,
                    const DownloadClock& clock, Log* log)
{
    const LogScope scope(log, "FormOndrelTmex.DataRead");
    const TmexResult r = monitor.DownloadLog();
    const TDateTime now = clock.now ? clock.now() : Now();
    LogOf(log).LogWrite("Return=" + std::to_string(r));
    if (r != kResultSuccess)
        return r;
    // The download's information read has refreshed the mirror.
    DataReadMirror mirror;
    mirror.ROMStr = monitor.ROMStr();
    mirror.KataBan = monitor.KataBan();
    mirror.MissionTime = monitor.MissionTime();
    mirror.SokuteiJouken = monitor.SokuteiJouken();
    mirror.RuisekiCnt = monitor.RuisekiCnt();
    mirror.ProgramDate = monitor.ProgramDate();
    mirror.ProgramOffset = monitor.ProgramOffset();
    mirror.FirstDate = monitor.FirstDate();
    mirror.FirstOffset = monitor.FirstOffset();
    mirror.LastMaxTemp = monitor.LastMaxTemp();
    mirror.LastMinTemp = monitor.LastMinTemp();

    DataReadContext context;
    context.pcNow = now;
    context.timeZoneBiasDays = clock.timeZoneBias ? clock.timeZoneBias() : TimeZoneBiasDaysNow();
    context.productVersion = productVersion;
    context.isRunning = isRunning;
    const TmexInfoBuffer& buffer = monitor.DownloadBuffer();
    return DecodeDataRead(mirror, buffer, context, record, log);
}

bool WriteLastMaxMin(TFormOndrelTmex& monitor, TOndrelAll& record, Log* log)
{
    const LogScope scope(log, "MainForm.WriteLastMaxMin");
    const LastMaxMinUpdate u = ComputeLastMaxMin(record, monitor.TempResolution(), monitor.TempZero());
    bool written = false;
    if (u.known) {
        record.LastMaxTemp = u.maxTemp;
        record.LastMinTemp = u.minTemp;
        if (u.changed) {
            TLastMaxMin values{};
            values.MaxTempB = u.maxB;
            values.MinTempB = u.minB;
            const TmexResult r = monitor.WriteMaxMin(values);
            written = r == kResultSuccess;
            if (!written)
                LogOf(log).LogWriteAlways("WriteMaxMin error=" + std::to_string(r));
        }
    }
    return written;
}

DownloadSession::DownloadSession(TFormOndrelTmex& monitor, DownloadHistoryAppend appendHistory,
                                 DownloadSessionOptions options)
    : monitor_(monitor), appendHistory_(std::move(appendHistory)), options_(std::move(options))
{}

DownloadOutcome DownloadSession::Run(TOndrelAll& record, DownloadHandler& handler)
{
    Log* log = options_.log;
    DownloadOutcome out;
    std::memset(&record, 0, sizeof(TOndrelAll));

    const StopDecision d = DecideStop(!monitor_.ROMStr().empty(), monitor_.Running(), monitor_.MissionCnt(),
                                      monitor_.SokuteiJouken().RollOver, monitor_.MemoryCnt());
    bool stop = d.stop;
    if (d.ask) {
        out.stopAsked = true;
        stop = handler.AskStop();
    }
    LogOf(log).LogValue("Running", d.running);
    LogOf(log).LogValue("Stop", stop);
    if (stop)
        out.stopped = handler.StopProc();

    handler.ProgressBarDisp(kDownloadProgressText);
    out.result = DataRead(monitor_, record, d.running, options_.productVersion, options_.clock, log);
    if (out.result != kResultSuccess) {
        handler.ShowFailure(kDownloadFailedText);
        return out;
    }
    out.history = appendHistory_(record);
    handler.ProgressBarOff(kProgressMinMillis);
    if (!out.history.ok) {
        // The program ends; the logger is left as it is and the record goes
        // back so that it can still be saved on the way out.
        handler.HistoryFailed(out.history);
        return out;
    }
    if (record.FirstDate > 0)
        out.lastMaxMinWritten = WriteLastMaxMin(monitor_, record, log);
    return out;
}

} // namespace ondrel
