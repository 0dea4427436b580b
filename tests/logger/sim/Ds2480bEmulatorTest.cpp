// The DS2480B emulator driven with the byte strings of the chip's datasheet.
#include "logger/sim/Ds2480bEmulator.h"

#include "support/SimRig.h"

#include <gtest/gtest.h>

namespace ondrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::SimRig;

struct Chip {
    SimRig rig;
    Ds2480bEmulator chip{rig.bus};

    explicit Chip(bool calibrate = true)
    {
        if (calibrate) {
            EXPECT_EQ(send({0xC1}), Bytes{}) << "the calibration byte has no answer";
        }
    }
    Bytes send(const Bytes& bytes) { return chip.receive(bytes); }
    Bytes sendAt(unsigned baud, const Bytes& bytes) { return chip.receive(bytes, {baud}); }
};

TEST(Ds2480bReset, AnswersCarryChipRevisionAndWhatTheBusSaw)
{
    Chip c;
    EXPECT_EQ(c.send({0xC1}), Bytes{0xCD}) << "presence";
    EXPECT_EQ(c.send({0xC5}), Bytes{0xCD}) << "flexible speed";
    c.rig.bus.forceResetAnswer(BusReset::Short);
    EXPECT_EQ(c.send({0xC1}), Bytes{0xCC}) << "short";
    c.rig.bus.detach(c.rig.dev.get());
    EXPECT_EQ(c.send({0xC1}), Bytes{0xCF}) << "no presence";
}

TEST(Ds2480bReset, OverdriveResetSwitchesTheBusAndSkipsStandardDevices)
{
    Chip c;
    EXPECT_EQ(c.send({0xC9}), Bytes{0xCF}) << "a standard-speed device ignores an overdrive reset";
    EXPECT_EQ(c.rig.bus.speed(), BusSpeed::Overdrive);
    EXPECT_EQ(c.chip.wireSpeed(), Ds2480bEmulator::WireSpeed::Overdrive);
    EXPECT_EQ(c.send({0xC1}), Bytes{0xCD});
    EXPECT_EQ(c.rig.bus.speed(), BusSpeed::Standard);
    // Overdrive Skip ROM at standard speed, then the device answers at overdrive.
    EXPECT_EQ(c.send({0xE1, 0x3C, 0xE3, 0xC9}), (Bytes{0x3C, 0xCD}));
}

TEST(Ds2480bModes, ReadRomInDataModeAndDoubledE3)
{
    Chip c;
    Bytes frame{0xC1, 0xE1, 0x33};
    Bytes want{0xCD, 0x33};
    for (std::uint8_t b : c.rig.dev->rom()) {
        frame.push_back(0xFF);
        want.push_back(b);
    }
    EXPECT_EQ(c.send(frame), want);
    EXPECT_EQ(c.chip.mode(), Ds2480bEmulator::Mode::Data);

    // An E3h data byte is sent twice; a single E3h switches to command mode
    // and the next byte is a command.
    const std::uint64_t before = c.rig.bus.bytesMoved();
    EXPECT_EQ(c.send({0xE3, 0xE3}), Bytes{0xE3}) << "written to the selected device";
    EXPECT_EQ(c.rig.bus.bytesMoved(), before + 1);
    EXPECT_EQ(c.send({0xE3}), Bytes{}) << "undecided until the next byte";
    EXPECT_EQ(c.send({0xC1}), Bytes{0xCD});
    EXPECT_EQ(c.chip.mode(), Ds2480bEmulator::Mode::Command);
    EXPECT_EQ(c.send({0xE3, 0xF1}), Bytes{}) << "E3h keeps command mode; F1h with no pulse running";
}

