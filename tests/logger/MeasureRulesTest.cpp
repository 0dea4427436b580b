// The set-up rules the settings window and the command line share.
#include "logger/MeasureRules.h"

#include "shell/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ondrel {
namespace {

TEST(MeasureRules, NewMeasIdCountsUpAgainstTheHistory)
{
    struct Case {
        const char* name;
        std::vector<std::string> history;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"Room", {}, "Room"},
        {"  Room ", {"Other"}, "Room"},
        {"Room", {"Room"}, "Room(2)"},
        {"Room", {"Room", " Room(2) "}, "Room(3)"},
        {"Room(3)", {"Room(3)"}, "Room(4)"},
        {"A(x)", {"A(x)"}, "A(x)(2)"},
        {"B( 7 )", {"B( 7 )"}, "B(8)"},
        {"(5)", {"(5)", "(6)"}, "(7)"},
        // At the 32-character limit the number takes the name's last places:
        // a cut after the number was appended would give the taken name back.
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012(2)"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",
         {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012(2)"},
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ012(3)"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012(9)", {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012(9)"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01(10)"},
        // A longer name is cut first, and a blank the cut leaves at the end goes.
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234 and more", {}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345 and more",
         {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ012(2)"},
        // Characters, not bytes: 32 kanji fit, the number replaces the last three.
        {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二",
         {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二"},
         "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九(2)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewMeasID(c.name, c.history), c.expected) << c.name;
}

TEST(MeasureRules, NewLoggerSoundness)
{
    // counter, lifetime max/min temperatures, zero, max/min bytes
    EXPECT_TRUE(LoggerLooksSound(0, -40 + 0x55 * 0.5, -40 + 0x55 * 0.5, -40, 0x55, 0x55));
    EXPECT_FALSE(LoggerLooksSound(0, -40 + 0x56 * 0.5, -40 + 0x55 * 0.5, -40, 0x56, 0x55));
    EXPECT_FALSE(LoggerLooksSound(0, 0, 0, -40, 0x50, 0x50));
    EXPECT_TRUE(LoggerLooksSound(0, -40, -40, -40, 0, 0));
    EXPECT_TRUE(LoggerLooksSound(12, 0, 0, -40, 0x12, 0x34));
}

TEST(MeasureRules, ChecksInTheirOrder)
{
    const TDateTime now = *TryEncodeDateTime(2024, 3, 1, 9, 0, 30, 0);
    MeasureRequest ok;
    ok.name = "Room";
    ok.start = now + 5 * kOneMinute;
    MeasureLogger logger;
    logger.panelID = logger.romStr = "0F00000000123421";
    logger.ruisekiCnt = 5;
    EXPECT_FALSE(CheckMeasureRequest(ok, logger, now));

    const auto refusal = [&](auto change) {
        MeasureRequest r = ok;
        MeasureLogger l = logger;
        change(r, l);
        const auto out = CheckMeasureRequest(r, l, now);
        return out ? out->message : std::string();
    };
    EXPECT_EQ(refusal([](MeasureRequest&, MeasureLogger& l) {
                  l.ruisekiCnt = 0;
                  l.tempZero = -40;
                  l.lastMaxB = 1;
              }),
              kRefuseUnsoundText);
    EXPECT_EQ(refusal([](MeasureRequest& r, MeasureLogger&) { r.name = " \t"; }), kRefuseNoNameText);
    EXPECT_EQ(refusal([](MeasureRequest& r, MeasureLogger&) {
                  r.highSet = r.lowSet = true;
                  r.highB = 100;
                  r.lowB = 101;
              }),
              kRefuseAlarmOrderText);
    EXPECT_EQ(refusal([](MeasureRequest& r, MeasureLogger&) {
                  r.highSet = r.lowSet = true;
                  r.highB = r.lowB = 100;
              }),
              "");
    // The start counts from its minute: 69 s ahead falls short of the 70 s.
    EXPECT_EQ(refusal([&](MeasureRequest& r, MeasureLogger&) { r.start = now + 69.0 / 86400; }), kRefuseTooSoonText);
    EXPECT_EQ(refusal([&](MeasureRequest& r, MeasureLogger&) { r.start = now + 65520 * kOneMinute; }), "");
    EXPECT_EQ(refusal([&](MeasureRequest& r, MeasureLogger&) { r.start = now + 46.0; }), kRefuseTooLateText);
    EXPECT_EQ(refusal([](MeasureRequest&, MeasureLogger& l) { l.romStr = "other"; }),
              "サーモクロン(0F00000000123421)ではありません。\r確認してください。");
    // The pickers move to about two minutes ahead: 09:00:30 + 130 s → 09:03.
    EXPECT_DOUBLE_EQ(PickerStartAfter(now), *TryEncodeDateTime(2024, 3, 1, 9, 3, 0, 0));
}

TEST(MeasureRules, AlarmBytesOfTemperatures)
{
    // DS1921G: 0.5 °C steps from −40 °C.
    EXPECT_EQ(AlarmByteOf(30.0, 0.5, -40, 0), 140);
    EXPECT_EQ(AlarmByteOf(-40.0, 0.5, -40, 0), 0);
    std::array<double, 2> nearest{};
    EXPECT_FALSE(AlarmByteOf(30.3, 0.5, -40, 0, &nearest));
    EXPECT_DOUBLE_EQ(nearest[0], 30.0);
    EXPECT_DOUBLE_EQ(nearest[1], 30.5);
    EXPECT_FALSE(AlarmByteOf(100.0, 0.5, -40, 0, &nearest));
    EXPECT_DOUBLE_EQ(nearest[0], 87.5);
    // In °F: 86.0 °F is 30 °C.
    EXPECT_EQ(AlarmByteOf(86.0, 0.5, -40, 1), 140);
}

TEST(MeasureRules, ParsersTakeOnlyTheirFormat)
{
    EXPECT_DOUBLE_EQ(*ParseStartMinute("2024-03-01 09:05"), *TryEncodeDateTime(2024, 3, 1, 9, 5, 0, 0));
    for (const char* bad : {"2024-02-30 10:00", "2024-03-01 24:00", "2024-03-01T09:05", "2024-3-01 09:05",
                            "2024-03-01 09:05 ", "", "abcd-ef-gh ij:kl"})
        EXPECT_FALSE(ParseStartMinute(bad)) << bad;
    EXPECT_DOUBLE_EQ(*ParseTemperature("-10.5"), -10.5);
    EXPECT_DOUBLE_EQ(*ParseTemperature("+3"), 3);
    EXPECT_DOUBLE_EQ(*ParseTemperature("25."), 25);
    EXPECT_DOUBLE_EQ(*ParseTemperature(".5"), 0.5);
    EXPECT_DOUBLE_EQ(*ParseTemperature("-1000"), -1000);
    EXPECT_DOUBLE_EQ(*ParseTemperature("0001000.000"), 1000);
    // Exactly the number typed: summed by hand 25.35 came out below it and
    // rounded to the wrong tenth of the alarm list.
    EXPECT_EQ(*ParseTemperature("25.35"), 25.35);
    EXPECT_EQ(*ParseTemperature("0.3"), 0.3);
    // A zero is a zero, whatever its sign.
    EXPECT_FALSE(std::signbit(*ParseTemperature("-0.0")));
    // One point only, however many digits stand between (a long run of
    // them once let the second point through).
    const std::string longFraction = "1." + std::string(400, '0') + ".5";
    for (const std::string bad : {"", "-", ".", "+.", "-+1", "1e3", "1.2.3", " 5", "5 ", "2000", "1000.01", "nan",
                                  "0x10", "inf", "--1", longFraction.c_str()})
        EXPECT_FALSE(ParseTemperature(bad)) << bad;
}

} // namespace
} // namespace ondrel
