#include "support/SimRig.h"

#include <gtest/gtest.h>

namespace ondrel {
namespace {

using test::SimRig;
using D = Ds1921Device;

TEST(Ds1921Model, RomCarriesRangeCode)
{
    for (auto m : {Ds1921Model::G, Ds1921Model::H, Ds1921Model::Z, Ds1921Model::L50, Ds1921Model::L53}) {
        const RomCode rom = MakeDs1921Rom(m, 0xFABCDEF012);
        EXPECT_EQ(rom[0], 0x21);
        EXPECT_EQ(Crc8(rom), 0);
        EXPECT_EQ(ModelFromRom(rom), m);
    }
    EXPECT_EQ(ModelInfo(*ModelFromName("H")).rangeCode, 0x4F2);
    const D h(MakeDs1921Rom(Ds1921Model::H, 1), {}, test::kT0);
    EXPECT_EQ(h.temperatureByte(30.0), 124); // 30 = 124/8 + 14.5
    const D g(MakeDs1921Rom(Ds1921Model::G, 1), {}, test::kT0);
    EXPECT_EQ(g.temperatureByte(-40.0), 0);
    EXPECT_EQ(g.temperatureByte(85.0), 250);
}

TEST(Ds1921Clock, RunsInBcdFromTheStateAndStopsWithTheOscillator)
{
    SimRig rig;
    const auto clock = [&] { return std::vector<std::uint8_t>(rig.mem().begin() + 0x200, rig.mem().begin() + 0x207); };
    EXPECT_EQ(clock(), (std::vector<std::uint8_t>{0x30, 0x00, 0x09, 6, 0x01, 0x83, 0x24}));
    rig.advance(15 * 3600 + 30); // past midnight: Saturday
    EXPECT_EQ(clock(), (std::vector<std::uint8_t>{0x00, 0x01, 0x00, 7, 0x02, 0x83, 0x24}));
    EXPECT_EQ(rig.readMemory(0x200, 7), clock());

    ASSERT_TRUE(rig.write(D::kControl, {D::kEosc}));
    rig.advance(3600);
    EXPECT_EQ(clock()[2], 0x00) << "a stopped oscillator holds the clock";
    // 12-hour mode: 11:59:59 PM runs into 12:00:00 AM and the next date.
    ASSERT_TRUE(rig.write(0x200, {0x59, 0x59, 0x40 | 0x20 | 0x11, 3, 0x31, 0x12, 0x99}));
    ASSERT_TRUE(rig.write(D::kControl, {0x00}));
    rig.advance(1);
    EXPECT_EQ(clock(), (std::vector<std::uint8_t>{0x00, 0x00, 0x40 | 0x12, 4, 0x01, 0x81, 0x00}));
}

struct CopyCase {
    const char* name;
    int taDelta;        // added to the TA sent with the copy
    std::uint8_t esXor; // applied to the E/S sent with the copy
    bool partialByte;   // the write ended in the middle of a byte
    bool copied;
};

class ScratchpadCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ScratchpadCopy, NeedsExactAuthorisation)
{
    const CopyCase& c = GetParam();
    SimRig rig;
    const std::vector<std::uint8_t> data{0x11, 0x22, 0x33, 0x44, 0x55};
    rig.writeScratchpad(0x0A4, data);
    if (c.partialByte) {
        for (int i = 0; i < 3; ++i)
            rig.link.touchBit(true);
    }
    const auto s = rig.readScratchpad();
    EXPECT_TRUE(s.crcOk);
    EXPECT_EQ(s.ta, 0x0A4);
    EXPECT_EQ(s.es & 0x1F, 0x08);
    EXPECT_EQ((s.es & 0x20) != 0, c.partialByte) << "PF flag";
    EXPECT_EQ(std::vector<std::uint8_t>(s.data.begin(), s.data.begin() + 5), data);