TEST(Ds2480bSingleBit, WritesAndReadsOneSlot)
{
    Chip c;
    EXPECT_EQ(c.send({0x91}), Bytes{0x93}) << "write 1 on an idle bus reads 1";
    EXPECT_EQ(c.send({0x81}), Bytes{0x80}) << "write 0 reads 0";
    // Reset + Read ROM by single bits: the family code 21h, least bit first.
    EXPECT_EQ(c.send({0xC1}), Bytes{0xCD});
    for (int i = 0; i < 8; ++i)
        c.send({static_cast<std::uint8_t>((0x33 >> i) & 1 ? 0x91 : 0x81)});
    std::uint8_t family = 0;
    for (int i = 0; i < 8; ++i)
        if (c.send({0x91}) == Bytes{0x93})
            family |= static_cast<std::uint8_t>(1 << i);
    EXPECT_EQ(family, 0x21);
    // With P the strong pull-up follows the slot: its time is on the wire.
    const double before = c.rig.bus.wireMicros();
    EXPECT_EQ(c.send({0x93}), Bytes{0x93});
    EXPECT_NEAR(c.rig.bus.wireMicros() - before, 524'000 + 65, 1);
}

// The search accelerator on the datasheet's sequence: Search ROM in data
// mode, accelerator on, 16 bytes, accelerator off.
TEST(Ds2480bSearch, AcceleratorFindsTheRomOfTheOneDevice)
{
    Chip c;
    ASSERT_EQ(c.send({0xC1, 0xE1, 0xF0, 0xE3, 0xB1, 0xE1}), (Bytes{0xCD, 0xF0}));
    EXPECT_TRUE(c.chip.searchAccelerator());
    const Bytes answer = c.send(Bytes(16, 0x00));
    ASSERT_EQ(answer.size(), 16u);
    EXPECT_EQ(c.send({0xE3, 0xA1}), Bytes{});
    EXPECT_FALSE(c.chip.searchAccelerator());

    RomCode rom{};
    for (int bit = 0; bit < 64; ++bit) {
        const std::uint8_t pair = (answer[static_cast<std::size_t>(bit / 4)] >> (2 * (bit % 4))) & 3;
        EXPECT_EQ(pair & 1, 0) << "one device: no discrepancy at bit " << bit;
        if (pair & 2)
            rom[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(1 << (bit % 8));
    }
    EXPECT_EQ(rom, c.rig.dev->rom());
    // The device found is selected: it answers Read Memory.
    EXPECT_EQ(c.send({0xE1, 0xF0, 0x00, 0x00, 0xFF}).back(), c.rig.mem()[0]);
}

TEST(Ds2480bSearch, DiscrepancyTakesTheHostsDirection)
{
    Chip c;
    // A second logger whose serial differs from the rig's first in ROM bit 8.
    c.rig.bus.attach(MakeDevice(NewSimState(Ds1921Model::G, 0x123456788, test::kT0)));
    for (const bool one : {false, true}) {
        Bytes search(16, 0x00);
        if (one)
            search[2] = 0x02; // direction 1 at bit 8
        c.send({0xC1, 0xE1, 0xF0, 0xE3, 0xB1, 0xE1});
        const Bytes answer = c.send(search);
        c.send({0xE3, 0xA1});
        EXPECT_EQ(answer[2] & 3, one ? 3 : 1) << "bit 8: discrepancy flagged, host's direction taken";
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ(answer[i] & 0x55, 0) << "no discrepancy before bit 8";
    }
}

struct ConfigCase {
    std::uint8_t write;      // 0ppp vvv1
    std::uint8_t read;       // 0000 ppp1
    std::uint8_t readBefore; // power-on value
};

class Ds2480bConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(Ds2480bConfig, WriteEchoesAndReadGivesTheValue)
{
    const ConfigCase& k = GetParam();
    Chip c;
    EXPECT_EQ(c.send({k.read}), Bytes{k.readBefore});
    EXPECT_EQ(c.send({k.write}), Bytes{static_cast<std::uint8_t>(k.write & 0xFE)});
    EXPECT_EQ(c.send({k.read}), Bytes{static_cast<std::uint8_t>(k.write & 0x0E)});
}

INSTANTIATE_TEST_SUITE_P(Parameters, Ds2480bConfig,
                         ::testing::Values(ConfigCase{0x17, 0x03, 0x00},   // PDSRC 1.37 V/µs
                                           ConfigCase{0x2B, 0x05, 0x08},   // PPD 1024 µs
                                           ConfigCase{0x33, 0x07, 0x08},   // SPUD 65.5 ms
                                           ConfigCase{0x45, 0x09, 0x00},   // W1LD 10 µs
                                           ConfigCase{0x5B, 0x0B, 0x00},   // DSO/W0RT 8 µs
                                           ConfigCase{0x61, 0x0D, 0x08})); // LOAD 1.8 mA

TEST(Ds2480bPullUp, SpudSetsThePulseAndArmedPullUpTime)
{
    Chip c;
    EXPECT_EQ(c.send({0x33}), Bytes{0x32}); // SPUD 65.5 ms
    double before = c.rig.bus.wireMicros();
    EXPECT_EQ(c.send({0xED}), Bytes{0xEC}) << "5 V pulse, pull-up not armed";
    EXPECT_NEAR(c.rig.bus.wireMicros() - before, 65'500, 1);
    EXPECT_FALSE(c.chip.strongPullUpArmed());
    EXPECT_EQ(c.send({0xEF}), Bytes{0xEC}) << "armed";
    EXPECT_TRUE(c.chip.strongPullUpArmed());
    before = c.rig.bus.wireMicros();
    EXPECT_EQ(c.send({0xE1, 0xFF}), Bytes{0xFF});
    EXPECT_NEAR(c.rig.bus.wireMicros() - before, 8 * 65 + 65'500, 1) << "the byte, then the pull-up";
    EXPECT_EQ(c.send({0xE3, 0xED}), Bytes{0xEC});
    EXPECT_FALSE(c.chip.strongPullUpArmed());
}

TEST(Ds2480bBaud, FollowsTheRateTheHostSets)
{
    Chip c;
    // RBR 115200: the answer already goes out at the new rate.
    EXPECT_EQ(c.sendAt(9600, {0x77}), Bytes{}) << "lost on the host's 9600 line";
    EXPECT_EQ(c.chip.baud(), 115200u);
    EXPECT_EQ(c.sendAt(9600, {0xC1}), Bytes{}) << "9600 bytes are framing errors now";
    EXPECT_EQ(c.sendAt(115200, {0x0F}), Bytes{0x06}) << "RBR read back at the new rate";
    EXPECT_EQ(c.sendAt(115200, {0xC1}), Bytes{0xCD});
    // Inverted polarity (RBR 1xx) is out of any host UART's reach.
    EXPECT_EQ(c.sendAt(115200, {0x79}), Bytes{});
    EXPECT_EQ(c.sendAt(9600, {0xC1}), Bytes{});
    EXPECT_EQ(c.sendAt(115200, {0xC1}), Bytes{});
}

TEST(Ds2480bBaud, MasterResetByNulAt4800OrSpaceParity)
{
    Chip c;
    c.send({0x75});
    c.send({0xE1}); // at the new rate
    ASSERT_EQ(c.chip.baud(), 57600u);
    ASSERT_EQ(c.chip.mode(), Ds2480bEmulator::Mode::Data);
    EXPECT_EQ(c.sendAt(4800, {0x00}), Bytes{});
    EXPECT_EQ(c.chip.baud(), 9600u);
    EXPECT_EQ(c.chip.mode(), Ds2480bEmulator::Mode::Command);
    EXPECT_TRUE(c.chip.awaitingCalibration());
    EXPECT_EQ(c.sendAt(9600, {0xC1, 0xC1}), Bytes{0xCD}) << "calibration byte, then a reset";

    c.send({0x73, 0x33});
    EXPECT_EQ(c.chip.receive(Bytes{0x55}, {19200, true}), Bytes{});
    EXPECT_EQ(c.chip.baud(), 9600u);
    EXPECT_EQ(c.chip.parameter(Ds2480bEmulator::kSpud), 4) << "defaults back";
}

TEST(Ds2480bUndefined, CommandsOutsideTheDatasheetAreIgnored)
{
    Chip c;
    const std::uint64_t bytes = c.rig.bus.bytesMoved();
    const std::uint64_t slots = c.rig.bus.slotsMoved();
    // Bit 0 clear; pulse function without speed bits 11; read of parameter 000.
    EXPECT_EQ(c.send({0xC0, 0x80, 0x00, 0x10, 0xE5, 0xE9, 0xF5, 0xFB}), Bytes{});
    EXPECT_EQ(c.send({0x01}), Bytes{0x00});
    EXPECT_EQ(c.rig.bus.bytesMoved(), bytes);
    EXPECT_EQ(c.rig.bus.slotsMoved(), slots);
    EXPECT_EQ(c.chip.mode(), Ds2480bEmulator::Mode::Command);
    EXPECT_EQ(c.send({0xC1}), Bytes{0xCD});
}

} // namespace
} // namespace ondrel
