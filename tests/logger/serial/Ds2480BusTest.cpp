// The DS2480B bus over an in-memory line with a scripted adapter in front of
// a simulated DS1921: what goes over the serial line for each 1-Wire action,
// the calibration, the baud change and its fallback, the search
// accelerator, strong pull-up, overdrive, and every answer that does not fit.
#include "support/Ds2480TestPeer.h"

#include "logger/OneWireCrc.h"
#include "logger/OneWireLink.h"
#include "logger/serial/Ds2480Bus.h"
#include "logger/serial/SerialTmexDriver.h"
#include "logger/sim/Ds1921Device.h"
#include "logger/sim/SimStateFile.h"
#include "logger/sim/SimulatedBus.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ondrel {
namespace {

using namespace std::chrono_literals;
using test::Ds2480TestPeer;

constexpr std::int64_t kT0 = 1709251230;

using Bytes = std::vector<std::uint8_t>;

// A DS1921 on a simulated bus, the scripted adapter, the line and the bus
// under test.
struct Rig {
    SimulatedBus wire{[] { return kT0; }};
    std::shared_ptr<Ds1921Device> dev = MakeDevice(NewSimState(Ds1921Model::G, 0x123456789, kT0));
    Ds2480TestPeer peer{wire};
    MemoryLine* line = nullptr;
    Ds2480Bus bus;

    explicit Rig(Ds2480Options options = {}) : bus(options) { wire.attach(dev); }

