// Faults of the simulated bus seen through the link: whatever goes wrong on
// the wire, the link reports an error and never hands on wrong data.
#include "support/SimRig.h"

#include <gtest/gtest.h>

namespace ondrel {
namespace {

using test::SimRig;
using D = Ds1921Device;

TEST(SimulatedBusFaults, ForcedResetAnswers)
{
    struct Case {
        BusReset answer;
        LinkStatus status;
    };
    for (const Case c :
         {Case{BusReset::Short, LinkStatus::AdapterError}, Case{BusReset::NoPresence, LinkStatus::NoPresence}}) {
        SimRig rig;
        rig.bus.forceResetAnswer(c.answer, 2);
        EXPECT_EQ(rig.link.reset(), c.status);
        EXPECT_EQ(rig.link.matchRom(rig.dev->rom()), c.status);
        EXPECT_EQ(rig.link.matchRom(rig.dev->rom()), LinkStatus::Ok) << "the fault lasts two resets";
    }
}

// A flipped bit anywhere in a search pass never yields a wrong ROM.
TEST(SimulatedBusFaults, SearchBitFaultNeverGivesAWrongRom)
{
    for (std::uint64_t slot = 9; slot < 8 + 3 * 64 + 1; ++slot) {
        SimRig rig;
        rig.bus.corruptSlotAt(slot); // after the eight slots of the command
        SearchState s;
        const LinkStatus r = rig.link.searchNext(s);
        if (r == LinkStatus::Ok)
            EXPECT_EQ(s.rom, rig.dev->rom()) << slot;
    }
}

struct PageFault {
    const char* name;
    std::function<void(SimRig&)> inject;
};

class PageReadFault : public ::testing::TestWithParam<PageFault> {};

// Faults inside a page read: the device seeing a flipped command or address
// bit, the device dropping off in the middle of a byte, a flipped data bit.
TEST_P(PageReadFault, IsACrcErrorNeverData)
{
    SimRig rig;
    std::vector<std::uint8_t> data(32);
    for (std::size_t i = 0; i < 32; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(rig.write(0x0E0, data));
    ASSERT_TRUE(rig.write(0x0C0, std::vector<std::uint8_t>(32, 0x11)));
    ASSERT_EQ(rig.link.matchRom(rig.dev->rom()), LinkStatus::Ok);
    GetParam().inject(rig);
    std::array<std::uint8_t, 32> page{};
    EXPECT_EQ(rig.link.readPageStart(7, page), LinkStatus::CrcMismatch);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageReadFault,
    ::testing::Values(PageFault{"command_bit_seen_flipped", [](SimRig& r) { r.bus.corruptSeenByteAt(0, 0x01); }},
                      PageFault{"address_bit_seen_flipped", [](SimRig& r) { r.bus.corruptSeenByteAt(1, 0x20); }},
                      PageFault{"device_gone_mid_byte",
                                [](SimRig& r) { r.bus.removeDeviceAfterSlots(r.dev.get(), 3 * 8 + 12); }},
                      PageFault{"data_bit_flipped", [](SimRig& r) { r.bus.corruptSlotAt(3 * 8 + 100); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ondrel