    const std::uint8_t r =
        rig.copyScratchpad(static_cast<std::uint16_t>(s.ta + c.taDelta), static_cast<std::uint8_t>(s.es ^ c.esXor));
    const std::vector<std::uint8_t> stored(rig.mem().begin() + 0xA4, rig.mem().begin() + 0xA9);
    if (c.copied) {
        EXPECT_TRUE(r == 0xAA || r == 0x55);
        EXPECT_EQ(stored, data);
        EXPECT_EQ(rig.readScratchpad().es & 0x80, 0x80) << "AA flag";
    } else {
        EXPECT_EQ(r, 0xFF);
        EXPECT_EQ(stored, std::vector<std::uint8_t>(5, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScratchpadCopy,
                         ::testing::Values(CopyCase{"authorised", 0, 0, false, true},
                                           CopyCase{"wrong_target_address", 1, 0, false, false},
                                           CopyCase{"wrong_ending_offset", 0, 0x01, false, false},
                                           CopyCase{"partial_byte", 0, 0, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Ds1921ReadMemory, CrcStreamCrossesPages)
{
    SimRig rig;
    std::vector<std::uint8_t> a(32), b(32);
    for (int i = 0; i < 32; ++i) {
        a[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x80 + i);
    }
    ASSERT_TRUE(rig.write(0x0E0, a));
    ASSERT_TRUE(rig.write(0x100, b));

    // Mid-page start: the first CRC covers command, address and the rest of
    // the page; the next page's CRC only its own 32 bytes.
    rig.link.skipRom();
    std::vector<std::uint8_t> frame(3 + 16 + 2 + 32 + 2, 0xFF);
    frame[0] = 0xA5;
    frame[1] = 0xF0;
    frame[2] = 0x00;
    rig.link.block(frame);
    const auto crcAt = [&](std::size_t i) { return static_cast<std::uint16_t>(~(frame[i] | (frame[i + 1] << 8))); };
    EXPECT_EQ(crcAt(19), Crc16(std::span<const std::uint8_t>(frame.data(), 19)));
    EXPECT_EQ(crcAt(53), Crc16(std::span<const std::uint8_t>(frame.data() + 21, 32)));
    EXPECT_EQ(std::vector<std::uint8_t>(frame.begin() + 3, frame.begin() + 19),
              std::vector<std::uint8_t>(a.begin() + 16, a.end()));
    EXPECT_EQ(std::vector<std::uint8_t>(frame.begin() + 21, frame.begin() + 53), b);

    // The link's page reads check the same CRCs.
    std::array<std::uint8_t, 32> page;
    ASSERT_EQ(rig.link.matchRom(rig.dev->rom()), LinkStatus::Ok);
    ASSERT_EQ(rig.link.readPageStart(7, page), LinkStatus::Ok);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), a.begin()));
    ASSERT_EQ(rig.link.readPageNext(page), LinkStatus::Ok);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), b.begin()));

