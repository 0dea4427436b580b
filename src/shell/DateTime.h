#pragma once
// TDateTime: days since 1899-12-30 00:00 with the time of day as the fraction.
// This module is the only place that turns such values into calendar fields
// and back, and the only formatter for date patterns. Local time and the
// time-zone bias come from the C library (tests pin TZ).

#include "shell/OndrelConst.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace ondrel {

inline constexpr double kMinutesPerDay = 1440.0;
inline constexpr double kOneMinute = 1.0 / 1440.0;
inline constexpr std::int64_t kMSecsPerDay = 86'400'000;

struct DateTimeFields {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int MSec = 0;
    int DayOfWeek = 7; // 1 = Sunday … 7 = Saturday
};

// Calendar fields of t. The value is first rounded to the nearest millisecond,
// so a value a hair below 10:00 decodes as 10:00:00.000. Negative values keep
// their time of day as the absolute fraction (-1.25 is 1899-12-29 06:00).
// Values outside years 1..9999 decode to nullopt.
std::optional<DateTimeFields> TryDecodeDateTime(TDateTime t);
// As above; out-of-range values decode as 1899-12-30 00:00.
DateTimeFields DecodeDateTime(TDateTime t);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Encoding fails (nullopt) on fields out of range.
std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec);
std::optional<TDateTime> TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
std::optional<TDateTime> TryEncodeDateTime(const DateTimeFields& f);

// Minute arithmetic, all through the decoder above.
// t with seconds and milliseconds set to 0.
TDateTime TruncToMinute(TDateTime t);
// Whole days of t plus its hours and minutes; t unchanged if encoding fails.
TDateTime TruncTimeToMinute(TDateTime t);
// Truncated to the minute, plus one minute when the seconds are 30 or more
// (carrying into hour and day); t unchanged if encoding fails.
TDateTime RoundToMinute(TDateTime t);

// Formats with the date patterns used throughout the program:
//   yyyy yy   year          m mm     month (minute when it follows an hour)
//   mmm mmmm  month name    d dd     day        ddd dddd  weekday name
//   h hh      hour          n nn     minute     s ss      second
//   z zzz     millisecond   'x' "x"  literal    / :       date and time separator
// Letters are case-insensitive ("MM" is the month, "HH" the hour). Month
// abbreviations are English ("Jan" … "Dec") regardless of the locale.
// A value that cannot be decoded gives an empty text.
std::string FormatDateTime(std::string_view pattern, TDateTime t);

// Local wall-clock time and Unix time.
TDateTime Now();
TDateTime UnixToLocalDateTime(std::int64_t unixMSecs);
// Local TDateTime to Unix milliseconds (mktime semantics for the DST gap).
std::int64_t LocalDateTimeToUnix(TDateTime t);

// Time-zone bias as the platform gives it: UTC minus local time, in minutes,
// at the given instant.
int TimeZoneBiasMinutes(std::int64_t unixMSecs);
// The same divided by 1440 (the unit of the records' *Offset fields), now.
double TimeZoneBiasDaysNow();

} // namespace ondrel
