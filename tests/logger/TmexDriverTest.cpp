// The driver under the call orders the worker thread uses, with faults
// injected at the bus.
#include "support/SimRig.h"

#include "logger/sim/SimTmexDriver.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace ondrel {
namespace {

using D = Ds1921Device;

// The worker's sequences, as the callers of the driver run them.
struct Worker {
    explicit Worker(TmexDriver& driver) : drv(driver) {}

    TmexDriver& drv;
    TmexStateBuffer state;
    TmexRom rom{};

    // Search for the logger and read its ROM (then the information pages).
    TmexResult search()
    {
        const TmexSession s = drv.TMExtendedStartSession(1, kPortTypeUsb, nullptr);
        if (s < 1)
            return static_cast<TmexResult>(s);
        TmexResult result = kResultNoDevice;
        if (drv.TMSetup(s) == 1 && drv.TMFamilySearchSetup(s, state, 0x21) == 1 && drv.TMNext(s, state) == 1) {
            rom[0] = 0;
            drv.TMRom(s, state, rom);
            result = (rom[0] & 0x7F) == 0x21 ? kResultSuccess : kResultNoDs1921;
        }
        drv.TMEndSession(s);
        return result;
    }

    TmexResult readPages(int first, int last, std::uint8_t* buffer)
    {
        const TmexSession s = drv.TMExtendedStartSession(1, kPortTypeUsb, nullptr);
        if (s < 1)
            return static_cast<TmexResult>(s);
        drv.TMSetup(s);
        TmexResult result = kResultNoDs1921;
        drv.TMRom(s, state, rom);
        for (int page = first; page <= last; ++page) {
            const TmexResult r = drv.TMExtendedReadPage(s, state, page, buffer + 32 * (page - first), 0);
            if (r > 0) {
                result = kResultSuccess;
                continue;
            }
            const TmexResult strong = drv.TMStrongAccess(s, state);
            result = strong != 1 ? strong : r;
            break;
        }
        drv.TMEndSession(s);
        return result;
    }

    TmexResult blockTransfer(TmexSession s, std::vector<std::uint8_t>& b)
    {
        const TmexResult n = drv.TMBlockStream(s, b.data(), static_cast<std::int16_t>(b.size()));
        return n == static_cast<TmexResult>(b.size()) ? kResultSuccess : n < 0 ? n : kResultShortTransfer;
    }

    // Write scratchpad, verify, copy: as the worker writes a memory step.
    TmexResult writeMemory(std::uint16_t address, const std::vector<std::uint8_t>& data)
    {
        const TmexSession s = drv.TMExtendedStartSession(1, kPortTypeUsb, nullptr);
        if (s < 1)
            return static_cast<TmexResult>(s);
        const auto lo = static_cast<std::uint8_t>(address & 0xFF), hi = static_cast<std::uint8_t>(address >> 8);
        const auto es = static_cast<std::uint8_t>((address + data.size() - 1) & 0x1F);
        TmexResult r = drv.TMStrongAccess(s, state);
        if (r == 1) {
            std::vector<std::uint8_t> w(3 + data.size());
            w[0] = 0x0F;
            w[1] = lo;
            w[2] = hi;
            std::copy(data.begin(), data.end(), w.begin() + 3);
            blockTransfer(s, w);
            r = drv.TMAccess(s, state);
        }
        if (r == 1) {
            std::vector<std::uint8_t> v(4 + data.size(), 0xFF);
            v[0] = 0xAA;
            r = blockTransfer(s, v);
            if (v[1] != lo || v[2] != hi || v[3] != es || !std::equal(data.begin(), data.end(), v.begin() + 4))
                r = kResultVerifyFailed;
        }
        if (r == 1)
            r = drv.TMAccess(s, state);
        if (r == 1) {
            std::vector<std::uint8_t> c{0x55, lo, hi, es};
            c.resize(14, 0xFF);
            r = blockTransfer(s, c);
            if (r == 1 && c.back() != 0x55 && c.back() != 0xAA)
                r = kResultNoDs1921;
        }
        drv.TMEndSession(s);
        return r;
    }
};

struct Bench {
    std::int64_t now = test::kT0;
    SimTmexDriver drv;
    Worker worker{drv};

