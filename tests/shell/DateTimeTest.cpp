/*
 * Exercises the date-time layer, whose values are day serials with the time of day as a fraction.
 * Encoding validates each field and returns nullopt when one is out of range. Decoding rounds to
 * the millisecond and refuses years outside 1..9999. The formatter, minute rounding and local-time
 * conversions are checked on top of these two.
 */
#include "shell/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ondrel;

namespace {

// On an out-of-range field this marks the current test failed without stopping it, then yields
// serial 0 so the caller can go on.
TDateTime At(int y, int mo, int d, int h = 0, int n = 0, int s = 0, int ms = 0)
{
    const auto t = TryEncodeDateTime(y, mo, d, h, n, s, ms);
    EXPECT_TRUE(t.has_value()) << y << "-" << mo << "-" << d << " " << h << ":" << n << ":" << s;
    return t.value_or(0.0);
}

constexpr double kOneMSec = 1.0 / kMSecsPerDay;

} // namespace

TEST(DateTime, EncodeDecodeRoundTrip)
{
    struct Case {
        DateTimeFields f;
        double serial;
    };
    // NaN marks cases whose serial isn't pinned, since a millisecond fraction has no exact double;
    // for these only the round trip back to fields is checked.
    const double kUnchecked = std::nan("");
    // Fields: year, month, day, hour, minute, second, msec, day of week (1 = Sunday).
    const std::vector<Case> cases = {
        {{1899, 12, 30, 0, 0, 0, 0, 7}, 0.0},
        {{1899, 12, 29, 6, 0, 0, 0, 6}, -1.25},
        {{1900, 3, 1, 0, 0, 0, 0, 5}, 61.0},
        {{2000, 2, 29, 12, 0, 0, 0, 3}, 36585.5},
        {{2024, 1, 31, 18, 0, 0, 0, 4}, 45322.75},
        {{2100, 2, 28, 0, 0, 0, 0, 1}, 73109.0},
        {{2100, 3, 1, 0, 0, 0, 0, 2}, 73110.0},
        {{9999, 12, 31, 0, 0, 0, 0, 6}, 2958465.0},
        {{1, 1, 1, 0, 0, 0, 0, 2}, -693593.0},
        {{2024, 3, 5, 7, 8, 9, 45, 3}, kUnchecked},
        {{9999, 12, 31, 23, 59, 59, 999, 6}, kUnchecked},
    };
    for (const auto& c : cases) {
        const auto& f = c.f;
        SCOPED_TRACE(testing::Message() << f.Year << "-" << f.Month << "-" << f.Day << " " << f.Hour << ":" << f.Minute
                                        << ":" << f.Second);
        const auto t = TryEncodeDateTime(f);
        ASSERT_TRUE(t.has_value());
        if (!std::isnan(c.serial)) {
            EXPECT_EQ(*t, c.serial);
        }
        const auto back = TryDecodeDateTime(*t);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->Year, f.Year);
        EXPECT_EQ(back->Month, f.Month);
        EXPECT_EQ(back->Day, f.Day);
        EXPECT_EQ(back->Hour, f.Hour);
        EXPECT_EQ(back->Minute, f.Minute);
        EXPECT_EQ(back->Second, f.Second);
        EXPECT_EQ(back->MSec, f.MSec);
        EXPECT_EQ(back->DayOfWeek, f.DayOfWeek);
    }
}

TEST(DateTime, CalendarRules)
{
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    // A month outside 1..12 gives 0 days rather than an error.
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2024, 4), 30);
    EXPECT_EQ(DaysInMonth(2024, 13), 0);
}

TEST(DateTime, EncodingRejectsFieldsOutOfRange)
{
    EXPECT_FALSE(TryEncodeDate(2100, 2, 29));
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29));
    EXPECT_FALSE(TryEncodeDate(2024, 4, 31));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1));
    EXPECT_FALSE(TryEncodeDate(2024, 0, 1));
    // Years run from 1 to 9999, matching the range that decoding accepts below.
    EXPECT_FALSE(TryEncodeDate(0, 12, 31));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0));
    EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000));
    EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0));
    EXPECT_FALSE(TryEncodeDateTime(2024, 2, 30, 0, 0, 0, 0));
}

