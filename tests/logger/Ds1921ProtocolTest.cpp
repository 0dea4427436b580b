// The host's DS1921 codecs: start delay, date records, clock fields, the
// register page.
#include "logger/Ds1921Protocol.h"

#include <gtest/gtest.h>

namespace ondrel {
namespace {

TEST(LoggerRecords, StartDelayMinutes)
{
    const TDateTime now = *TryEncodeDateTime(2024, 3, 1, 9, 0, 45, 0);
    struct Case {
        TDateTime start;
        int delay;
    };
    for (const Case c :
         {Case{now, 0}, Case{now + kOneMinute, 1}, Case{now + 2 * kOneMinute, 1},
          Case{now + 10 * kOneMinute + 10.0 / 86400, 9}, Case{now - 5 * kOneMinute, 0}, Case{now + 100.0, 65535}})
        EXPECT_EQ(StartDelayMinutes(c.start, now), c.delay) << FormatDateTime("yyyy/mm/dd hh:nn:ss", c.start);
}

TEST(LoggerRecords, DateRecordFieldsAndCenturyBit)
{
    const TDateTime t = *TryEncodeDateTime(2069, 12, 31, 23, 59, 58, 0);
    const auto r = MakeDateRecord(t, 5.5 / 24);
    EXPECT_EQ(
        r, (std::array<std::uint8_t, 13>{0x58, 0x59, 0x23, 0x31, 0x12, 0x69, 0x00, 0x30, 0x05, 0x30, 0x12, 0x99, 2}));
    // The clock decoding reads the same fields back.
    EXPECT_NEAR(DecodeLoggerClock(r[0], r[1], r[2], r[3], r[4], r[5]), t, 1e-9);
    // The month's bit 7 marks years after 2099 only.
    EXPECT_EQ(MakeDateRecord(*TryEncodeDateTime(2099, 12, 31, 0, 0, 0, 0), 0)[4], 0x12);
    EXPECT_EQ(MakeDateRecord(*TryEncodeDateTime(2100, 1, 1, 0, 0, 0, 0), 0)[4], 0x81);
}

TEST(LoggerRecords, ClockDecoding)
{
    struct Case {
        std::uint8_t s, n, h, d, m, y;
        const char* expected;
    };
    for (const Case c : {Case{0x30, 0x15, 0x23, 0x29, 0x02, 0x24, "2024/02/29 23:15:30"},
                         Case{0x00, 0x00, 0x52, 0x01, 0x81, 0x69, "2069/01/01 12:00:00"}, // 12-hour mode, 12
                         Case{0x00, 0x00, 0x69, 0x01, 0x01, 0x70, "1970/01/01 09:00:00"}, // PM bit not used
                         Case{0x00, 0x00, 0x00, 0x30, 0x02, 0x24, ""},                    // 30 February
                         Case{0, 0, 0, 0, 0, 0, ""}}) {
        const TDateTime t = DecodeLoggerClock(c.s, c.n, c.h, c.d, c.m, c.y);
        EXPECT_EQ(t == 0 ? std::string() : FormatDateTime("yyyy/mm/dd hh:nn:ss", t), c.expected);
    }
}

TEST(LoggerRecords, RegisterPageAndItsEncoders)
{
    std::array<std::uint8_t, 32> p{};
    const auto clock = EncodeLoggerClock(*TryEncodeDateTime(2024, 3, 1, 9, 5, 7, 0));
    std::copy(clock.begin(), clock.end(), p.begin());
    EXPECT_EQ(clock[ds1921::kRegMonth], 0x83); // the century bit from 2000 on
    p[ds1921::kRegControl] = ControlByte(true, false, true) | ds1921::kControlClockHalt;
    p[ds1921::kRegStatus] = ds1921::kStatusMissionRunning;
    p[ds1921::kRegMissionCounter] = 0x01;
    p[ds1921::kRegMissionCounter + 2] = 0x02; // 0x020001
    p[ds1921::kRegDeviceCounter + 1] = 0x10;  // 0x001000
    p[ds1921::kRegStartDelay] = 0x34;
    p[ds1921::kRegStartDelay + 1] = 0x12;
    p[ds1921::kRegSampleRate] = 10;
    const Ds1921Registers r = DecodeRegisterPage(p.data());
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss", r.realTime), "2024/03/01 09:05:07");
    EXPECT_TRUE(r.running);
    EXPECT_FALSE(r.memoryCleared);
    EXPECT_TRUE(r.clockHalted);
    EXPECT_TRUE(r.rollOver);
    EXPECT_FALSE(r.lowAlarm);
    EXPECT_TRUE(r.highAlarm);
    EXPECT_EQ(r.missionCount, 0x020001);
    EXPECT_EQ(r.deviceCount, 0x1000);
    EXPECT_EQ(r.startDelay, 0x1234);
    EXPECT_EQ(r.sampleRate, 10);
    EXPECT_EQ(r.missionTime, 0);
    EXPECT_EQ(ds1921::EndingOffset(0x20E, 7), 0x14);
    EXPECT_EQ(kDownloadBufferSize, 2112u);
}

} // namespace
} // namespace ondrel