    explicit Bench(const SimState& state = NewSimState(Ds1921Model::G, 0xBEEF, test::kT0), std::string file = {})
        : drv(std::move(file), state, [this] { return now; })
    {}
};

TEST(TmexDriver, SearchReadAndWriteThroughTheEntryPoints)
{
    Bench b;
    ASSERT_EQ(b.worker.search(), kResultSuccess);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(b.worker.rom[i], b.drv.logger().rom()[i]);
    std::array<std::uint8_t, 32> page{};
    ASSERT_EQ(b.worker.readPages(16, 16, page.data()), kResultSuccess);
    EXPECT_EQ(page[0x14], D::kTcb | D::kMemClr);

    const std::vector<std::uint8_t> name{'T', 'a', 'n', 'k', ' ', '3'};
    EXPECT_EQ(b.worker.writeMemory(0x000, name), kResultSuccess);
    EXPECT_TRUE(std::equal(name.begin(), name.end(), b.drv.logger().memory().begin()));
}

// Consecutive pages of one session ride one Read Memory with CRC stream:
// 64 log pages cost one reset, one selection and 64 × 34 bytes.
TEST(TmexDriver, PageRunKeepsTheStreamOpen)
{
    Bench b;
    ASSERT_EQ(b.worker.search(), kResultSuccess);
    b.drv.link().resetTally();
    std::vector<std::uint8_t> buffer(64 * 32);
    ASSERT_EQ(b.worker.readPages(128, 191, buffer.data()), kResultSuccess);
    EXPECT_EQ(b.drv.link().tally().resets, 2u); // TMSetup and the one selection
    EXPECT_EQ(b.drv.link().tally().bytes, 9u + 3u + 64u * 34u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), b.drv.logger().memory().begin() + D::kLog));

    // Anything else on the bus in between closes the run.
    const TmexSession s = b.drv.TMExtendedStartSession(1, kPortTypeUsb, nullptr);
    std::array<std::uint8_t, 32> page;
    ASSERT_EQ(b.drv.TMExtendedReadPage(s, b.worker.state, 0, page.data(), 0), 32);
    b.drv.TMTouchReset(s);
    b.drv.link().resetTally();
    ASSERT_EQ(b.drv.TMExtendedReadPage(s, b.worker.state, 1, page.data(), 0), 32);
    EXPECT_EQ(b.drv.link().tally().resets, 1u);
    b.drv.TMEndSession(s);
}

// ---- overdrive -------------------------------------------------------------------

// The simulated bus behind an adapter that drives standard speed only.
class StandardOnlyBus final : public OneWireBus {
public:
    explicit StandardOnlyBus(SimulatedBus& bus) : bus_(bus) {}
    BusReset reset() override { return bus_.reset(); }
    int touchBit(bool bit) override { return bus_.touchBit(bit); }
    int touchByte(std::uint8_t byte) override { return bus_.touchByte(byte); }
    int block(std::span<std::uint8_t> data) override { return bus_.block(data); }
    bool strongPullUp(std::chrono::microseconds d) override { return bus_.strongPullUp(d); }

private:
    SimulatedBus& bus_;
};

// Lines after each reset: the ROM command that followed it.
std::vector<std::string> RomCommandLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].starts_with("1-Wire reset: presence"))
            out.push_back(lines[i + 1].substr(0, 11));
    return out;
}

enum class OdFault { None, CorruptByte, CorruptSlot, NoPresence };

struct OverdriveCase {
    const char* name;
    OdFault fault;
};

class OverdriveRead : public ::testing::TestWithParam<OverdriveCase> {};

