// The simulated DS1921 against the device's own rules, one rule a test
// (quoted where the rule is short), for the hosts that talk to it through
// an adapter emulator and know only the device's documentation.
#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ondrel {
namespace {

using test::SimRig;
using D = Ds1921Device;

std::uint16_t InvertedCrcAt(const std::vector<std::uint8_t>& f, std::size_t i)
{
    return static_cast<std::uint16_t>(~(f[i] | (f[i + 1] << 8)));
}

// "Overdrive Skip ROM and Overdrive Match ROM put the device in overdrive
// until a reset at standard speed."
TEST(Ds1921Datasheet, OverdriveUntilAStandardSpeedReset)
{
    SimRig rig;
    ASSERT_TRUE(rig.write(0x040, {0x5A, 0xA5}));
    const auto readAt = [&](BusSpeed speed) {
        rig.bus.setSpeed(speed);
        std::vector<std::uint8_t> f{0xF0, 0x40, 0x00, 0xFF, 0xFF};
        rig.link.block(f);
        return std::vector<std::uint8_t>(f.begin() + 3, f.end());
    };
    const std::vector<std::uint8_t> data{0x5A, 0xA5}, released{0xFF, 0xFF};

    // Overdrive Skip ROM at standard speed, the function at overdrive.
    rig.link.reset();
    rig.link.touchByte(0x3C);
    EXPECT_EQ(rig.dev->speed(), BusSpeed::Overdrive);
    EXPECT_EQ(readAt(BusSpeed::Overdrive), data);
    // An overdrive reset keeps it there; standard slots go unanswered.
    EXPECT_EQ(rig.link.reset(), LinkStatus::Ok);
    rig.link.touchByte(0xCC);
    EXPECT_EQ(readAt(BusSpeed::Overdrive), data);
    rig.bus.setSpeed(BusSpeed::Overdrive);
    rig.link.reset();
    rig.bus.setSpeed(BusSpeed::Standard);
    rig.link.touchByte(0xCC);
    EXPECT_EQ(readAt(BusSpeed::Standard), released);
    // A standard-speed reset brings it back; then an overdrive reset is too
    // short for it.
    EXPECT_EQ(rig.link.reset(), LinkStatus::Ok);
    EXPECT_EQ(rig.dev->speed(), BusSpeed::Standard);
    rig.bus.setSpeed(BusSpeed::Overdrive);
    EXPECT_EQ(rig.link.reset(), LinkStatus::NoPresence);

    // Overdrive Match ROM: the ROM itself already at overdrive; another
    // ROM leaves the device unselected.
    for (const bool matching : {true, false}) {
        rig.bus.setSpeed(BusSpeed::Standard);
        rig.link.reset();
        rig.link.touchByte(0x69);
        rig.bus.setSpeed(BusSpeed::Overdrive);
        RomCode rom = rig.dev->rom();
        if (!matching)
            rom[1] ^= 0x01;
        std::vector<std::uint8_t> f(rom.begin(), rom.end());
        rig.link.block(f);
        EXPECT_EQ(readAt(BusSpeed::Overdrive), matching ? data : released);
    }
}

TEST(Ds1921Datasheet, OverdriveWireTimeIsAFractionOfStandard)
{
    const auto pageRead = [](BusSpeed speed) {
        SimRig rig;
        const double before = rig.bus.wireMicros();
        rig.bus.setSpeed(speed);
        if (speed == BusSpeed::Overdrive) {
            rig.bus.setSpeed(BusSpeed::Standard);
            rig.link.reset();
            rig.link.touchByte(0x3C);
            rig.bus.setSpeed(BusSpeed::Overdrive);
        } else {
            rig.link.skipRom();
        }
        std::vector<std::uint8_t> f(3 + 32 * 8, 0xFF);
        f[0] = 0xF0;
        rig.link.block(f);
        return rig.bus.wireMicros() - before;
    };
    const double standard = pageRead(BusSpeed::Standard), overdrive = pageRead(BusSpeed::Overdrive);
    EXPECT_NEAR(standard, 960.0 + 8 * 65.0 * (1 + 3 + 256), 1e-6);
    EXPECT_LT(overdrive, 0.2 * standard);
}

// "Clear Memory clears only when the memory-clear enable bit was written
// with the previous access of this device; the enable returns to 0 as the
// next memory function command runs." Resets, searches and other devices'
// accesses in between do not count.
TEST(Ds1921Datasheet, MemoryClearEnableLastsUntilThisDevicesNextCommand)
{
    SimRig rig;
    auto other = MakeDevice(NewSimState(Ds1921Model::H, 0x55, test::kT0));
    rig.bus.attach(other);
    ASSERT_TRUE(rig.startMission(1, 0, 0));
    ASSERT_TRUE(rig.write(D::kSampleRate, {0})); // ends it
    ASSERT_EQ(rig.mem()[D::kStatus] & (D::kMip | D::kMemClr), 0);

    ASSERT_TRUE(rig.write(D::kControl, {D::kEmclr}));
    SearchState search;
    while (rig.link.searchNext(search) == LinkStatus::Ok) {
    }
    ASSERT_EQ(rig.link.matchRom(other->rom()), LinkStatus::Ok);
    rig.link.touchByte(0xF0);
    rig.link.reset();
    ASSERT_EQ(rig.link.matchRom(rig.dev->rom()), LinkStatus::Ok);
    rig.link.touchByte(0x3C);
    EXPECT_EQ(rig.mem()[D::kStatus] & D::kMemClr, D::kMemClr);
    EXPECT_EQ(rig.mem()[D::kControl] & D::kEmclr, 0) << "the enable is spent";
}

// "Write Scratchpad with the ending offset 1Fh answers with the inverted
// CRC16 of command, address and data."
TEST(Ds1921Datasheet, WriteScratchpadToTheEndAnswersTheCrc)
{
    for (const std::uint16_t ta : {0x0E0, 0x0F3}) {
        SimRig rig;
        rig.link.skipRom();
        const std::size_t n = 32 - (ta & 0x1F);
        std::vector<std::uint8_t> f{0x0F, static_cast<std::uint8_t>(ta & 0xFF), static_cast<std::uint8_t>(ta >> 8)};
        for (std::size_t i = 0; i < n; ++i)
            f.push_back(static_cast<std::uint8_t>(0x30 + i));
        f.push_back(0xFF);
        f.push_back(0xFF);
        rig.link.block(f);
        EXPECT_EQ(InvertedCrcAt(f, 3 + n), Crc16(std::span<const std::uint8_t>(f.data(), 3 + n))) << ta;
        const auto s = rig.readScratchpad();
        EXPECT_EQ(s.es, 0x1F) << "ending offset 1Fh, whole bytes";
        const std::uint8_t r = rig.copyScratchpad(s.ta, s.es);
        EXPECT_TRUE(r == 0xAA || r == 0x55) << "the copy still goes through";
    }
}

// The copy shows as done only after it finished: during the busy window the
// line reads 1s, then the alternating pattern runs until a reset.
TEST(Ds1921Datasheet, CopyScratchpadBusyWindow)
{
    SimRig rig;
    rig.dev->setCopyBusyBytes(3);
    rig.writeScratchpad(0x020, {0x42});
    const auto s = rig.readScratchpad();
    rig.link.skipRom();
    std::vector<std::uint8_t> f{0x55, 0x20, 0x00, s.es, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    rig.link.block(f);
    EXPECT_EQ(std::vector<std::uint8_t>(f.begin() + 4, f.end()),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xAA, 0xAA}));
    EXPECT_EQ(rig.mem()[0x020], 0x42);
}

