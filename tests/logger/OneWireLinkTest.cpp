#include "support/SimRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace ondrel {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(OneWireCrc, KnownVectors)
{
    EXPECT_EQ(Crc8(Bytes("123456789")), 0xA1);
    EXPECT_EQ(Crc16(Bytes("123456789")), 0xBB3D);
    // ROM of the application note's example: family 02, serial 00000001B81C.
    const RomCode rom{0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xA2};
    EXPECT_EQ(Crc8(std::span<const std::uint8_t>(rom.data(), 7)), 0xA2);
    EXPECT_EQ(Crc8(rom), 0);
    // A CRC-16 sent inverted makes the residue of data + CRC constant.
    const std::array<std::uint8_t, 4> data{0xA5, 0x00, 0x10, 0x7F};
    const auto crc = static_cast<std::uint16_t>(~Crc16(data));
    const std::array<std::uint8_t, 2> tail{static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8)};
    EXPECT_EQ(Crc16(tail, Crc16(data)), 0xB001);
}

RomCode Rom(std::uint8_t family, std::uint64_t serial)
{
    RomCode rom{family};
    for (int i = 0; i < 6; ++i)
        rom[static_cast<std::size_t>(1 + i)] = static_cast<std::uint8_t>(serial >> (8 * i));
    rom[7] = Crc8(std::span<const std::uint8_t>(rom.data(), 7));
    return rom;
}

struct SearchCase {
    const char* name;
    std::vector<RomCode> roms;
};

class RomSearch : public ::testing::TestWithParam<SearchCase> {};

// Every device is found exactly once, then the search reports the end.
TEST_P(RomSearch, FindsEveryDeviceOnce)
{
    SimulatedBus bus;
    for (const auto& rom : GetParam().roms)
        bus.attach(std::make_shared<SimulatedDevice>(rom));
    OneWireLink link(bus);
    SearchState state;
    std::vector<RomCode> found;
    while (link.searchNext(state) == LinkStatus::Ok && found.size() < 10)
        found.push_back(state.rom);
    auto expected = GetParam().roms;
    auto sorted = found;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    ASSERT_EQ(link.searchNext(state), LinkStatus::Ok) << "after the end the search starts over";
    EXPECT_EQ(state.rom, found.front());
}

INSTANTIATE_TEST_SUITE_P(Devices, RomSearch,
                         ::testing::Values(SearchCase{"one", {Rom(0x21, 0x0000001234)}},
                                           SearchCase{"two_differ_in_family_bit", {Rom(0x21, 0x55), Rom(0x20, 0x55)}},
                                           SearchCase{"three_deep_discrepancies",
                                                      {Rom(0x21, 0x800000000001), Rom(0x21, 0x000000000001),
                                                       Rom(0x10, 0x800000000001)}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RomSearchFamily, TargetsFamilyAndMatchVerifiesPresence)
{
    SimulatedBus bus;
    const RomCode logger = Rom(0x21, 0x77), other = Rom(0x10, 0x99), absent = Rom(0x21, 0x78);
    bus.attach(std::make_shared<SimulatedDevice>(other));
    bus.attach(std::make_shared<SimulatedDevice>(logger));
    OneWireLink link(bus);
    SearchState state;
    OneWireLink::searchFamily(state, 0x21);
    ASSERT_EQ(link.searchNext(state), LinkStatus::Ok);
    EXPECT_EQ(state.rom, logger);
    EXPECT_EQ(link.verifyRom(logger), LinkStatus::Ok);
    EXPECT_EQ(link.verifyRom(absent), LinkStatus::NoPresence);

    SimulatedBus empty;
    OneWireLink emptyLink(empty);
    SearchState fresh;
    EXPECT_EQ(emptyLink.searchNext(fresh), LinkStatus::NoPresence);
}

TEST(OneWireLinkTally, CountsSlotsResetsAndTracesEveryByte)
{
    test::SimRig rig;
    struct Recorder : LinkTracer {
        std::vector<std::pair<std::uint8_t, std::uint8_t>> bytes;
        int resets = 0;
        void traceReset(LinkStatus) override { ++resets; }
        void traceTransfer(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> got) override
        {
            for (std::size_t i = 0; i < sent.size(); ++i)
                bytes.emplace_back(sent[i], got[i]);
        }
    };
    auto recorder = std::make_shared<Recorder>();
    rig.link.setTracer(recorder);
    const auto& trace = recorder->bytes;
    rig.link.resetTally();
    std::array<std::uint8_t, 32> page;
    ASSERT_EQ(rig.link.matchRom(rig.dev->rom()), LinkStatus::Ok);
    ASSERT_EQ(rig.link.readPageStart(16, page), LinkStatus::Ok);
    ASSERT_TRUE(rig.link.strongPullUp(std::chrono::microseconds(500)));
    const WireTally& t = rig.link.tally();
    EXPECT_EQ(t.resets, 1u);
    EXPECT_EQ(t.bytes, 9u + 3u + 34u);
    EXPECT_EQ(t.timeSlots, 8u * (9 + 3 + 34));
    EXPECT_EQ(t.strongPullUps, 1u);
    EXPECT_DOUBLE_EQ(t.wireMicros(), 960.0 + 65.0 * 8 * 46 + 500.0);
    ASSERT_EQ(trace.size(), 46u);
    EXPECT_EQ(trace[0].first, 0x55);
    EXPECT_EQ(trace[9].first, 0xA5);
    EXPECT_EQ(trace[12].second, rig.mem()[0x200]);
    EXPECT_EQ(recorder->resets, 1);
}

} // namespace
} // namespace ondrel