TEST(DateTime, DecodingRejectsValuesOutsideYears1To9999)
{
    EXPECT_FALSE(TryDecodeDateTime(2958466.0)); // 10000-01-01
    EXPECT_FALSE(TryDecodeDateTime(-693594.0)); // 0000-12-31
    EXPECT_FALSE(TryDecodeDateTime(std::nan("")));
    EXPECT_FALSE(TryDecodeDateTime(1e300));
    // The non-optional DecodeDateTime falls back to the fields of serial 0 when the value is out
    // of range, and FormatDateTime gives empty text for it.
    const DateTimeFields fallback = DecodeDateTime(1e7);
    EXPECT_EQ(fallback.Year, 1899);
    EXPECT_EQ(fallback.Month, 12);
    EXPECT_EQ(fallback.Day, 30);
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd", 1e7), "");
}

// Stored times carry floating-point error; decoding rounds to the nearest
// millisecond, carrying into the second, minute, hour and day.
TEST(DateTime, DecodeRoundsToTheMillisecond)
{
    const TDateTime ten = At(2024, 1, 31, 10, 0, 0, 0);
    const auto below = DecodeDateTime(ten - 1e-10);
    EXPECT_EQ(below.Hour, 10);
    EXPECT_EQ(below.Minute, 0);
    EXPECT_EQ(below.Second, 0);
    EXPECT_EQ(below.MSec, 0);

    // 0.4 ms short of midnight rounds up to that midnight, while 0.6 ms short rounds to the
    // millisecond before, which is 23:59:59.999 of the previous day.
    const auto midnight = DecodeDateTime(At(2024, 2, 29) - 0.4 * kOneMSec);
    EXPECT_EQ(midnight.Month, 2);
    EXPECT_EQ(midnight.Day, 29);
    EXPECT_EQ(midnight.Hour, 0);

    const auto lastMs = DecodeDateTime(At(2024, 2, 29) - 0.6 * kOneMSec);
    EXPECT_EQ(lastMs.Day, 28);
    EXPECT_EQ(lastMs.Hour, 23);
    EXPECT_EQ(lastMs.Second, 59);
    EXPECT_EQ(lastMs.MSec, 999);

    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", ten - 1e-10), "2024/01/31 10:00:00.000");
}

TEST(DateTime, NegativeValuesCountTheTimeForward)
{
    const auto f = DecodeDateTime(-1.25);
    EXPECT_EQ(f.Year, 1899);
    EXPECT_EQ(f.Month, 12);
    EXPECT_EQ(f.Day, 29);
    EXPECT_EQ(f.Hour, 6);
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", -1.25), "1899/12/29 06:00");
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", -0.5), "1899/12/30 12:00");
    // Below zero the integer part picks the day and the fraction still counts forward from its
    // midnight, so 18:00 of day -1 is -1.75, and -0.5 is noon of day 0.
    EXPECT_EQ(At(1899, 12, 29, 18, 0, 0, 0), -1.75);
}

TEST(DateTime, FormatPatterns)
{
    const TDateTime t = At(2024, 3, 5, 7, 8, 9, 45);
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // m is the month unless it follows an hour, n gives the minute, mmm and dddd give names, and
    // text in quotes is copied literally.
    const std::vector<Case> cases = {
        {"yyyy/mm/dd hh:nn:ss", "2024/03/05 07:08:09"},
        {"yyyy/MM/dd", "2024/03/05"},
        {"MM/dd/yyyy", "03/05/2024"},
        {"dd/MM/yyyy", "05/03/2024"},
        {"dd mmm yyyy hh:nn", "05 Mar 2024 07:08"},
        {"yyyymmddhhnnss", "20240305070809"},
        {"yyyy'年'MM'月'dd'日'", "2024年03月05日"},
        {"HH:mm", "07:08"}, // m after an hour is the minute
        {"HH", "07"},
        {"mm", "03"},
        {"  hh:nn", "  07:08"},
        {"hhnn", "0708"},
        {"yy/m/d h:n:s.zzz", "24/3/5 7:8:9.045"},
        {"dddd ddd mmmm", "Tuesday Tue March"},
        {"\"at\" hh:nn", "at 07:08"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.pattern, t), c.expected) << c.pattern;

    // A duration of one day, two hours and three minutes shows its clock part.
    EXPECT_EQ(FormatDateTime("hh:nn", 1 + 2.0 / 24 + 3.0 / 1440), "02:03");
}