// "Convert Temperature stores the result at 0211h and increments the device
// samples counter; TCB reads 0 while a conversion is in progress" (and 1
// otherwise, so a fresh device's status is TCB and MEMCLR).
TEST(Ds1921Datasheet, ConvertTemperatureCountsADeviceSample)
{
    SimRig rig;
    EXPECT_EQ(rig.readMemory(D::kStatus, 1)[0], D::kTcb | D::kMemClr);
    rig.link.skipRom();
    rig.link.touchByte(0x44);
    EXPECT_EQ(rig.dev->deviceSamples(), 1u);
    EXPECT_EQ(rig.mem()[D::kConversion], rig.dev->temperatureByte(rig.dev->profile().at(test::kT0)));
    EXPECT_EQ(rig.mem()[D::kStatus] & D::kTcb, D::kTcb);
}

// "A mission starts when a non-zero sample rate is written while MIP = 0,
// MEMCLR = 1 and EM = 0, and the oscillator runs (EOSC = 0)."
TEST(Ds1921Datasheet, MissionStartsOnlyWithMissionsEnabledAndTheClockRunning)
{
    struct Case {
        std::uint8_t control;
        bool starts;
    };
    for (const Case c : {Case{0, true}, Case{D::kEm, false}, Case{D::kEosc, false}, Case{D::kRollOver, true}}) {
        SimRig rig;
        EXPECT_TRUE(rig.startMission(10, 0, c.control));
        EXPECT_EQ((rig.mem()[D::kStatus] & D::kMip) != 0, c.starts) << int{c.control};
        EXPECT_EQ((rig.mem()[D::kStatus] & D::kMemClr) != 0, !c.starts) << int{c.control};
    }
}

