#include "shell/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace ondrel {
namespace {

constexpr const char* kShortMonth[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonth[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kShortDay[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDay[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Day number 1 = 0001-01-01 (proleptic Gregorian); 1899-12-30 is 693594.
constexpr std::int64_t kDateDelta = 693594;

std::int64_t DaysFromCivil(int y, int m, int d)
{
    // Howard Hinnant's days_from_civil, shifted so that 0001-01-01 is day 1.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 719163;
}

void CivilFromDays(std::int64_t n, int& y, int& m, int& d)
{
    std::int64_t z = n - 719163 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// value in decimal, zero-padded to width ("%0*ld"); every row of a data
// window formats its times through here.
void AppendNumber(std::string& out, long value, int width)
{
    if (value < 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%0*ld", width, value);
        out += buf;
        return;
    }
    if (value < 100 && width == 2) { // months, days, hours, minutes, seconds
        const char pair[2] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
        out.append(pair, 2);
        return;
    }
    // Digits from the right end of a buffer, zeros before them, one append.
    char buf[48];
    char* const end = buf + sizeof buf;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    const std::size_t n = static_cast<std::size_t>(end - p);
    if (width > static_cast<int>(n))
        out.append(static_cast<std::size_t>(width) - n, '0');
    out.append(p, n);
}

} // namespace

bool IsLeapYear(int y)
{
    return (y % 4 == 0) && (y % 100 != 0 || y % 400 == 0);
}

int DaysInMonth(int y, int m)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12)
        return 0;
    return kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
}

std::optional<TDateTime> TryEncodeDate(int y, int m, int d)
{
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
        return std::nullopt;
    return static_cast<double>(DaysFromCivil(y, m, d) - kDateDelta);
}

std::optional<TDateTime> TryEncodeTime(int h, int n, int s, int ms)
{
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
        return std::nullopt;
    const std::int64_t total = ((static_cast<std::int64_t>(h) * 60 + n) * 60 + s) * 1000 + ms;
    return static_cast<double>(total) / static_cast<double>(kMSecsPerDay);
}

std::optional<TDateTime> TryEncodeDateTime(int y, int mo, int d, int h, int n, int s, int ms)
{
    const auto date = TryEncodeDate(y, mo, d);
    const auto time = TryEncodeTime(h, n, s, ms);
    if (!date || !time)
        return std::nullopt;
    // Before the epoch the fraction counts forward from the day's start too.
    return *date >= 0 ? *date + *time : *date - *time;
}

std::optional<TDateTime> TryEncodeDateTime(const DateTimeFields& f)
{
    return TryEncodeDateTime(f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second, f.MSec);
}

std::optional<DateTimeFields> TryDecodeDateTime(TDateTime t)
{
    if (!std::isfinite(t) || std::fabs(t) > 3.0e6)
        return std::nullopt;
    const auto totalMs = static_cast<std::int64_t>(std::llround(t * static_cast<double>(kMSecsPerDay)));
    const std::int64_t days = totalMs / kMSecsPerDay; // truncates toward zero
    std::int64_t msOfDay = (totalMs < 0 ? -totalMs : totalMs) % kMSecsPerDay;
    const std::int64_t dayNumber = days + kDateDelta;
    if (dayNumber < 1 || dayNumber > 3652059) // 0001-01-01 … 9999-12-31
        return std::nullopt;
    DateTimeFields f;
    CivilFromDays(dayNumber, f.Year, f.Month, f.Day);
    f.MSec = static_cast<int>(msOfDay % 1000);
    msOfDay /= 1000;
    f.Second = static_cast<int>(msOfDay % 60);
    msOfDay /= 60;
    f.Minute = static_cast<int>(msOfDay % 60);
    f.Hour = static_cast<int>(msOfDay / 60);
    f.DayOfWeek = static_cast<int>(dayNumber % 7) + 1; // day 1 was a Monday (2)
    return f;
}

DateTimeFields DecodeDateTime(TDateTime t)
{
    return TryDecodeDateTime(t).value_or(DateTimeFields{});
}

TDateTime TruncToMinute(TDateTime t)
{
    const auto f = TryDecodeDateTime(t);
    if (!f)
        return t;
    return TryEncodeDateTime(f->Year, f->Month, f->Day, f->Hour, f->Minute, 0, 0).value_or(t);
}

TDateTime TruncTimeToMinute(TDateTime t)
{
    const auto f = TryDecodeDateTime(t);
    if (!f)
        return t;
    const auto date = TryEncodeDate(f->Year, f->Month, f->Day);
    const auto time = TryEncodeTime(f->Hour, f->Minute, 0, 0);
    if (!date || !time)
        return t;
    return *date >= 0 ? *date + *time : *date - *time;
}

TDateTime RoundToMinute(TDateTime t)
{
    const auto f = TryDecodeDateTime(t);
    if (!f)
        return t;
    const auto truncated = TryEncodeDateTime(f->Year, f->Month, f->Day, f->Hour, f->Minute, 0, 0);
    if (!truncated)
        return t;
    if (f->Second < 30)
        return *truncated;
    // Carry on the calendar fields rather than adding a minute's fraction:
    // before 1899-12-30 the fraction counts the other way, and past
    // 9999-12-31 23:59 there is no next minute (t is then returned as is).
    int minuteOfDay = f->Hour * 60 + f->Minute + 1;
    auto date = TryEncodeDate(f->Year, f->Month, f->Day);
    if (!date)
        return t;
    if (minuteOfDay == 24 * 60) {
        minuteOfDay = 0;
        *date += 1.0;
    }
    const auto day = TryDecodeDateTime(*date);
    if (!day)
        return t;
    return TryEncodeDateTime(day->Year, day->Month, day->Day, minuteOfDay / 60, minuteOfDay % 60, 0, 0).value_or(t);
}

std::string FormatDateTime(std::string_view pattern, TDateTime t)
{
    const auto decoded = TryDecodeDateTime(t);
    if (!decoded)
        return {};
    const DateTimeFields& f = *decoded;

    std::string out;
    if (pattern.size() > 15) // past the string's own room: "yyyy/mm/dd hh:nn" in one allocation
        out.reserve(pattern.size() + 4);
    bool afterHour = false; // an m right after an hour is a minute
    std::size_t i = 0;
    const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    const auto runOf = [&](char c) {
        std::size_t n = 0;
        while (i + n < pattern.size() && lower(pattern[i + n]) == c)
            ++n;
        return n;
    };
    while (i < pattern.size()) {
        const char c = lower(pattern[i]);
        switch (c) {
        case '\'':
        case '"': {
            const std::size_t end = pattern.find(pattern[i], i + 1);
            const std::size_t stop = end == std::string_view::npos ? pattern.size() : end;
            out.append(pattern.substr(i + 1, stop - i - 1));
            i = end == std::string_view::npos ? stop : end + 1;
            continue;
        }
        case 'y': {
            const std::size_t n = runOf('y');
            if (n <= 2)
                AppendNumber(out, f.Year % 100, 2);
            else
                AppendNumber(out, f.Year, 4);
            i += n;
            afterHour = false;
            continue;
        }
        case 'm': {
            const std::size_t n = runOf('m');
            if (afterHour && n <= 2) {
                AppendNumber(out, f.Minute, static_cast<int>(n));
            } else if (n == 1 || n == 2) {
                AppendNumber(out, f.Month, static_cast<int>(n));
            } else if (n == 3) {
                out += kShortMonth[f.Month - 1];
            } else {
                out += kLongMonth[f.Month - 1];
            }
            i += n;
            afterHour = false;
            continue;
        }
        case 'd': {
            const std::size_t n = runOf('d');
            if (n <= 2)
                AppendNumber(out, f.Day, static_cast<int>(n));
            else if (n == 3)
                out += kShortDay[f.DayOfWeek - 1];
            else
                out += kLongDay[f.DayOfWeek - 1];
            i += n;
            afterHour = false;
            continue;
        }
        case 'h': {
            const std::size_t n = runOf('h');
            AppendNumber(out, f.Hour, n >= 2 ? 2 : 1);
            i += n;
            afterHour = true;
            continue;
        }
        case 'n': {
            const std::size_t n = runOf('n');
            AppendNumber(out, f.Minute, n >= 2 ? 2 : 1);
            i += n;
            afterHour = false;
            continue;
        }
        case 's': {
            const std::size_t n = runOf('s');
            AppendNumber(out, f.Second, n >= 2 ? 2 : 1);
            i += n;
            afterHour = false;
            continue;
        }
        case 'z': {
            const std::size_t n = runOf('z');
            AppendNumber(out, f.MSec, n >= 3 ? 3 : 1);
            i += n;
            afterHour = false;
            continue;
        }
        default:
            // '/' and ':' are the Japanese separators themselves; anything
            // else (blanks, other punctuation, multi-byte text) is copied.
            out.push_back(pattern[i]);
            ++i;
            continue;
        }
    }
    return out;
}

TDateTime UnixToLocalDateTime(std::int64_t unixMSecs)
{
    std::int64_t secs = unixMSecs / 1000;
    std::int64_t ms = unixMSecs % 1000;
    if (ms < 0) {
        ms += 1000;
        --secs;
    }
    const std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return TryEncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                             tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(ms))
        .value_or(0.0);
}

std::int64_t LocalDateTimeToUnix(TDateTime t)
{
    const DateTimeFields f = DecodeDateTime(t);
    std::tm tm{};
    tm.tm_year = f.Year - 1900;
    tm.tm_mon = f.Month - 1;
    tm.tm_mday = f.Day;
    tm.tm_hour = f.Hour;
    tm.tm_min = f.Minute;
    tm.tm_sec = f.Second;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(mktime(&tm)) * 1000 + f.MSec;
}

TDateTime Now()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return UnixToLocalDateTime(ms);
}

int TimeZoneBiasMinutes(std::int64_t unixMSecs)
{
    const std::time_t tt = static_cast<std::time_t>(unixMSecs / 1000);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return static_cast<int>(-tm.tm_gmtoff / 60);
}

double TimeZoneBiasDaysNow()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return TimeZoneBiasMinutes(ms) / kMinutesPerDay;
}

} // namespace ondrel
