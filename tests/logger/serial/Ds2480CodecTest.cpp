// The DS2480B codec against the byte values of the datasheet: command codes,
// answers and their reading, data-mode escapes, the search accelerator's
// interleave and the calibration check.
#include "logger/serial/Ds2480Codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace ondrel::ds2480 {
namespace {

using namespace std::chrono_literals;

struct CommandCase {
    const char* name;
    std::uint8_t got, expected;
};

TEST(Ds2480Codec, CommandCodes)
{
    const CommandCase cases[] = {
        // Reset: C1 at standard speed (the timing byte too), C5 flexible, C9 overdrive.
        {"reset standard", ResetCommand(Speed::Standard), 0xC1},
        {"reset flexible", ResetCommand(Speed::Flexible), 0xC5},
        {"reset overdrive", ResetCommand(Speed::Overdrive), 0xC9},
        {"timing byte", kTimingByte, 0xC1},
        // Single bits: 1 / 0 at each speed; bit 1 primes a strong pull-up.
        {"write 1 standard", BitCommand(true, Speed::Standard), 0x91},
        {"write 0 standard", BitCommand(false, Speed::Standard), 0x81},
        {"write 1 flexible", BitCommand(true, Speed::Flexible), 0x95},
        {"write 0 overdrive", BitCommand(false, Speed::Overdrive), 0x89},
        {"write 1 then pull-up", BitCommand(true, Speed::Standard, true), 0x93},
        // Search accelerator on B1 / off A1 (speed bits as usual).
        {"search on", SearchAcceleratorCommand(true, Speed::Standard), 0xB1},
        {"search off", SearchAcceleratorCommand(false, Speed::Standard), 0xA1},
        {"search on overdrive", SearchAcceleratorCommand(true, Speed::Overdrive), 0xB9},
        {"search off flexible", SearchAcceleratorCommand(false, Speed::Flexible), 0xA5},
        // Pulse: strong pull-up to 5 V ED, armed after every byte EF.
        {"pulse", PulseCommand(), 0xED},
        {"pulse armed", PulseCommand(true), 0xEF},
        // Configuration: 0ppp vvv1; read 0000 ppp1.
        {"slew 1.37 V/us", ConfigWrite(Param::SlewRate, kSlew1p37VPerUs), 0x17},
        {"write-1 low 10 us", ConfigWrite(Param::Write1Low, kWrite1Low10us), 0x45},
        {"sample offset 8 us", ConfigWrite(Param::SampleOffset, kSampleOffset8us), 0x5B},
        {"baud 115200", ConfigWrite(Param::BaudRate, 3), 0x77},
        {"baud 9600", ConfigWrite(Param::BaudRate, 0), 0x71},
        {"pull-up 524 ms", ConfigWrite(Param::StrongPullUp, 4), 0x39},
        {"pull-up infinite", ConfigWrite(Param::StrongPullUp, kPullUpInfinite), 0x3F},
        {"read baud", ConfigRead(Param::BaudRate), 0x0F},
        {"read slew", ConfigRead(Param::SlewRate), 0x03},
        {"data mode", kDataMode, 0xE1},
        {"command mode", kCommandMode, 0xE3},
        {"end pulse", kStopPulse, 0xF1},
    };
    for (const CommandCase& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(Ds2480Codec, ResetAnswers)
{
    struct Case {
        std::uint8_t answer;
        ResetAnswer expected;
        bool programmingVoltage;
    };
    const Case cases[] = {
        {0xCD, ResetAnswer::Presence, false}, // the datasheet's examples: CD or ED
        {0xED, ResetAnswer::Presence, true},
        {0xCE, ResetAnswer::AlarmingPresence, false},
        {0xCF, ResetAnswer::NoPresence, false},
        {0xCC, ResetAnswer::Short, false},
        {0xEF, ResetAnswer::NoPresence, true},
        {0x00, ResetAnswer::Garbled, false}, // bits 7-6 must be 11
        {0x4D, ResetAnswer::Garbled, false},
        {0x8D, ResetAnswer::Garbled, false},
        {0xC1, ResetAnswer::Garbled, false}, // chip id 000
        {0xDD, ResetAnswer::Garbled, false}, // chip id 111
        {0xFF, ResetAnswer::Garbled, true},
        {0x33, ResetAnswer::Garbled, true}, // a data byte where a reset answer belongs
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeReset(c.answer), c.expected) << int(c.answer);
        EXPECT_EQ(ProgrammingVoltage(c.answer), c.programmingVoltage) << int(c.answer);
    }
}

TEST(Ds2480Codec, BitAnswers)
{
    struct Case {
        std::uint8_t command, answer;
        int expected;
    };
    const Case cases[] = {
        {0x91, 0x93, 1},  {0x91, 0x90, 0},  {0x81, 0x80, 0},
        {0x95, 0x97, 1},  {0x99, 0x98, 0},  {0x91, 0x91, -1}, // bits 1-0 differ
        {0x91, 0x92, -1}, {0x91, 0x83, -1},                   // not the echo of 91h
        {0x91, 0x97, -1},                                     // other speed bits
        {0x91, 0xCD, -1},                                     // a reset answer
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeBit(c.command, c.answer), c.expected) << int(c.command) << " " << int(c.answer);
}

TEST(Ds2480Codec, ConfigurationAnswers)
{
    EXPECT_TRUE(ConfigWriteAnswerOk(0x77, 0x76));
    EXPECT_TRUE(ConfigWriteAnswerOk(0x17, 0x16));
    EXPECT_FALSE(ConfigWriteAnswerOk(0x77, 0x77));
    EXPECT_FALSE(ConfigWriteAnswerOk(0x17, 0x14));
    EXPECT_EQ(DecodeConfigRead(0x00), 0);
    EXPECT_EQ(DecodeConfigRead(0x06), 3);
    EXPECT_EQ(DecodeConfigRead(0x0E), 7);
    EXPECT_EQ(DecodeConfigRead(0x07), std::nullopt); // bit 0 is always 0
    EXPECT_EQ(DecodeConfigRead(0x16), std::nullopt); // upper bits as sent: 0000
    EXPECT_TRUE(PulseAnswerOk(0xEC));
    EXPECT_TRUE(PulseAnswerOk(0xEF));
    EXPECT_FALSE(PulseAnswerOk(0xCD));
}

TEST(Ds2480Codec, BaudRates)
{
    EXPECT_EQ(BaudCode(9600), 0);
    EXPECT_EQ(BaudCode(19200), 1);
    EXPECT_EQ(BaudCode(57600), 2);
    EXPECT_EQ(BaudCode(115200), 3);
    EXPECT_EQ(BaudCode(38400), std::nullopt);
    const int rates[] = {9600, 19200, 57600, 115200};
    for (std::uint8_t code = 0; code < 8; ++code)
        EXPECT_EQ(BaudOfCode(code), rates[code & 3]); // codes 4-7 repeat the rates
}

TEST(Ds2480Codec, StrongPullUpDurations)
{
    struct Case {
        std::chrono::microseconds duration;
        std::uint8_t code;
    };
    const Case cases[] = {
        {0us, 0},
        {500us, 0},
        {16'400us, 0},
        {16'401us, 1},
        {65'500us, 1},
        {100ms, 2},
        {262ms, 3},
        {500ms, 4},
        {524ms, 4},
        {1s, 5},
        {1'048ms, 5},
        {1'049ms, kPullUpInfinite},
        {10s, kPullUpInfinite},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PullUpCode(c.duration), c.code) << c.duration.count();
    EXPECT_EQ(PullUpDuration(0), 16'400us);
    EXPECT_EQ(PullUpDuration(5), 1'048ms);
    EXPECT_EQ(PullUpDuration(kPullUpInfinite), 0us);
    EXPECT_NE(PullUpCode(2s), 6); // value 6 must not be used
}

TEST(Ds2480Codec, DataModeDoublesE3)
{
    struct Case {
        std::vector<std::uint8_t> data, wire;
    };
    const Case cases[] = {
        {{}, {}},
        {{0x33}, {0x33}},
        {{0xE3}, {0xE3, 0xE3}},
        {{0x55, 0xE3, 0x01, 0xE3, 0xE3}, {0x55, 0xE3, 0xE3, 0x01, 0xE3, 0xE3, 0xE3, 0xE3}},
        {{0xE1, 0xF1, 0xC1}, {0xE1, 0xF1, 0xC1}}, // only E3h is special in data mode
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out;
        AppendData(out, c.data);
        EXPECT_EQ(out, c.wire);
    }
}

TEST(Ds2480Codec, ModeSwitchesOnlyWhenNeeded)
{
    ModeTracker mode;
    std::vector<std::uint8_t> out;
    mode.toCommand(out); // starts in command mode
    EXPECT_TRUE(out.empty());
    mode.toData(out);
    mode.toData(out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xE1}));
    mode.toCommand(out);
    mode.toCommand(out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xE1, 0xE3}));
    mode.toData(out);
    mode.resetToCommand();
    EXPECT_EQ(mode.mode(), ModeTracker::Mode::Command);
}

TEST(Ds2480Codec, SearchInterleave)
{
    // Bit n of the ROM travels in bit 2n+1 of the 16-byte stream; the answer
    // has the discrepancy flag in bit 2n and the branch taken in bit 2n+1.
    struct Case {
        int romBit;
        int byte;
        std::uint8_t value;
    };
    const Case cases[] = {{0, 0, 0x02}, {1, 0, 0x08}, {3, 0, 0x80}, {4, 1, 0x02}, {8, 2, 0x02}, {63, 15, 0x80}};
    for (const Case& c : cases) {
        RomBits directions{};
        directions[c.romBit / 8] = static_cast<std::uint8_t>(1u << (c.romBit % 8));
        std::array<std::uint8_t, 16> expected{};
        expected[c.byte] = c.value;
        EXPECT_EQ(EncodeSearch(directions), expected) << c.romBit;
    }

    std::array<std::uint8_t, 16> answer{};
    answer[0] = 0x03;  // bit 0: discrepancy, branch 1
    answer[1] = 0x08;  // bit 5: branch 1, no discrepancy
    answer[15] = 0x80; // bit 63: branch 1 (stream bit 127)
    const SearchPassBits pass = DecodeSearch(answer);
    EXPECT_EQ(pass.rom[0], 0x21);
    EXPECT_EQ(pass.discrepancies[0], 0x01);
    EXPECT_EQ(pass.rom[7], 0x80);
    EXPECT_FALSE(pass.failed);

    std::array<std::uint8_t, 16> nobody;
    nobody.fill(0xFF); // r'63 = d63 = 1: the pass failed
    EXPECT_TRUE(DecodeSearch(nobody).failed);

    // A ROM with every bit set encodes to every odd bit.
    RomBits all;
    all.fill(0xFF);
    for (std::uint8_t b : EncodeSearch(all))
        EXPECT_EQ(b, 0xAA);
}

TEST(Ds2480Codec, CalibrationCheck)
{
    const CalibrationOptions flexible;
    const std::vector<std::uint8_t> sent = CalibrationCheck(flexible);
    EXPECT_EQ(sent, (std::vector<std::uint8_t>{0x17, 0x45, 0x5B, 0x0F, 0x95}));
    EXPECT_TRUE(CalibrationAnswersOk(flexible, sent, std::vector<std::uint8_t>{0x16, 0x44, 0x5A, 0x00, 0x97}));
    EXPECT_TRUE(CalibrationAnswersOk(flexible, sent, std::vector<std::uint8_t>{0x16, 0x44, 0x5A, 0x00, 0x94}));
    // Another baud rate, a wrong echo, a missing byte, a garbled bit.
    EXPECT_FALSE(CalibrationAnswersOk(flexible, sent, std::vector<std::uint8_t>{0x16, 0x44, 0x5A, 0x06, 0x97}));
    EXPECT_FALSE(CalibrationAnswersOk(flexible, sent, std::vector<std::uint8_t>{0x17, 0x44, 0x5A, 0x00, 0x97}));
    EXPECT_FALSE(CalibrationAnswersOk(flexible, sent, std::vector<std::uint8_t>{0x16, 0x44, 0x5A, 0x00}));
    EXPECT_FALSE(CalibrationAnswersOk(flexible, sent, std::vector<std::uint8_t>{0x16, 0x44, 0x5A, 0x00, 0x96}));

    CalibrationOptions standard;
    standard.flexible = false;
    const std::vector<std::uint8_t> plain = CalibrationCheck(standard);
    EXPECT_EQ(plain, (std::vector<std::uint8_t>{0x0F, 0x91}));
    EXPECT_TRUE(CalibrationAnswersOk(standard, plain, std::vector<std::uint8_t>{0x00, 0x93}));
    EXPECT_FALSE(CalibrationAnswersOk(standard, plain, std::vector<std::uint8_t>{0xFF, 0xFF}));
}

} // namespace
} // namespace ondrel::ds2480