// "DS1921G temperature codes run 00h-FAh (-40 ... +85 °C) and its histogram
// has 63 bins; DS1921H/Z codes run 00h-FFh with 64 bins."
TEST(Ds1921Datasheet, CodesSaturateAtTheEndOfTheRange)
{
    struct Case {
        Ds1921Model model;
        double celsius;
        std::uint8_t code;
    };
    for (const Case c : {Case{Ds1921Model::G, 100.0, 0xFA}, Case{Ds1921Model::G, -60.0, 0x00},
                         Case{Ds1921Model::H, 60.0, 0xFF}, Case{Ds1921Model::Z, 40.0, 0xFF}}) {
        SimState state = NewSimState(c.model, 3, test::kT0);
        state.temperature = {c.celsius, 0.0, 60.0};
        SimRig rig(state);
        ASSERT_TRUE(rig.startMission(1, 0, 0));
        rig.advance(3 * 60);
        ASSERT_EQ(rig.dev->missionSamples(), 3u);
        EXPECT_EQ(rig.mem()[D::kLog], c.code);
        const int bin = c.code >> 2;
        EXPECT_EQ(rig.readMemory(static_cast<std::uint16_t>(D::kHistogram + 2 * bin), 1)[0], 3);
        EXPECT_LE(bin, c.model == Ds1921Model::G ? 62 : 63);
    }
}