TEST(DateTime, MinuteArithmetic)
{
    const TDateTime t = At(2024, 1, 31, 10, 20, 45, 500);
    // RoundToMinute carries 30 seconds upward through the hour, the day and the year, as the
    // following cases show.
    EXPECT_EQ(TruncToMinute(t), At(2024, 1, 31, 10, 20));
    EXPECT_EQ(TruncTimeToMinute(t), At(2024, 1, 31, 10, 20));
    EXPECT_EQ(RoundToMinute(t), At(2024, 1, 31, 10, 21));
    EXPECT_EQ(RoundToMinute(At(2024, 1, 31, 10, 20, 29, 999)), At(2024, 1, 31, 10, 20));
    EXPECT_EQ(RoundToMinute(At(2024, 1, 31, 10, 59, 30)), At(2024, 1, 31, 11, 0));
    EXPECT_EQ(RoundToMinute(At(2024, 1, 31, 23, 59, 30)), At(2024, 2, 1, 0, 0));
    EXPECT_EQ(RoundToMinute(At(2023, 12, 31, 23, 59, 59)), At(2024, 1, 1, 0, 0));
    // A hair below a whole minute is that minute once decoded.
    EXPECT_EQ(TruncToMinute(At(2024, 1, 31, 10, 21) - 1e-10), At(2024, 1, 31, 10, 21));
}

// Before 1899-12-30 the fraction runs the other way; the minute carry must
// still go forward in time.
TEST(DateTime, RoundToMinuteBeforeTheEpoch)
{
    // The 30 seconds still push forward to 06:01, and 23:59:30 rolls into the day of serial 0.
    EXPECT_EQ(RoundToMinute(At(1899, 12, 29, 6, 0, 30)), At(1899, 12, 29, 6, 1));
    EXPECT_EQ(RoundToMinute(At(1899, 12, 29, 23, 59, 30)), At(1899, 12, 30, 0, 0));
    EXPECT_EQ(TruncToMinute(At(1899, 12, 29, 6, 0, 30)), At(1899, 12, 29, 6, 0));
}

// There is no minute after 9999-12-31 23:59: the value comes back unchanged.
TEST(DateTime, RoundToMinuteAtTheEndOfTheCalendar)
{
    const TDateTime last = At(9999, 12, 31, 23, 59, 30);
    EXPECT_EQ(RoundToMinute(last), last);
    // A value that can't be decoded, such as 1e7, passes through both functions unchanged.
    EXPECT_EQ(RoundToMinute(1e7), 1e7);
    EXPECT_EQ(TruncToMinute(1e7), 1e7);
}

// Tests run with TZ=Asia/Tokyo (UTC+9, no daylight saving).
TEST(DateTime, LocalTimeAndBias)
{
    // The bias is the minutes added to local time to reach UTC, so UTC+9 gives -540, checked here
    // at two instants.
    EXPECT_EQ(TimeZoneBiasMinutes(0), -540);
    EXPECT_EQ(TimeZoneBiasMinutes(1'706'713'199'000), -540);
    EXPECT_DOUBLE_EQ(TimeZoneBiasDaysNow(), -540.0 / 1440.0);

    EXPECT_EQ(UnixToLocalDateTime(0), At(1970, 1, 1, 9, 0));
    const std::int64_t ms = 1'706'713'199'123; // 2024-01-31 14:59:59.123 UTC
    const TDateTime local = UnixToLocalDateTime(ms);
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", local), "2024/01/31 23:59:59.123");
    EXPECT_EQ(LocalDateTimeToUnix(local), ms);
    // One millisecond before the Unix epoch lands on the previous local millisecond, so negative
    // inputs floor rather than truncate toward zero.
    EXPECT_EQ(UnixToLocalDateTime(-1), At(1970, 1, 1, 8, 59, 59, 999));

    const TDateTime now = Now();
    // Only loose bounds are checked, since the wall clock isn't under the test's control.
    EXPECT_GT(now, At(2024, 1, 1));
    EXPECT_LT(now, At(2200, 1, 1));
}
