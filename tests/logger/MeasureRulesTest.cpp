// The set-up rules the settings window and the command line share.
#include "logger/MeasureRules.h"

#include "shell/DateTime.h"

#include <gtest/gtest.h>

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
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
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
    for (const char* bad : {"", "-", ".", "1e3", "1.2.3", " 5", "5 ", "2000", "nan", "0x10"})
        EXPECT_FALSE(ParseTemperature(bad)) << bad;
}

TEST(MeasureRules, WhatTheWindowShowsOfTheLogger)
{
    EXPECT_EQ(TempRangeText("DS1921G-F50", -40, 85, 0), "-40℃ ～ +80℃");
    EXPECT_EQ(TempRangeText("DS1921H-F5", 15, 46, 0), "+15℃ ～ +46℃");
    EXPECT_EQ(TempRangeText("DS1921Z-F5", -5, 26, 1), "+23ﾟF ～ +78.8ﾟF");
    EXPECT_EQ(TempRangeText("", 0, 0, 0), "");
    EXPECT_EQ(TempResolutionText(0.125, 0), "0.1℃");
    EXPECT_EQ(TempResolutionText(0.125, 1), "0.2ﾟF");
    EXPECT_EQ(CountText(1234567), "1,234,567回");
    EXPECT_EQ(RecordablePeriodText(255, 2048), "362.7 日間");
    EXPECT_EQ(RollOverNoteText(2048), "(計測終了直前の 2,048 データを回収)");

    struct Colour {
        std::int32_t count;
        int blink;
        CounterColour colour;
    };
    for (const Colour& c : {Colour{499999, 1, CounterColour::WindowText}, Colour{500000, 1, CounterColour::Blue},
                            Colour{699999, 1, CounterColour::Blue}, Colour{700000, 1, CounterColour::Red},
                            Colour{700000, 2, CounterColour::WindowText}})
        EXPECT_EQ(RuisekiCounterColour(c.count, c.blink), c.colour) << c.count << " " << c.blink;
}

TEST(MeasureRules, LifeAlertAfterSixtyMonths)
{
    const auto at = [](int y, int mo, int d, int h = 0) { return *TryEncodeDateTime(y, mo, d, h, 0, 0, 0); };
    EXPECT_FALSE(LifeAlertDue(0, at(2030, 1, 1)));
    EXPECT_FALSE(LifeAlertDue(at(2019, 3, 1), at(2024, 3, 1)));
    EXPECT_TRUE(LifeAlertDue(at(2019, 3, 1), at(2024, 3, 1, 1)));
    // 29 February: five years on is 28 February.
    EXPECT_TRUE(LifeAlertDue(at(2020, 2, 29), at(2025, 2, 28, 1)));
    EXPECT_FALSE(LifeAlertDue(at(2020, 2, 29), at(2025, 2, 27)));
}

TEST(MeasureRules, AlarmListEntriesKeptOnARebuild)
{
    const auto list = AlarmList(0.5, -40, 0); // 87.5 down to -40.0
    EXPECT_EQ(HighListEntry(list, 85), 5);    // 85.0 itself
    EXPECT_EQ(HighListEntry(list, 84.8), 5);  // the lowest at or above
    EXPECT_EQ(HighListEntry(list, 99), 0);    // none at or above: the first
    EXPECT_EQ(LowListEntry(list, -40), 255);
    EXPECT_EQ(LowListEntry(list, -39.3), 254); // the highest at or below
    EXPECT_EQ(LowListEntry(list, -99), 255);   // none: the last
    EXPECT_EQ(RunningMissionStart(100, 9, 0, 50), 100 + 10 * kOneMinute);
    EXPECT_EQ(RunningMissionStart(100, 9, 3, 50), 50);
}

TEST(MeasureRules, NewPassWordIsHalfWidthLettersAndDigits)
{
    for (const char* ok : {"a", "Ab12", "0000"})
        EXPECT_TRUE(PassWordTextValid(ok)) << ok;
    for (const char* bad : {"", "abcde", "a b", "a-1", "ａ", "パス"})
        EXPECT_FALSE(PassWordTextValid(bad)) << bad;
}

} // namespace
} // namespace ondrel