// The clock alarm sets TAF when every unmasked alarm field (bit 7 clear)
// matches the clock; Conditional Search answers when TAS and TAF are set.
TEST(Ds1921Datasheet, ClockAlarmSetsTafAndConditionalSearchHonoursTas)
{
    struct Case {
        const char* name;
        std::array<std::uint8_t, 4> alarm; // seconds, minutes, hours, day
        std::int64_t advance;
        bool flagged;
    };
    const std::array<Case, 6> cases{{
        {"every_second", {0x80, 0x80, 0x80, 0x80}, 1, true},
        {"seconds_not_yet", {0x45, 0x80, 0x80, 0x80}, 10, false}, // from 09:00:30
        {"seconds_match", {0x45, 0x80, 0x80, 0x80}, 15, true},
        {"hour_not_yet", {0x00, 0x00, 0x10, 0x80}, 59 * 60 + 29, false},
        {"hour_match", {0x00, 0x00, 0x10, 0x80}, 59 * 60 + 30, true},
        {"day_of_week", {0x00, 0x00, 0x00, 0x02}, 3 * 86'400, true}, // Monday 00:00, two days and a half on
    }};
    for (const Case& c : cases) {
        SimRig rig;
        ASSERT_TRUE(rig.write(D::kClockAlarm, {c.alarm[0], c.alarm[1], c.alarm[2], c.alarm[3]}));
        ASSERT_TRUE(rig.write(D::kControl, {D::kTas}));
        rig.advance(c.advance);
        EXPECT_EQ((rig.mem()[D::kStatus] & D::kTaf) != 0, c.flagged) << c.name;
        rig.link.reset();
        rig.link.touchByte(0xEC);
        const bool answers = rig.link.touchBit(true) == 0 || rig.link.touchBit(true) == 0;
        EXPECT_EQ(answers, c.flagged) << c.name;
    }
}

// Clear Memory clears memory, not the alarm flags: they are cleared by
// writing 0 to them in the status register.
TEST(Ds1921Datasheet, ClearMemoryLeavesTheAlarmFlags)
{
    SimState state = NewSimState(Ds1921Model::G, 9, test::kT0);
    state.temperature = {21.5, 0.0, 60.0};
    SimRig rig(state);
    ASSERT_TRUE(rig.write(D::kClockAlarm, {0x80, 0x80, 0x80, 0x80}));
    ASSERT_TRUE(rig.startMission(1, 0, 0, 200, 10)); // every sample is low and high
    rig.advance(120);
    const std::uint8_t flags = D::kTlf | D::kThf | D::kTaf;
    ASSERT_EQ(rig.mem()[D::kStatus] & flags, flags);
    ASSERT_TRUE(rig.write(D::kSampleRate, {0}));
    rig.clearMemory();
    EXPECT_EQ(rig.mem()[D::kStatus] & D::kMemClr, D::kMemClr);
    EXPECT_EQ(rig.mem()[D::kStatus] & flags, flags);
    ASSERT_TRUE(rig.write(D::kStatus, {0x00}));
    EXPECT_EQ(rig.mem()[D::kStatus] & flags, 0);
}

// The mission time stamp is the clock at the first sample, its hour byte in
// the clock's own 12/24-hour format.
TEST(Ds1921Datasheet, MissionStampFollowsTheClocksHourMode)
{
    SimRig rig;
    // 2024-03-01 01:59:30 PM in 12-hour mode.
    ASSERT_TRUE(rig.write(0x200, {0x30, 0x59, 0x40 | 0x20 | 0x01, 6, 0x01, 0x83, 0x24}));
    ASSERT_TRUE(rig.startMission(5, 1, 0));
    rig.advance(5 * 60); // delay to 14:00, first sample at 14:01
    EXPECT_EQ(std::vector<std::uint8_t>(rig.mem().begin() + D::kMissionStamp, rig.mem().begin() + D::kMissionStamp + 5),
              (std::vector<std::uint8_t>{0x01, 0x40 | 0x20 | 0x02, 0x01, 0x83, 0x24}));
    rig.advance(10 * 60);
    EXPECT_EQ(rig.dev->missionSamples(), 3u) << "the interval counts from the 12-hour stamp";
}

// Reserved bytes and addresses past the end read 00h, with Read Memory with
// CRC going on in pages of 00h and their CRCs; register bits without a
// function read 0 as soon as they are written.
TEST(Ds1921Datasheet, ReservedBytesReadZeroAndRegistersReadMasked)
{
    SimState state = NewSimState(Ds1921Model::G, 4, test::kT0);
    for (const std::size_t a : {0x20Fu, 0x300u, 0x900u, 0x1900u, 0x1FFFu})
        state.memory[a] = 0x77;
    SimRig rig(state);
    for (const std::uint16_t a : {0x20F, 0x300, 0x900, 0x1900, 0x1FFF})
        EXPECT_EQ(rig.readMemory(a, 1)[0], 0x00) << a;

    rig.link.skipRom();
    std::vector<std::uint8_t> f(3 + 2 * 34, 0xFF);
    f[0] = 0xA5;
    f[1] = 0xE0;
    f[2] = 0x1F;
    rig.link.block(f);
    EXPECT_EQ(InvertedCrcAt(f, 35), Crc16(std::span<const std::uint8_t>(f.data(), 35)));
    EXPECT_EQ(InvertedCrcAt(f, 69), Crc16(std::span<const std::uint8_t>(f.data() + 37, 32)));
    EXPECT_TRUE(std::all_of(f.begin() + 3, f.begin() + 35, [](auto b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(f.begin() + 37, f.begin() + 69, [](auto b) { return b == 0; }));

    ASSERT_TRUE(rig.write(0x207, {0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(rig.readMemory(0x207, 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x87}));
    ASSERT_TRUE(rig.write(D::kControl, {0xFF & ~D::kEmclr}));
    EXPECT_EQ(rig.readMemory(D::kControl, 1)[0], 0xFF & ~D::kEmclr & ~0x20);
}

} // namespace
} // namespace ondrel