// Pages 0..8 ride one overdrive stream; page 16 needs a new selection (an
// overdrive reset). A fault on page 16 is read again at standard speed, and
// page 17 stays there: the pages are the logger's whatever happened.
TEST_P(OverdriveRead, FaultsFallBackToStandardSpeedWithTheRightPages)
{
    const OverdriveCase& c = GetParam();
    SimState state = NewSimState(Ds1921Model::G, 0xBEEF, test::kT0);
    for (std::size_t i = 0; i < 0x120; ++i)
        state.memory[i] = static_cast<std::uint8_t>(i * 7 + 3);
    Bench b(state);
    std::vector<std::string> trace;
    b.drv.SetByteTrace([&](std::string_view l) { trace.emplace_back(l); });
    b.drv.SetOverdrive(true);
    const auto& mem = b.drv.logger().memory();
    ASSERT_EQ(b.worker.search(), kResultSuccess);

    const TmexSession s = b.drv.TMExtendedStartSession(1, kPortTypeUsb, nullptr);
    b.drv.TMSetup(s);
    b.drv.TMRom(s, b.worker.state, b.worker.rom);
    std::array<std::uint8_t, 32> page;
    for (int p = 0; p <= 8; ++p) {
        ASSERT_EQ(b.drv.TMExtendedReadPage(s, b.worker.state, p, page.data(), 0), 32) << p;
        EXPECT_TRUE(std::equal(page.begin(), page.end(), mem.begin() + 32 * p)) << p;
    }
    EXPECT_EQ(b.drv.bus().speed(), BusSpeed::Overdrive);
    EXPECT_EQ(b.drv.logger().speed(), BusSpeed::Overdrive);
    // Page 16's selection: overdrive reset, Match ROM (9 bytes), A5 and the
    // address (3), then the data.
    switch (c.fault) {
    case OdFault::CorruptByte: b.drv.bus().corruptByteAt(20, 0x40); break;
    case OdFault::CorruptSlot: b.drv.bus().corruptSlotAt(8 * 30 + 5); break;
    case OdFault::NoPresence: b.drv.bus().forceResetAnswer(BusReset::NoPresence); break;
    case OdFault::None: break;
    }
    const WireTally before = b.drv.link().tally();
    for (int p : {16, 17}) {
        ASSERT_EQ(b.drv.TMExtendedReadPage(s, b.worker.state, p, page.data(), 0), 32) << p;
        EXPECT_TRUE(std::equal(page.begin(), page.end(), mem.begin() + 32 * p)) << p;
    }
    const WireTally after = b.drv.link().tally();
    if (c.fault == OdFault::None) {
        EXPECT_EQ(after.timeSlots, before.timeSlots); // nothing at standard speed
        EXPECT_EQ(b.drv.bus().speed(), BusSpeed::Overdrive);
    } else {
        EXPECT_GT(after.timeSlots, before.timeSlots + 8 * 34);
        EXPECT_EQ(b.drv.bus().speed(), BusSpeed::Standard);
        EXPECT_EQ(b.drv.logger().speed(), BusSpeed::Standard);
    }
    // Anything but a page read is at standard speed, the device back with it.
    EXPECT_EQ(b.drv.TMAccess(s, b.worker.state), kResultSuccess);
    EXPECT_EQ(b.drv.bus().speed(), BusSpeed::Standard);
    b.drv.TMEndSession(s);

    // The next session tries overdrive afresh.
    std::vector<std::uint8_t> log(2 * 32);
    ASSERT_EQ(b.worker.readPages(128, 129, log.data()), kResultSuccess);
    EXPECT_TRUE(std::equal(log.begin(), log.end(), mem.begin() + D::kLog));
    EXPECT_EQ(RomCommandLines(trace).back(), "1-Wire > 69");
}

INSTANTIATE_TEST_SUITE_P(Cases, OverdriveRead,
                         ::testing::Values(OverdriveCase{"clean", OdFault::None},
                                           OverdriveCase{"crc_failure", OdFault::CorruptByte},
                                           OverdriveCase{"garbled_slot", OdFault::CorruptSlot},
                                           OverdriveCase{"missing_presence", OdFault::NoPresence}),
                         [](const auto& info) { return std::string(info.param.name); });

// Overdrive off, or an adapter that cannot drive it: the reads are the
// same, and no overdrive ROM command ever reaches the bus.
TEST(TmexDriver, OverdriveOffOrRefusedKeepsStandardSpeed)
{
    for (const bool refusingAdapter : {false, true}) {
        const SimState state = NewSimState(Ds1921Model::G, 0xBEEF, test::kT0);
        // Overdrive off on a capable adapter; allowed on one that refuses it.
        SimTmexDriver sim({}, state, [] { return test::kT0; });
        SimulatedBus plainBus;
        const auto logger = MakeDevice(state);
        plainBus.attach(logger);
        LinkTmexDriver refusing(std::make_unique<StandardOnlyBus>(plainBus));
        LinkTmexDriver& d = refusingAdapter ? static_cast<LinkTmexDriver&>(refusing) : sim;
        SimulatedBus& bus = refusingAdapter ? plainBus : sim.bus();
        const auto& mem = refusingAdapter ? logger->memory() : sim.logger().memory();
        d.SetOverdrive(refusingAdapter);

        std::vector<std::string> trace;
        d.SetByteTrace([&](std::string_view l) { trace.emplace_back(l); });
        Worker w(d);
        ASSERT_EQ(w.search(), kResultSuccess);
        std::vector<std::uint8_t> buffer(17 * 32);
        ASSERT_EQ(w.readPages(0, 16, buffer.data()), kResultSuccess);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), mem.begin()));
        const auto commands = RomCommandLines(trace);
        ASSERT_FALSE(commands.empty());
        for (const std::string& line : commands) {
            EXPECT_NE(line, "1-Wire > 69") << refusingAdapter;
            EXPECT_NE(line, "1-Wire > 3C") << refusingAdapter;
        }
        EXPECT_EQ(bus.speed(), BusSpeed::Standard);
        EXPECT_EQ(d.link().tally().overdriveTimeSlots, 0u);
    }
}

