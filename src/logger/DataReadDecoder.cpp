#include "logger/DataReadDecoder.h"

#include "logger/LoggerModels.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ondrel {
namespace {

constexpr std::int64_t kMSecsPerMinute = 60'000;

void LogValue(Log* log, const char* name, const std::string& value)
{
    LogOf(log).LogValue(name, value);
}

void LogValue(Log* log, const char* name, long long value)
{
    LogValue(log, name, std::to_string(value));
}

const LoggerModel* ModelNamed(std::string_view kataBan)
{
    for (const LoggerModel& m : LoggerModels())
        if (m.KataBan == kataBan)
            return &m;
    return nullptr;
}

TDateTime AddMinutes(TDateTime t, long long minutes)
{
    return t + static_cast<double>(minutes) / kMinutesPerDay;
}

} // namespace

std::int32_t MissionCountOfBuffer(std::span<const std::uint8_t> buffer)
{
    if (buffer.size() < ds1921::kRegMissionCounter + 3u)
        return 0;
    return ReadCounter24(buffer.data() + ds1921::kRegMissionCounter);
}

std::int16_t DecodeDataRead(const DataReadMirror& mirror, std::span<const std::uint8_t> buffer,
                            const DataReadContext& context, TOndrelAll& record, Log* log)
{
    if (buffer.size() != kDownloadBufferSize) {
        LogValue(log, "DataRead buffer size", static_cast<long long>(buffer.size()));
        return -1;
    }
    const LoggerModel* model = ModelNamed(mirror.KataBan);
    if (!model) {
        LogValue(log, "DataRead KataBan", mirror.KataBan);
        return -1;
    }

    // Built aside so that a failure never leaves a half-filled record.
    auto dt = std::make_unique<TOndrelAll>();
    std::memset(dt.get(), 0, sizeof(TOndrelAll));
    const TSokuteiJouken& sj = mirror.SokuteiJouken;
    const TDateTime retrieveDate = TruncToMinute(context.pcNow);

    dt->MeasID = sj.MeasID;
    dt->Memo1 = sj.Memo1;
    dt->Memo2 = sj.Memo2;
    StoreString(dt->ROMStr, mirror.ROMStr);
    StoreString(dt->KataBan, mirror.KataBan);
    dt->StartTime = mirror.MissionTime;
    dt->TempHigh = sj.TempHigh;
    dt->TempLow = sj.TempLow;
    dt->Interval = sj.Interval;
    dt->TempHighSet = bool(sj.TempHighSet);
    dt->TempLowSet = bool(sj.TempLowSet);
    dt->RollOver = bool(sj.RollOver);
    dt->RuisekiCnt = mirror.RuisekiCnt;
    dt->MissionCnt = MissionCountOfBuffer(buffer);
    dt->ProgramOffset = mirror.ProgramOffset;
    dt->ProgramDate = mirror.ProgramDate;
    dt->FirstOffset = mirror.FirstOffset;
    dt->FirstDate = mirror.FirstDate;
    dt->LastMaxTemp = mirror.LastMaxTemp;
    dt->LastMinTemp = mirror.LastMinTemp;
    dt->RetrieveOffset = context.timeZoneBiasDays;
    dt->RetrieveDate = retrieveDate;
    StoreString(dt->DataReadAppVer, context.productVersion);
    dt->TimeAdjusted = false;

    const long long missionCnt = dt->MissionCnt;
    const long long interval = dt->Interval;
    const bool rollOver = dt->RollOver;
    const long long skip = rollOver ? std::max<long long>(missionCnt - kLoggerSamples, 0) : 0;
    const long long count = rollOver ? missionCnt : std::min<long long>(missionCnt, kLoggerSamples);
    LogValue(log, "MissionCnt", missionCnt);
    LogValue(log, "skip", skip);
    LogValue(log, "count", count);

    // A running roll-over mission has overwritten its start, and the logger's
    // clock may have drifted from the PC's: when the last sample is a day or
    // more away from now, the times are moved by whole intervals. An interval
    // of 0 cannot come with samples and must not divide.
    TDateTime startDt = mirror.MissionTime;
    if (context.isRunning && rollOver && missionCnt > kLoggerSamples && interval > 0) {
        const TDateTime endDt = AddMinutes(mirror.MissionTime, (missionCnt - 1) * interval);
        // Whole minutes through milliseconds: both times are on the minute,
        // and a difference of 1440 minutes must not read as 1439.999….
        const std::int64_t diffMs = std::llround((retrieveDate - endDt) * kMSecsPerDay);
        const long long diffMin = std::llabs(diffMs) / kMSecsPerMinute;
        LogValue(log, "diffMin", diffMin);
        if (diffMin > 1439) {
            dt->TimeAdjusted = true;
            const long long diffCount = diffMin / interval;
            const long long modCount = diffMin % interval;
            if (diffMs > 0)
                startDt = AddMinutes(mirror.MissionTime, diffCount * interval);
            else
                startDt = AddMinutes(mirror.MissionTime, -(diffCount + (modCount >= 1 ? 1 : 0)) * interval);
        }
    }
    LogOf(log).LogValue("TimeAdjusted", bool(dt->TimeAdjusted));

    const std::span<const std::uint8_t> logBytes = buffer.subspan(kDownloadLogOffset, kLoggerSamples);
    int n = 0;
    for (long long i = skip; i < count; ++i) {
        // From startDt each time, so rounding does not build up over 2048 samples.
        dt->td[n].Time = AddMinutes(startDt, i * interval);
        dt->td[n].Temp = ByteDataToTemp(logBytes[static_cast<std::size_t>(i % kLoggerSamples)], model->TempResolution,
                                        model->TempZero);
        ++n;
    }
    dt->RealMissionCnt = n;
    if (n > 0) {
        dt->ViewStartTime = TruncToMinute(dt->td[0].Time);
        dt->ViewEndTime = TruncToMinute(dt->td[n - 1].Time);
    }
    LogValue(log, "RealMissionCnt", n);

    std::memcpy(&record, dt.get(), sizeof(TOndrelAll));
    return 1;
}

} // namespace ondrel