    // Plain Read Memory runs on past the end of memory, reading 00h there.
    EXPECT_EQ(rig.readMemory(0x0FE, 4), (std::vector<std::uint8_t>{30, 31, 0x80, 0x81}));
    EXPECT_EQ(rig.readMemory(0x1FFE, 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// Starts at the very end of the 16-bit address space: whole pages of 00h
// with good CRCs, never a wrap to address 0.
TEST(Ds1921ReadMemory, EndOfAddressSpaceReadsWholePagesOfZeros)
{
    SimRig rig;
    ASSERT_TRUE(rig.write(0x000, {0x5A, 0xA5}));
    EXPECT_EQ(rig.readMemory(0xFFE0, 40), std::vector<std::uint8_t>(40, 0x00));
    EXPECT_EQ(rig.readMemory(0xFFFF, 3), std::vector<std::uint8_t>(3, 0x00));

    rig.link.skipRom();
    std::vector<std::uint8_t> frame(3 + 16 + 2 + 32 + 2, 0xFF);
    frame[0] = 0xA5;
    frame[1] = 0xF0;
    frame[2] = 0xFF;
    rig.link.block(frame);
    const auto crcAt = [&](std::size_t i) { return static_cast<std::uint16_t>(~(frame[i] | (frame[i + 1] << 8))); };
    EXPECT_EQ(crcAt(19), Crc16(std::span<const std::uint8_t>(frame.data(), 19)));
    EXPECT_EQ(crcAt(53), Crc16(std::span<const std::uint8_t>(frame.data() + 21, 32)));
    for (std::size_t i : {3u, 18u, 21u, 52u})
        EXPECT_EQ(frame[i], 0x00) << i;
}

struct ClearCase {
    const char* name;
    bool armed;          // EMCLR written before
    int accessesBetween; // further accesses between arming and the command
    bool missionRunning;
    bool cleared;
};

class ClearMemory : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearMemory, OnlyRightAfterEnableAndWithoutMission)
{
    const ClearCase& c = GetParam();
    SimRig rig;
    ASSERT_TRUE(rig.startMission(1, 0, 0));
    rig.advance(60); // one sample, at 09:01
    ASSERT_EQ(rig.dev->missionSamples(), 1u);
    if (!c.missionRunning) {
        ASSERT_TRUE(rig.write(D::kSampleRate, {0})); // stops the mission
    }
    if (c.armed)
        rig.write(D::kControl, {D::kEmclr});
    for (int i = 0; i < c.accessesBetween; ++i)
        rig.readMemory(0, 1);
    rig.link.skipRom();
    EXPECT_EQ(rig.link.touchByte(0x3C), 0x3C);
    EXPECT_EQ((rig.mem()[D::kStatus] & D::kMemClr) != 0, c.cleared);
    EXPECT_EQ(rig.dev->missionSamples(), c.cleared ? 0u : 1u);
    EXPECT_EQ(rig.dev->deviceSamples(), 1u) << "the device counter survives";
    EXPECT_NE(rig.mem()[D::kLog], 0) << "the log itself is not cleared";
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearMemory,
                         ::testing::Values(ClearCase{"enabled_just_before", true, 0, false, true},
                                           ClearCase{"enabled_two_accesses_before", true, 1, false, false},
                                           ClearCase{"not_enabled", false, 0, false, false},
                                           ClearCase{"mission_running", false, 0, true, false},
                                           // Writing the enable is a register write, which ends the mission first.
                                           ClearCase{"enable_written_during_mission", true, 0, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// "During a mission, the first write to the registers 200h-213h ends the
// mission and writes the selected bytes."
TEST(Ds1921Mission, ARegisterWriteEndsItAndIsWritten)
{
    SimRig rig;
    ASSERT_TRUE(rig.startMission(10, 0, D::kRollOver));
    EXPECT_EQ(rig.mem()[D::kStatus] & (D::kMip | D::kMemClr), D::kMip);
    EXPECT_TRUE(rig.write(0x010, {0xAB})) << "general memory stays writable";
    EXPECT_EQ(rig.mem()[0x010], 0xAB);
    EXPECT_EQ(rig.mem()[D::kStatus] & D::kMip, D::kMip);

    rig.write(0x202, {0x23});
    EXPECT_EQ(rig.mem()[0x202], 0x23) << "the clock write happens";
    EXPECT_EQ(rig.mem()[D::kStatus] & D::kMip, 0) << "and ends the mission";
    EXPECT_EQ(rig.mem()[D::kSampleRate], 10);

    // Starting again needs cleared memory.
    ASSERT_TRUE(rig.write(D::kSampleRate, {5}));
    EXPECT_EQ(rig.mem()[D::kStatus] & D::kMip, 0);
}

TEST(Ds1921Mission, DelayIntervalStampAndCounters)
{
    SimRig rig; // 09:00:30
    ASSERT_TRUE(rig.startMission(5, 2, 0));
    rig.advance(60); // 09:01:30: delay 2 -> 1
    EXPECT_EQ(rig.mem()[D::kStartDelay], 1);
    EXPECT_EQ(rig.dev->missionSamples(), 0u);
    rig.advance(19 * 60 + 30); // 09:21:00: samples at 09:03, :08, :13, :18
    EXPECT_EQ(rig.dev->missionSamples(), 4u);
    EXPECT_EQ(rig.dev->deviceSamples(), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(rig.mem().begin() + D::kMissionStamp, rig.mem().begin() + D::kMissionStamp + 5),
              (std::vector<std::uint8_t>{0x03, 0x09, 0x01, 0x83, 0x24}));
    const std::int64_t first = test::kT0 + 150; // 09:03:00
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rig.mem()[D::kLog + k], rig.dev->temperatureByte(rig.dev->profile().at(first + 300 * k))) << k;
    }
    EXPECT_EQ(rig.mem()[D::kLog + 4], 0);
    unsigned histogramTotal = 0;
    for (int bin = 0; bin < 64; ++bin)
        histogramTotal += rig.mem()[D::kHistogram + 2 * bin] | (rig.mem()[D::kHistogram + 2 * bin + 1] << 8);
    EXPECT_EQ(histogramTotal, 4u);
}

struct RollCase {
    const char* name;
    std::uint8_t control;
    bool wraps;
};

class RollOver : public ::testing::TestWithParam<RollCase> {};

TEST_P(RollOver, LogWrapsOnlyWithRollOver)
{
    SimState state = NewSimState(Ds1921Model::G, 7, test::kT0);
    state.temperature = {20.0, 15.0, 7.0}; // samples that differ from minute to minute
    SimRig rig(state);
    ASSERT_TRUE(rig.startMission(1, 0, GetParam().control));
    rig.advance(2050 * 60); // samples at 09:01 … 2050 of them
    EXPECT_EQ(rig.dev->missionSamples(), 2050u);
    EXPECT_EQ(rig.dev->deviceSamples(), 2050u);
    const auto expected = [&](int k) {
        return rig.dev->temperatureByte(rig.dev->profile().at(test::kT0 + 30 + 60 * k));
    };
    EXPECT_EQ(rig.mem()[D::kLog], expected(GetParam().wraps ? 2048 : 0));
    EXPECT_EQ(rig.mem()[D::kLog + 1], expected(GetParam().wraps ? 2049 : 1));
    EXPECT_EQ(rig.mem()[D::kLog + 2], expected(2));
    EXPECT_EQ(rig.mem()[D::kLog + 2047], expected(2047));
}

INSTANTIATE_TEST_SUITE_P(Cases, RollOver,
                         ::testing::Values(RollCase{"roll_over", D::kRollOver, true},
                                           RollCase{"stop_when_full", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Ds1921Mission, AlarmFlagsStampsAndConditionalSearch)
{
    SimState state = NewSimState(Ds1921Model::G, 9, test::kT0);
    state.temperature = {21.5, 3.0, 60.0}; // bytes 117..129 within the hour
    SimRig rig(state);
    const std::uint8_t low = 118, high = 128;
    ASSERT_TRUE(rig.startMission(1, 0, D::kTls, low, high));
    EXPECT_EQ(rig.mem()[D::kStatus] & (D::kTlf | D::kThf), 0);
    rig.advance(60 * 60); // 60 samples from 09:01

    // Excursions counted from the samples the device logged.
    struct Run {
        std::uint32_t start = 0;
        int length = 0;
    };
    std::vector<Run> lows, highs;
    for (int k = 0; k < 60; ++k) {
        const std::uint8_t v = rig.mem()[D::kLog + k];
        for (auto [hit, runs] : {std::pair{v <= low, &lows}, std::pair{v >= high, &highs}}) {
            if (!hit)
                continue;
            if (!runs->empty()
                && runs->back().start + static_cast<std::uint32_t>(runs->back().length)
                       == static_cast<std::uint32_t>(k + 1))
                ++runs->back().length;
            else
                runs->push_back({static_cast<std::uint32_t>(k + 1), 1});
        }
    }
    ASSERT_FALSE(lows.empty());
    ASSERT_FALSE(highs.empty());
    EXPECT_EQ(rig.mem()[D::kStatus] & (D::kTlf | D::kThf), D::kTlf | D::kThf);
    for (auto [table, runs] : {std::pair{D::kLowAlarms, &lows}, std::pair{D::kHighAlarms, &highs}}) {
        for (std::size_t i = 0; i < runs->size(); ++i) {
            const std::uint8_t* e = &rig.mem()[table + 4 * i];
            EXPECT_EQ(e[0] | (e[1] << 8) | (e[2] << 16), static_cast<int>((*runs)[i].start));
            EXPECT_EQ(e[3], (*runs)[i].length);
        }
        EXPECT_EQ(rig.mem()[table + 4 * runs->size() + 3], 0);
    }

    // Conditional search finds the logger only while an enabled alarm is set.
    const auto answersConditional = [&] {
        rig.link.reset();
        rig.link.touchByte(0xEC);
        return rig.link.touchBit(true) == 0 || rig.link.touchBit(true) == 0;
    };
    EXPECT_TRUE(answersConditional());
    rig.write(D::kStatus, {0x00}); // clears the flags (and ends the mission)
    EXPECT_FALSE(answersConditional());
}

} // namespace
} // namespace ondrel