enum class Fault { None, RemovedMidRead, CorruptByte, ShortBlock, OtherFamilyOnly, OtherFamilyToo, NoDevice, PortHeld };

struct FaultCase {
    const char* name;
    Fault fault;
    TmexResult search; // result of the search cycle
    TmexResult read;   // result of the log download that follows
};

class InjectedFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(InjectedFault, EndsInTheResultCode)
{
    const FaultCase& c = GetParam();
    Bench b;
    auto& bus = b.drv.bus();
    const SimulatedDevice* logger = &b.drv.logger();
    RomCode otherRom{0x10, 1, 2, 3, 4, 5, 6, 0};
    otherRom[7] = Crc8(std::span<const std::uint8_t>(otherRom.data(), 7));
    const auto otherDevice = std::make_shared<SimulatedDevice>(otherRom);
    switch (c.fault) {
    case Fault::OtherFamilyOnly:
        bus.detach(logger);
        bus.attach(otherDevice);
        break;
    case Fault::OtherFamilyToo: bus.attach(otherDevice); break;
    case Fault::NoDevice: bus.detach(logger); break;
    case Fault::PortHeld: b.drv.setPortHeld(true); break;
    default: break;
    }
    EXPECT_EQ(b.worker.search(), c.search);

    // The download reads from the logger of an earlier search.
    for (std::size_t i = 0; i < 8; ++i)
        b.worker.rom[i] = b.drv.logger().rom()[i];
    switch (c.fault) {
    case Fault::RemovedMidRead: bus.removeDeviceAfterBytes(logger, 500); break;
    case Fault::CorruptByte: bus.corruptByteAt(300); break;
    case Fault::ShortBlock: bus.truncateNextBlock(5); break;
    default: break;
    }
    std::vector<std::uint8_t> buffer(64 * 32, 0xEE);
    EXPECT_EQ(b.worker.readPages(128, 191, buffer.data()), c.read);
    if (c.read != kResultSuccess) {
        // The page that failed and everything after it never reached the buffer.
        const auto firstUntouched =
            std::find_if(buffer.begin(), buffer.end(), [](std::uint8_t v) { return v == 0xEE; });
        EXPECT_NE(firstUntouched, buffer.end());
        EXPECT_EQ((firstUntouched - buffer.begin()) % 32, 0);
        EXPECT_TRUE(std::all_of(firstUntouched, buffer.end(), [](std::uint8_t v) { return v == 0xEE; }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InjectedFault,
    ::testing::Values(FaultCase{"none", Fault::None, kResultSuccess, kResultSuccess},
                      FaultCase{"logger_removed_mid_read", Fault::RemovedMidRead, kResultSuccess, kResultNoDevice},
                      FaultCase{"corrupted_byte", Fault::CorruptByte, kResultSuccess, kResultVerifyFailed},
                      FaultCase{"short_block", Fault::ShortBlock, kResultSuccess, kResultShortTransfer},
                      FaultCase{"other_family_only", Fault::OtherFamilyOnly, kResultNoDs1921, kResultNoDevice},
                      FaultCase{"other_family_beside_logger", Fault::OtherFamilyToo, kResultSuccess, kResultSuccess},
                      FaultCase{"no_device", Fault::NoDevice, kResultNoDevice, kResultNoDevice},
                      FaultCase{"port_held", Fault::PortHeld, kResultPortBusy, kResultPortBusy}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteFault {
    const char* name;
    std::uint64_t removeAfter; // bytes into the write cycle; 0: corrupt instead
    std::uint64_t corruptAt;   // byte whose read-back is garbled
    TmexResult result;
    bool copied; // whether the device did store the data
};

class WriteFaults : public ::testing::TestWithParam<WriteFault> {};

// A write cut short or garbled never reports success; unless the device
// acknowledged the copy, memory stays as it was.
TEST_P(WriteFaults, NothingHalfWrittenIsSuccess)
{
    const WriteFault& c = GetParam();
    Bench b;
    ASSERT_EQ(b.worker.search(), kResultSuccess);
    auto& bus = b.drv.bus();
    if (c.removeAfter > 0)
        bus.removeDeviceAfterBytes(&b.drv.logger(), c.removeAfter);
    else
        bus.corruptByteAt(c.corruptAt, 0x10);
    const std::vector<std::uint8_t> data(32, 0x5A);
    EXPECT_EQ(b.worker.writeMemory(0x020, data), c.result);
    const auto& mem = b.drv.logger().memory();
    EXPECT_TRUE(std::all_of(mem.begin() + 0x20, mem.begin() + 0x40,
                            [&](std::uint8_t v) { return v == (c.copied ? 0x5A : 0); }));
}

// Bytes of the cycle (bit slots of the search are not bytes): Search ROM 0,
// write block 1..35, Match ROM 36..44, read-back block 45..80, Match ROM
// 81..89, copy block 90..103.
INSTANTIATE_TEST_SUITE_P(Cases, WriteFaults,
                         ::testing::Values(WriteFault{"removed_during_write_scratchpad", 10, 0, kResultNoDevice, false},
                                           WriteFault{"removed_before_copy", 81, 0, kResultNoDs1921, false},
                                           WriteFault{"address_read_back_corrupted", 0, 46, kResultVerifyFailed, false},
                                           WriteFault{"data_read_back_corrupted", 0, 52, kResultVerifyFailed, false},
                                           WriteFault{"copy_handshake_corrupted", 0, 103, kResultNoDs1921, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TmexDriver, AdaptersWithoutBackendLoadButFindNothing)
{
    for (const char* port : {"usb", "serial:/dev/ttyUSB0"}) {
        const TmexDriverLoad load = LoadTmexDriver(port);
        ASSERT_NE(load.driver, nullptr) << port;
        EXPECT_EQ(load.result, kResultSuccess) << port;
        EXPECT_FALSE(load.message.empty()) << port; // says why nothing will be found
        EXPECT_EQ(load.driver->TMExtendedStartSession(1, kPortTypeUsb, nullptr), kResultNoDevice) << port;
    }
}

TEST(TmexDriver, BackendSelectionByPortText)
{
    for (const char* port : {"bogus", "sim:", "sim:/nonexistent/x.json"}) {
        const TmexDriverLoad load = LoadTmexDriver(port);
        EXPECT_EQ(load.driver, nullptr) << port;
        EXPECT_EQ(load.result, kResultDriverMissing) << port;
        EXPECT_FALSE(load.message.empty()) << port;
    }
}

TEST(TmexDriver, SimulatedLoggerIsSavedAfterAChangingSession)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("logger.json").toStdString();
    ASSERT_EQ(SaveSimState(path, NewSimState(Ds1921Model::H, 5, test::kT0)).reason, "");

    std::int64_t now = test::kT0 + 3600;
    TmexDriverLoad load = LoadTmexDriver("sim:" + path, {[&] { return now; }});
    ASSERT_EQ(load.result, kResultSuccess) << load.message;
    Worker worker{*load.driver};
    ASSERT_EQ(worker.search(), kResultSuccess);
    ASSERT_EQ(worker.writeMemory(0x0A0, {'P', 'a', 's', 's', 'W', 'o', 'r', 'd', ':'}), kResultSuccess);

    SimState saved;
    ASSERT_EQ(LoadSimState(path, saved).reason, "");
    EXPECT_EQ(saved.memory[0xA0], 'P');
    EXPECT_EQ(saved.savedAt, now);
    EXPECT_EQ(saved.memory[0x202], 0x10) << "clock ran on to 10:00";

    // A second session while one is open finds the port held.
    const TmexSession s = load.driver->TMExtendedStartSession(1, kPortTypeUsb, nullptr);
    EXPECT_GT(s, 0);
    EXPECT_EQ(load.driver->TMExtendedStartSession(1, kPortTypeUsb, nullptr), kResultPortBusy);
    EXPECT_EQ(load.driver->TMSetup(s + 1), kTmexInvalidSession);
    load.driver->TMEndSession(s);
}

} // namespace
} // namespace ondrel
