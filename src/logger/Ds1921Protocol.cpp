#include "logger/Ds1921Protocol.h"

#include <algorithm>
#include <cmath>

namespace ondrel {

using namespace ds1921;

std::int32_t ReadCounter24(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16;
}

std::uint8_t ToBcd(int value)
{
    return static_cast<std::uint8_t>(((value / 10) % 10) << 4 | (value % 10));
}

int FromBcd(std::uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

TDateTime DecodeLoggerClock(std::uint8_t sec, std::uint8_t min, std::uint8_t hour, std::uint8_t date,
                            std::uint8_t month, std::uint8_t year)
{
    if ((sec | min | hour | date | month | year) == 0)
        return 0;
    int y = FromBcd(year);
    y += y < 70 ? 2000 : 1900;
    const int mo = FromBcd(month & ~kCenturyBit & 0xFF);
    int h;
    if (hour & kHours12)
        h = ((hour & kHoursTen12) ? 10 : 0) + (hour & 0x0F);
    else
        h = ((hour >> 4) & 0x03) * 10 + (hour & 0x0F);
    const auto t = TryEncodeDateTime(y, mo, FromBcd(date), h, FromBcd(min & 0x7F), FromBcd(sec & 0x7F), 0);
    return t ? *t : 0;
}

std::array<std::uint8_t, kClockLength> EncodeLoggerClock(TDateTime t)
{
    const DateTimeFields f = DecodeDateTime(t);
    std::array<std::uint8_t, kClockLength> r{};
    r[kRegSeconds] = ToBcd(f.Second);
    r[kRegMinutes] = ToBcd(f.Minute);
    r[kRegHours] = ToBcd(f.Hour);
    r[kRegDayOfWeek] = static_cast<std::uint8_t>(f.DayOfWeek);
    r[kRegDate] = ToBcd(f.Day);
    r[kRegMonth] = static_cast<std::uint8_t>(ToBcd(f.Month) | (f.Year > 1999 ? kCenturyBit : 0));
    r[kRegYear] = ToBcd(f.Year % 100);
    return r;
}

namespace {

// Seconds, minutes, hours, date, month (bit 7 after 2099), year mod 100, in BCD.
void PutDateFields(std::uint8_t* out, TDateTime t)
{
    const DateTimeFields f = DecodeDateTime(t);
    out[0] = ToBcd(f.Second);
    out[1] = ToBcd(f.Minute);
    out[2] = ToBcd(f.Hour);
    out[3] = ToBcd(f.Day);
    out[4] = static_cast<std::uint8_t>(ToBcd(f.Month) | (f.Year > 2099 ? kCenturyBit : 0));
    out[5] = ToBcd(f.Year % 100);
}

constexpr std::uint8_t kBiasSubtracted = 1;
constexpr std::uint8_t kBiasAdded = 2;

} // namespace

DateRecord MakeDateRecord(TDateTime now, double biasDays)
{
    DateRecord r{};
    PutDateFields(&r[0], now);
    // The bias as a date-time: its date part is always 1899-12-30.
    PutDateFields(&r[6], std::fabs(biasDays));
    r[12] = biasDays > 0 ? kBiasAdded : kBiasSubtracted;
    return r;
}

bool DecodeDateRecord(const std::uint8_t* p, TDateTime& date, double& offset)
{
    if (p[12] != kBiasSubtracted && p[12] != kBiasAdded)
        return false;
    date = DecodeLoggerClock(p[0], p[1], p[2], p[3], p[4], p[5]);
    const TDateTime bias = DecodeLoggerClock(p[6], p[7], p[8], p[9], p[10], p[11]);
    offset = bias - std::floor(bias);
    if (p[12] == kBiasSubtracted)
        offset = -offset;
    return true;
}

std::uint16_t StartDelayMinutes(TDateTime startTime, TDateTime now)
{
    double minutes = std::round((TruncToMinute(startTime) - TruncToMinute(now)) * kMinutesPerDay);
    if (minutes > 1)
        minutes -= 1;
    // A start time already past starts at once; the register holds 16 bits.
    return static_cast<std::uint16_t>(std::clamp(minutes, 0.0, 65535.0));
}

std::uint8_t ControlByte(bool rollOver, bool tempLowSet, bool tempHighSet)
{
    return static_cast<std::uint8_t>((rollOver ? kControlRollOver : 0) | (tempLowSet ? kControlLowAlarm : 0)
                                     | (tempHighSet ? kControlHighAlarm : 0));
}

Ds1921Registers DecodeRegisterPage(const std::uint8_t* p)
{
    Ds1921Registers r;
    const std::uint8_t control = p[kRegControl];
    const std::uint8_t status = p[kRegStatus];
    r.running = (status & kStatusMissionRunning) != 0;
    r.memoryCleared = (status & kStatusMemoryCleared) != 0;
    r.clockHalted = (control & kControlClockHalt) != 0;
    r.rollOver = (control & kControlRollOver) != 0;
    r.lowAlarm = (control & kControlLowAlarm) != 0;
    r.highAlarm = (control & kControlHighAlarm) != 0;
    r.missionCount = ReadCounter24(p + kRegMissionCounter);
    r.deviceCount = ReadCounter24(p + kRegDeviceCounter);
    r.realTime =
        DecodeLoggerClock(p[kRegSeconds], p[kRegMinutes], p[kRegHours], p[kRegDate], p[kRegMonth], p[kRegYear]);
    const std::uint8_t* m = p + kRegMissionTime;
    r.missionTime = DecodeLoggerClock(0, m[0], m[1], m[2], m[3], m[4]);
    r.startDelay = static_cast<std::uint16_t>(p[kRegStartDelay] | p[kRegStartDelay + 1] << 8);
    r.lowThreshold = p[kRegLowThreshold];
    r.highThreshold = p[kRegHighThreshold];
    r.sampleRate = p[kRegSampleRate];
    return r;
}

} // namespace ondrel