    std::unique_ptr<MemoryLine> makeLine()
    {
        auto l = std::make_unique<MemoryLine>(
            [this](std::span<const std::uint8_t> written, int baud) { return peer.feed(written, baud); });
        l->setBreakHandler([this] { peer.onBreak(); });
        line = l.get();
        return l;
    }
    AdapterState attach() { return bus.attach(makeLine()); }
    // What was written from this mark on.
    std::size_t mark() const { return line->written().size(); }
    Bytes since(std::size_t m) const
    {
        return Bytes(line->written().begin() + static_cast<std::ptrdiff_t>(m), line->written().end());
    }
};

Ds2480Options Plain(int baud = 9600)
{
    Ds2480Options o;
    o.baud = baud;
    o.timing.flexible = false;
    return o;
}

TEST(Ds2480Bus, CalibrationThenBaudChange)
{
    Rig rig;
    ASSERT_EQ(rig.attach(), AdapterState::Ready) << rig.bus.lastError();
    // E3 71 (for a peer that sees no break: command mode, 9600 baud), break,
    // timing byte C1, the flexible parameters, a read of the baud rate and
    // one bit; then 115200 and its read-back.
    EXPECT_EQ(rig.line->written(), (Bytes{0xE3, 0x71, 0xC1, 0x17, 0x45, 0x5B, 0x0F, 0x95, 0x77, 0x0F}));
    EXPECT_EQ(rig.line->breaks(), 1u);
    EXPECT_EQ(rig.bus.baud(), 115200);
    EXPECT_EQ(rig.peer.baudCode(), 3);
    EXPECT_FALSE(rig.bus.baudFellBack());
}

TEST(Ds2480Bus, BaudChangeRefusedFallsBackTo9600)
{
    Rig rig;
    rig.peer.refuseBaudChange = true;
    ASSERT_EQ(rig.attach(), AdapterState::Ready) << rig.bus.lastError();
    EXPECT_TRUE(rig.bus.baudFellBack());
    EXPECT_EQ(rig.bus.baud(), 9600);
    EXPECT_EQ(rig.line->breaks(), 2u); // the fallback starts over with a break
    EXPECT_EQ(rig.bus.reset(), BusReset::Presence);
}

TEST(Ds2480Bus, ReadRomSequenceOfTheDatasheet)
{
    Rig rig(Plain());
    ASSERT_EQ(rig.attach(), AdapterState::Ready);
    const std::size_t m = rig.mark();
    ASSERT_EQ(rig.bus.reset(), BusReset::Presence);
    Bytes frame(9, 0xFF);
    frame[0] = 0x33;
    ASSERT_EQ(rig.bus.block(frame), 9);
    ASSERT_EQ(rig.bus.reset(), BusReset::Presence);
    // C1 -> CD, E1, 33 FFx8 -> ROM, E3, C1 -> CD.
    EXPECT_EQ(rig.since(m), (Bytes{0xC1, 0xE1, 0x33, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE3, 0xC1}));
    EXPECT_TRUE(std::equal(rig.dev->rom().begin(), rig.dev->rom().end(), frame.begin() + 1));
    EXPECT_EQ(rig.bus.lastResetAnswer(), ds2480::ResetAnswer::Presence);
}

TEST(Ds2480Bus, DataByteE3IsSentTwiceAndAnsweredOnce)
{
    Rig rig(Plain(115200));
    ASSERT_EQ(rig.attach(), AdapterState::Ready);
    OneWireLink link(rig.bus);
    // Write E3 E3 01 into the scratchpad and read it back.
    ASSERT_EQ(link.skipRom(), LinkStatus::Ok);
    const std::size_t m = rig.mark();
    Bytes write{0x0F, 0x00, 0x00, 0xE3, 0xE3, 0x01};
    ASSERT_EQ(link.block(write), 6);
    EXPECT_EQ(rig.since(m), (Bytes{0x0F, 0x00, 0x00, 0xE3, 0xE3, 0xE3, 0xE3, 0x01}));
    ASSERT_EQ(link.skipRom(), LinkStatus::Ok);
    Bytes read(1 + 3 + 3, 0xFF);
    read[0] = 0xAA;
    ASSERT_EQ(link.block(read), 7);
    EXPECT_EQ(Bytes(read.begin() + 4, read.end()), (Bytes{0xE3, 0xE3, 0x01}));
}

TEST(Ds2480Bus, SearchRunsOnTheAccelerator)
{
    Rig rig;
    // A second device on the bus: the search finds both, in ROM order.
    auto other = MakeDevice(NewSimState(Ds1921Model::H, 0x0AB, kT0));
    rig.wire.attach(other);
    ASSERT_EQ(rig.attach(), AdapterState::Ready);
    OneWireLink link(rig.bus);
    SearchState state;
    std::vector<RomCode> found;
    while (link.searchNext(state) == LinkStatus::Ok)
        found.push_back(state.rom);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(rig.peer.searchPasses(), 2u);

    // The same as the bit-by-bit search on the bare bus.
    OneWireLink bare(rig.wire);
    SearchState s2;
    std::vector<RomCode> expected;
    while (bare.searchNext(s2) == LinkStatus::Ok)
        expected.push_back(s2.rom);
    EXPECT_EQ(found, expected);

    // Family search and the verification along one ROM.
    SearchState fam;
    OneWireLink::searchFamily(fam, 0x21);
    ASSERT_EQ(link.searchNext(fam), LinkStatus::Ok);
    EXPECT_EQ(fam.rom[0], 0x21);
    EXPECT_EQ(link.verifyRom(rig.dev->rom()), LinkStatus::Ok);
    RomCode absent = rig.dev->rom();
    absent[3] ^= 0x10;
    absent[7] = Crc8(std::span<const std::uint8_t>(absent.data(), 7));
    EXPECT_EQ(link.verifyRom(absent), LinkStatus::NoPresence);
    rig.wire.detach(rig.dev.get());
    rig.wire.detach(other.get());
    EXPECT_EQ(link.verifyRom(rig.dev->rom()), LinkStatus::NoPresence);
}

TEST(Ds2480Bus, SearchPassOnTheLine)
{
    Rig rig(Plain());
    ASSERT_EQ(rig.attach(), AdapterState::Ready);
    std::array<std::uint8_t, 8> directions{};
    directions[0] = 0x0D; // ROM bits 0, 2, 3 -> stream bits 1, 5, 7: A2h
    const auto request = ds2480::EncodeSearch(directions);
    ASSERT_EQ(rig.bus.reset(), BusReset::Presence);
    ASSERT_EQ(rig.bus.touchByte(0xF0), 0xF0);
    const std::size_t m = rig.mark();
    const SearchPass pass = rig.bus.searchPass(directions);
    EXPECT_EQ(pass.outcome, SearchPass::Outcome::Done);
    Bytes expected{0xE3, 0xB1, 0xE1};
    ds2480::AppendData(expected, request);
    expected.push_back(0xE3);
    expected.push_back(0xA1);
    EXPECT_EQ(rig.since(m), expected);
    EXPECT_EQ(pass.rom, rig.dev->rom());
}

TEST(Ds2480Bus, GarbledResetAnswerIsAnAdapterErrorThenRecalibrates)
{
    for (std::uint8_t garbled : {0x00, 0xFF, 0x33, 0xC1, 0x91}) {
        Rig rig;
        ASSERT_EQ(rig.attach(), AdapterState::Ready);
        rig.peer.nextResetAnswer = garbled;
        EXPECT_EQ(rig.bus.reset(), BusReset::AdapterError) << int(garbled);
        EXPECT_EQ(rig.bus.state(), AdapterState::Uncalibrated);
        EXPECT_NE(rig.bus.lastError().find("no reset answer"), std::string::npos) << rig.bus.lastError();
        // The next use calibrates afresh.
        EXPECT_EQ(rig.bus.reset(), BusReset::Presence) << rig.bus.lastError();
        EXPECT_EQ(rig.line->breaks(), 2u);
    }
}

TEST(Ds2480Bus, ResetAnswersOfTheBus)
{
    Rig rig;
    ASSERT_EQ(rig.attach(), AdapterState::Ready);
    rig.wire.forceResetAnswer(BusReset::Short);
    EXPECT_EQ(rig.bus.reset(), BusReset::Short);
    rig.wire.detach(rig.dev.get());
    EXPECT_EQ(rig.bus.reset(), BusReset::NoPresence);
    rig.peer.nextResetAnswer = 0xCE; // alarming presence is a presence
    EXPECT_EQ(rig.bus.reset(), BusReset::Presence);
    EXPECT_EQ(rig.bus.lastResetAnswer(), ds2480::ResetAnswer::AlarmingPresence);
}

TEST(Ds2480Bus, BytesNobodyAskedForPutTheBusOutOfStep)
{
    Rig rig;
    ASSERT_EQ(rig.attach(), AdapterState::Ready);
    rig.peer.extraAnswersAfterReset = 1;
    EXPECT_EQ(rig.bus.reset(), BusReset::Presence);
    // The stray byte is not taken for the answer of the next byte.
    EXPECT_LT(rig.bus.touchByte(0xCC), 0);
    EXPECT_EQ(rig.bus.state(), AdapterState::Uncalibrated);
    // A reset calibrates afresh and goes on.
    EXPECT_EQ(rig.bus.reset(), BusReset::Presence);
    EXPECT_EQ(rig.bus.touchByte(0x33), 0x33);
}

TEST(Ds2480Bus, DroppedAnswerIsAShortBlock)
{
    for (int baud : {9600, 115200}) {
        Rig rig(Plain(baud));
        ASSERT_EQ(rig.attach(), AdapterState::Ready);
        ASSERT_EQ(rig.bus.reset(), BusReset::Presence);
        rig.peer.dropAnswerAt = rig.peer.answered() + 5;
        Bytes frame(12, 0xFF);
        frame[0] = 0x33;
        const int moved = rig.bus.block(frame);
        EXPECT_GE(moved, 0) << baud;
        EXPECT_LT(moved, 12) << baud;
        EXPECT_EQ(rig.bus.state(), AdapterState::Uncalibrated);
        EXPECT_EQ(rig.bus.reset(), BusReset::Presence);
    }
}

TEST(Ds2480Bus, BadBitAnswerIsAnError)
{
    for (std::uint8_t garbled : {0x92, 0x81, 0xCD, 0x00}) {
        Rig rig;
        ASSERT_EQ(rig.attach(), AdapterState::Ready);
        EXPECT_EQ(rig.bus.touchBit(true), 1); // an idle bus reads 1
        rig.peer.nextBitAnswer = garbled;
        EXPECT_EQ(rig.bus.touchBit(true), -1) << int(garbled);
        EXPECT_EQ(rig.bus.state(), AdapterState::Uncalibrated);
        EXPECT_EQ(rig.bus.touchBit(false), 0); // calibrated afresh
    }
}

TEST(Ds2480Bus, VanishedLineFailsAtOnceAndForGood)
{
    Rig rig;
    ASSERT_EQ(rig.attach(), AdapterState::Ready);
    rig.line->vanish();
    EXPECT_EQ(rig.bus.reset(), BusReset::AdapterError);
    EXPECT_EQ(rig.bus.state(), AdapterState::Gone);
    EXPECT_LT(rig.bus.touchBit(true), 0);
    Bytes b{0x33};
    EXPECT_LT(rig.bus.block(b), 0);
    EXPECT_FALSE(rig.bus.strongPullUp(1ms));
    EXPECT_EQ(rig.bus.searchPass({}).outcome, SearchPass::Outcome::AdapterError);
    EXPECT_EQ(rig.line->breaks(), 1u); // no calibration on a vanished line
}

TEST(Ds2480Bus, SilentAdapterDoesNotCalibrate)
{
    Rig rig;
    rig.peer.silent = true;
    EXPECT_EQ(rig.attach(), AdapterState::NoAnswer);
    EXPECT_NE(rig.bus.lastError().find("no DS2480B answered the calibration"), std::string::npos)
        << rig.bus.lastError();
    EXPECT_EQ(rig.bus.reset(), BusReset::AdapterError);
}

TEST(Ds2480Bus, StrongPullUpIsAPulse)
{
    Rig rig(Plain());
    ASSERT_EQ(rig.attach(), AdapterState::Ready);
    std::size_t m = rig.mark();
    EXPECT_TRUE(rig.bus.strongPullUp(500us));
    EXPECT_EQ(rig.since(m), (Bytes{0x31, 0xED})); // SPUD 16.4 ms, pulse
    EXPECT_EQ(rig.peer.pulses(), 1u);

    // Longer than the longest preset: infinite, ended by the host with F1h.
    m = rig.mark();
    const auto pausedBefore = rig.line->paused();
    EXPECT_TRUE(rig.bus.strongPullUp(2s));
    EXPECT_EQ(rig.since(m), (Bytes{0x3F, 0xED, 0xF1}));
    EXPECT_GE(rig.line->paused() - pausedBefore, 2s);

    // From data mode: back to command mode first.
    ASSERT_EQ(rig.bus.reset(), BusReset::Presence);
    ASSERT_EQ(rig.bus.touchByte(0xCC), 0xCC);
    m = rig.mark();
    EXPECT_TRUE(rig.bus.strongPullUp(100ms));
    EXPECT_EQ(rig.since(m), (Bytes{0xE3, 0x35, 0xED}));
}

TEST(Ds2480Bus, OverdriveSpeed)
{
    Rig rig;
    ASSERT_EQ(rig.attach(), AdapterState::Ready);
    OneWireLink link(rig.bus);
    // Overdrive Skip ROM at standard speed, then everything at overdrive.
    ASSERT_EQ(link.reset(), LinkStatus::Ok);
    ASSERT_EQ(link.touchByte(0x3C), 0x3C);
    std::size_t m = rig.mark();
    ASSERT_TRUE(rig.bus.setSpeed(BusSpeed::Overdrive));
    EXPECT_EQ(rig.since(m), (Bytes{0xE3, 0xA9})); // speed bits of a search-off command
    EXPECT_TRUE(rig.peer.overdrive());
    EXPECT_EQ(rig.dev->speed(), BusSpeed::Overdrive);
    m = rig.mark();
    ASSERT_EQ(link.reset(), LinkStatus::Ok);
    EXPECT_EQ(rig.since(m), (Bytes{0xC9}));
    Bytes frame(9, 0xFF);
    frame[0] = 0x33;
    ASSERT_EQ(link.block(frame), 9);
    EXPECT_TRUE(std::equal(rig.dev->rom().begin(), rig.dev->rom().end(), frame.begin() + 1));
    // A bit at overdrive, then back to standard (flexible) speed.
    m = rig.mark();
    EXPECT_EQ(link.touchBit(true), 1);
    EXPECT_EQ(rig.since(m), (Bytes{0xE3, 0x99}));
    ASSERT_TRUE(rig.bus.setSpeed(BusSpeed::Standard));
    m = rig.mark();
    ASSERT_EQ(link.reset(), LinkStatus::Ok); // a standard reset brings the device back
    EXPECT_EQ(rig.since(m), (Bytes{0xC5}));
    EXPECT_EQ(rig.dev->speed(), BusSpeed::Standard);
}

TEST(Ds2480Bus, DetachLeavesTheAdapterAt9600)
{
    Rig rig;
    ASSERT_EQ(rig.attach(), AdapterState::Ready);
    ASSERT_EQ(rig.bus.reset(), BusReset::Presence);
    ASSERT_EQ(rig.bus.touchByte(0xCC), 0xCC); // in data mode now
    ASSERT_EQ(rig.peer.baudCode(), 3);
    rig.bus.detach(); // E3h, then RBR 9600 (71h)
    EXPECT_EQ(rig.peer.baudCode(), 0);
    EXPECT_EQ(rig.bus.state(), AdapterState::Closed);
}

// ---- the driver --------------------------------------------------------------

TEST(SerialTmexDriver, PortText)
{
    struct Case {
        const char* argument;
        bool ok;
        const char* device;
        int baud;
        bool flexible;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", true, "/dev/ttyUSB0", 115200, true},
        {"/dev/ttyS0,9600", true, "/dev/ttyS0", 9600, true},
        {"/dev/pts/3,57600,standard", true, "/dev/pts/3", 57600, false},
        {"/dev/ttyS1,flexible,19200", true, "/dev/ttyS1", 19200, true},
        {"", false, "", 0, false},
        {",9600", false, "", 0, false},
        {"/dev/ttyS0,38400", false, "", 0, false},
        {"/dev/ttyS0,fast", false, "", 0, false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto config = ParseSerialArgument(c.argument, error);
        ASSERT_EQ(config.has_value(), c.ok) << c.argument;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(config->device, c.device);
        EXPECT_EQ(config->bus.baud, c.baud);
        EXPECT_EQ(config->bus.timing.flexible, c.flexible);
    }
}

TEST(SerialTmexDriver, SessionsOverTheAdapter)
{
    Rig rig;
    int opens = 0;
    SerialTmexDriver driver({"mem", {}}, [&](const std::string&) {
        ++opens;
        return OpenedLine{PortOpenStatus::Ok, rig.makeLine(), {}};
    });
    ASSERT_EQ(driver.openAdapter(), kResultSuccess) << driver.adapterMessage();
    TmexStateBuffer state;
    const TmexSession s = driver.TMExtendedStartSession(1, kPortTypeSerial, nullptr);
    ASSERT_GT(s, 0);
    EXPECT_EQ(driver.TMSetup(s), kResultSuccess);
    EXPECT_EQ(driver.TMFamilySearchSetup(s, state, 0x21), kResultSuccess);
    ASSERT_EQ(driver.TMNext(s, state), kResultSuccess);
    std::array<std::uint8_t, 32> page{};
    for (int p : {0, 1, 16, 128, 129}) {
        ASSERT_EQ(driver.TMExtendedReadPage(s, state, p, page.data(), 0), 32) << p;
        EXPECT_TRUE(std::equal(page.begin(), page.end(), rig.dev->memory().begin() + p * 32)) << p;
    }
    EXPECT_EQ(driver.TMStrongAccess(s, state), kResultSuccess);
    EXPECT_EQ(driver.TMEndSession(s), kResultSuccess);

    // The line vanishes: the session's operations fail, the next session
    // start opens a fresh line.
    rig.line->vanish();
    const TmexSession s2 = driver.TMExtendedStartSession(1, kPortTypeSerial, nullptr);
    ASSERT_GT(s2, 0);
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(driver.TMSetup(s2), kResultSuccess);
    driver.TMEndSession(s2);
}

TEST(SerialTmexDriver, PortThatCannotBeUsed)
{
    struct Case {
        PortOpenStatus status;
        TmexResult expected;
    };
    for (const Case c : {Case{PortOpenStatus::Busy, kResultPortBusy}, Case{PortOpenStatus::NotFound, kResultNoDevice},
                         Case{PortOpenStatus::Error, kResultNoDevice}}) {
        SerialTmexDriver driver({"/dev/ttyX", {}}, [&](const std::string&) {
            return OpenedLine{c.status, nullptr, "/dev/ttyX: nope"};
        });
        EXPECT_EQ(driver.TMExtendedStartSession(1, kPortTypeSerial, nullptr), c.expected);
        EXPECT_NE(driver.adapterMessage().find("/dev/ttyX"), std::string::npos);
        // No session stays open behind a failed start.
        EXPECT_EQ(driver.TMSetup(1), kTmexInvalidSession);
    }
}

TEST(SerialTmexDriver, SilentAdapterIsNoDeviceWithAMessage)
{
    Rig rig;
    rig.peer.silent = true;
    int opens = 0;
    SerialTmexDriver driver({"mem", {}}, [&](const std::string&) {
        ++opens;
        return OpenedLine{PortOpenStatus::Ok, rig.makeLine(), {}};
    });
    EXPECT_EQ(driver.TMExtendedStartSession(1, kPortTypeSerial, nullptr), kResultNoDevice);
    EXPECT_NE(driver.adapterMessage().find("no DS2480B answered the calibration"), std::string::npos)
        << driver.adapterMessage();
    // The next polls do not calibrate again at once: a silent adapter costs
    // a second each time.
    EXPECT_EQ(driver.TMExtendedStartSession(1, kPortTypeSerial, nullptr), kResultNoDevice);
    EXPECT_EQ(opens, 1);
    EXPECT_FALSE(driver.adapterMessage().empty());
}

} // namespace
} // namespace ondrel
