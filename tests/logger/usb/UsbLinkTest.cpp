// The USB backend: the DS2490's requests and status packet, and the whole
// stack (driver, worker, session monitor) over an emulated DS2490 with
// simulated DS1921 loggers behind it. The same operations on the simulated
// bus directly are the reference: over USB they must leave the same bytes.
#include "support/MonitorRig.h"
#include "support/UsbRig.h"

#include "logger/TmexBackends.h"
#include "logger/usb/Ds2490.h"
#include "shell/Cp932.h"

#include <gtest/gtest.h>

#include <utility>

namespace ondrel {
namespace {

using D = Ds1921Device;
using test::EmulatedDs2490;
using test::kT0;
using test::MonitorRig;
using test::UsbRig;
namespace ds = ds2490;

// ---- encoders and the status packet ------------------------------------------------

struct EncodeCase {
    const char* name;
    ds::Command command;
    std::uint8_t request;
    std::uint16_t value, index;
};

TEST(Ds2490Protocol, CommandsEncodeAsTheDatasheetsSetupPackets)
{
    const EncodeCase cases[] = {
        {"reset device", ds::ControlCommand(ds::kCtlResetDevice), 0, 0x0000, 0},
        {"halt when idle", ds::ControlCommand(ds::kCtlHaltExeIdle), 0, 0x0003, 0},
        {"flush EP3", ds::ControlCommand(ds::kCtlFlushRcvBuffer), 0, 0x0008, 0},
        {"regular speed", ds::SetSpeed(ds::Speed::Regular), 2, 0x0002, 0},
        {"flexible speed", ds::SetSpeed(ds::Speed::Flexible), 2, 0x0002, 1},
        {"overdrive", ds::SetSpeed(ds::Speed::Overdrive), 2, 0x0002, 2},
        {"pull-up enable", ds::ModeCommand(ds::kModPulseEnable, ds::kPulseSpue), 2, 0x0000, 0x0002},
        {"reset, overdrive", ds::Reset(ds::Speed::Overdrive), 1, 0x0042 | 0x0800 | 0x0001 | 0x0008, 2},
        {"reset, regular", ds::Reset(ds::Speed::Regular), 1, 0x0C4B & 0x084B, 0},
        {"write 1 slot", ds::BitIo(true), 1, 0x0020 | 0x0008 | 0x0001, 0},
        {"write 0 slot", ds::BitIo(false), 1, 0x0021, 0},
        {"slot with pull-up", ds::BitIo(false, true), 1, 0x1021, 0},
        {"byte", ds::ByteIo(0xA5), 1, 0x0053, 0xA5},
        {"block", ds::BlockIo(64), 1, 0x0075, 64},
        {"block after reset", ds::BlockIo(9, true), 1, 0x0175, 9},
        {"pulse", ds::Pulse(), 1, 0x0831, 0},
        {"search 4 ROMs", ds::SearchAccess(4), 1, 0x00F4 | 0x0001 | 0x0008 | 0x0800 | 0x4000 | 0x0100, 0x04F0},
        {"conditional search", ds::SearchAccess(1, 0xEC, false), 1, 0x48FD, 0x01EC},
    };
    for (const EncodeCase& c : cases) {
        EXPECT_EQ(c.command.request, c.request) << c.name;
        EXPECT_EQ(c.command.value, c.value) << c.name;
        EXPECT_EQ(c.command.index, c.index) << c.name;
    }
    // Pull-up times in 16 ms steps, rounded up; never 0 (forever) nor 255 (reserved).
    EXPECT_EQ(ds::PullUpDurationCode(1), 1);
    EXPECT_EQ(ds::PullUpDurationCode(16000), 1);
    EXPECT_EQ(ds::PullUpDurationCode(16001), 2);
    EXPECT_EQ(ds::PullUpDurationCode(512000), 32);
    EXPECT_EQ(ds::PullUpDurationCode(10'000'000), 254);
}

TEST(Ds2490Protocol, StatusPacketDecodes)
{
    EXPECT_FALSE(ds::DecodeStatus(std::vector<std::uint8_t>(15, 0)).has_value());

    std::vector<std::uint8_t> p{0x05, 0x02, 0x20, 0, 0, 0, 0, 0, 0x21, 0x75, 0x00, 1, 64, 3, 0, 0, 0xA5, 0x01, 0x04};
    const auto s = ds::DecodeStatus(p);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->speed, 2);
    EXPECT_EQ(s->pullUpDuration, 0x20);
    EXPECT_TRUE(s->pullUpActive());
    EXPECT_FALSE(s->idle()); // a command still waits in the FIFO
    EXPECT_EQ(s->commCommand, 0x0075);
    EXPECT_EQ(s->dataOutBytes, 64);
    EXPECT_EQ(s->dataInBytes, 3);
    EXPECT_EQ(s->results, (std::vector<std::uint8_t>{0xA5, 0x01, 0x04}));
    EXPECT_EQ(s->errorBits(), ds::kResultNrs | ds::kResultApp); // 0xA5 is no error
    EXPECT_EQ(ds::EncodeStatus(*s), p);

    // More than 16 result bytes: the rest is ignored.
    p.resize(16 + 40, 0x10);
    EXPECT_EQ(ds::DecodeStatus(p)->results.size(), 16u);

    EXPECT_EQ(ds::ResetOutcome(0), BusReset::Presence);
    EXPECT_EQ(ds::ResetOutcome(ds::kResultApp), BusReset::Presence);
    EXPECT_EQ(ds::ResetOutcome(ds::kResultNrs), BusReset::NoPresence);
    EXPECT_EQ(ds::ResetOutcome(ds::kResultNrs | ds::kResultSh), BusReset::Short);
}

// ---- the bus over the emulated adapter ---------------------------------------------

struct BusRig {
    UsbRig usb{{NewSimState(Ds1921Model::G, 0x123456789, kT0)}};
    Ds2490Bus bus;
    OneWireLink link{bus};
    BusRig() { EXPECT_TRUE(bus.attach(usb.adapter->Open().transport)); }
};

TEST(Ds2490Bus, LinkOperationsMatchTheSimulatedBus)
{
    BusRig rig;
    test::SimRig ref; // the same logger on the simulated bus alone

    // Search: the logger and the adapter's ID chip, in ROM order.
    SearchState search;
    ASSERT_EQ(rig.link.searchNext(search), LinkStatus::Ok);
    EXPECT_EQ(search.rom[0], 0x01);
    ASSERT_EQ(rig.link.searchNext(search), LinkStatus::Ok);
    EXPECT_EQ(search.rom, rig.usb.loggers[0]->rom());
    EXPECT_EQ(rig.link.searchNext(search), LinkStatus::NoPresence);

    // A read across several bulk packets (the adapter moves 64 bytes a time).
    for (OneWireLink* link : {&rig.link, &ref.link}) {
        ASSERT_EQ(link->skipRom(), LinkStatus::Ok);
    }
    std::vector<std::uint8_t> a(3 + 300, 0xFF), b = a;
    a[0] = b[0] = 0xF0;
    a[2] = b[2] = 0x02; // from the register page on
    EXPECT_EQ(rig.link.block(a), 303);
    EXPECT_EQ(ref.link.block(b), 303);
    EXPECT_EQ(a, b);

    // A page read with CRC.
    std::array<std::uint8_t, 32> page{}, refPage{};
    ASSERT_EQ(rig.link.matchRom(rig.usb.loggers[0]->rom()), LinkStatus::Ok);
    ASSERT_EQ(rig.link.readPageStart(16, page), LinkStatus::Ok);
    ASSERT_EQ(ref.link.matchRom(ref.dev->rom()), LinkStatus::Ok);
    ASSERT_EQ(ref.link.readPageStart(16, refPage), LinkStatus::Ok);
    EXPECT_EQ(page, refPage);
    EXPECT_EQ(rig.bus.recoveries(), 0);
}

TEST(Ds2490Bus, OverdriveAndStrongPullUpReachTheAdapter)
{
    BusRig rig;
    // Overdrive Skip ROM at standard speed, then everything at overdrive.
    ASSERT_EQ(rig.link.reset(), LinkStatus::Ok);
    ASSERT_GE(rig.link.touchByte(0x3C), 0);
    ASSERT_TRUE(rig.bus.setSpeed(BusSpeed::Overdrive));
    EXPECT_EQ(rig.usb.adapter->speedCode(), 2);
    EXPECT_EQ(rig.usb.bus->speed(), BusSpeed::Overdrive);
    ASSERT_EQ(rig.link.skipRom(), LinkStatus::Ok); // an overdrive reset: the logger answers
    const auto& last = rig.usb.adapter->requests();
    const bool sentOverdriveReset = std::any_of(last.begin(), last.end(), [](const EmulatedDs2490::Request& r) {
        return r.request == 1 && (r.value & 0xF6) == 0x42 && r.index == 2;
    });
    EXPECT_TRUE(sentOverdriveReset);
    std::vector<std::uint8_t> frame{0xF0, 0x00, 0x02, 0xFF, 0xFF};
    ASSERT_EQ(rig.link.block(frame), 5);
    EXPECT_EQ(frame[3], rig.usb.mem()[0x200]);
    EXPECT_GT(rig.usb.bus->wireMicros(), 0.0);

    // Back to standard speed: a standard reset brings the logger back too.
    ASSERT_TRUE(rig.bus.setSpeed(BusSpeed::Standard));
    EXPECT_EQ(rig.usb.adapter->speedCode(), 0);
    EXPECT_EQ(rig.link.reset(), LinkStatus::Ok);
    EXPECT_EQ(rig.usb.loggers[0]->speed(), BusSpeed::Standard);

    // Strong pull-up: 0.5 s as 32 × 16 ms, one pulse.
    EXPECT_TRUE(rig.bus.strongPullUp(std::chrono::milliseconds(500)));
    EXPECT_EQ(rig.usb.adapter->pulses(), 1);
    EXPECT_EQ(rig.usb.adapter->pullUpDuration(), 32);
}

TEST(Ds2490Bus, AdaptersOwnSearchFindsWhatTheLinksSearchFinds)
{
    UsbRig usb({NewSimState(Ds1921Model::G, 0x1111, kT0), NewSimState(Ds1921Model::H, 0x2222, kT0),
                NewSimState(Ds1921Model::Z, 0x3333, kT0)});
    Ds2490Bus bus;
    ASSERT_TRUE(bus.attach(usb.adapter->Open().transport));
    OneWireLink link(bus);
    std::vector<RomCode> bySlots;
    SearchState state;
    while (link.searchNext(state) == LinkStatus::Ok)
        bySlots.push_back(state.rom);
    ASSERT_EQ(bySlots.size(), 4u);

    // Two at a time: the first answer says where to go on.
    std::vector<RomCode> byAdapter;
    std::array<std::uint8_t, 8> start{};
    for (int round = 0; round < 3; ++round) {
        const auto answer = bus.searchAccess(start, 2);
        ASSERT_TRUE(answer);
        byAdapter.insert(byAdapter.end(), answer->roms.begin(), answer->roms.end());
        if (!answer->nextStart)
            break;
        start = *answer->nextStart;
    }
    EXPECT_EQ(byAdapter, bySlots);

    // Nobody there: NRS and no ROM.
    UsbRig empty({}, false);
    ASSERT_TRUE(bus.attach(empty.adapter->Open().transport));
    const auto none = bus.searchAccess({}, 4);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->roms.empty());
    EXPECT_EQ(bus.lastErrorBits(), ds::kResultNrs);

    // The answer's groups: ROMs, then the next start; a partial group is dropped.
    std::vector<std::uint8_t> ep3(8 * 3 + 5, 0x11);
    ep3[16] = 0x77;
    const auto decoded = ds::DecodeSearchAnswer(ep3, 2);
    EXPECT_EQ(decoded.roms.size(), 2u);
    ASSERT_TRUE(decoded.nextStart);
    EXPECT_EQ((*decoded.nextStart)[0], 0x77);
    EXPECT_FALSE(ds::DecodeSearchAnswer(std::span(ep3).first(16), 2).nextStart);
}

TEST(UsbLink, OverdrivePageRunReadsThePagesAtOverdrive)
{
    UsbRig usb;
    const auto driver = usb.MakeDriver();
    driver->SetOverdrive(true);
    const TmexSession s = driver->TMExtendedStartSession(1, kPortTypeUsb, nullptr);
    ASSERT_GT(s, 0);
    TmexStateBuffer state;
    ASSERT_EQ(driver->TMSetup(s), kResultSuccess);
    ASSERT_EQ(driver->TMFamilySearchSetup(s, state, 0x21), kResultSuccess);
    ASSERT_EQ(driver->TMNext(s, state), kResultSuccess);
    for (int page = 16; page <= 18; ++page) {
        std::array<std::uint8_t, 32> buffer{};
        ASSERT_EQ(driver->TMExtendedReadPage(s, state, page, buffer.data(), 0), 32) << page;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), usb.mem().begin() + page * 32)) << page;
    }
    EXPECT_EQ(usb.adapter->speedCode(), 2);
    EXPECT_EQ(usb.loggers[0]->speed(), BusSpeed::Overdrive);
    EXPECT_EQ(driver->TMEndSession(s), kResultSuccess);
}

struct ResetCase {
    BusReset forced;
    LinkStatus link;
    TmexResult touchReset;
};

TEST(Ds2490Bus, NoPresenceAndShortComeFromTheResultCodes)
{
    const ResetCase cases[] = {
        {BusReset::NoPresence, LinkStatus::NoPresence, kResultNoDevice},
        {BusReset::Short, LinkStatus::AdapterError, kTmexAdapterError},
    };
    for (const ResetCase& c : cases) {
        UsbRig usb;
        const auto driver = usb.MakeDriver();
        const TmexSession s = driver->TMExtendedStartSession(1, kPortTypeUsb, nullptr);
        ASSERT_GT(s, 0);
        usb.bus->forceResetAnswer(c.forced, 2);
        EXPECT_EQ(driver->link().reset(), c.link);
        EXPECT_EQ(driver->TMTouchReset(s), c.touchReset);
        EXPECT_EQ(driver->TMTouchReset(s), kResultSuccess); // the line is fine again
        EXPECT_EQ(driver->bus().recoveries(), 0);
    }
    // An empty bus: nobody answers the reset.
    UsbRig empty({}, false);
    const auto driver = empty.MakeDriver();
    const TmexSession s = driver->TMExtendedStartSession(1, kPortTypeUsb, nullptr);
    EXPECT_EQ(driver->TMTouchReset(s), kResultNoDevice);
    EXPECT_EQ(driver->bus().lastErrorBits(), ds::kResultNrs);
}

// ---- end to end through the session monitor ----------------------------------------

TSokuteiJouken Conditions(TDateTime start)
{
    TSokuteiJouken s{};
    StoreString(s.MeasID, "USB 経由の試験");
    StoreString(s.Memo1, "冷蔵庫の上段");
    StoreString(s.PassWord, "ab12");
    s.StartTime = start;
    s.Interval = 1;
    s.RollOver = false;
    s.TempHighB = 200;
    s.TempLowB = 50;
    s.TempHighSet = true;
    return s;
}

// What a monitor shows of the logger, to compare two backends.
std::vector<std::string> Mirror(TFormOndrelTmex& m)
{
    return {m.ROMStr(),
            m.KataBan(),
            std::to_string(m.Running()),
            std::to_string(m.MissionCnt()),
            std::to_string(m.RuisekiCnt()),
            std::to_string(m.RealTime()),
            std::to_string(m.MissionTime()),
            ReadString(m.SokuteiJouken().MeasID),
            std::to_string(m.SokuteiJouken().Interval),
            m.CurrentPanelState().text};
}

class UsbEndToEnd : public ::testing::TestWithParam<Ds1921Model> {};

TEST_P(UsbEndToEnd, StartStatusDownloadAndStopLeaveTheSameBytesAsTheSimulatedBus)
{
    const SimState state = NewSimState(GetParam(), 0x2468ACE, kT0);
    MonitorRig sim(state);
    UsbRig usb({state});
    usb.StartMonitor();
    for (TFormOndrelTmex* m : {&sim.m(), &usb.m()})
        ASSERT_EQ(m->GetThermochronInformation(true), kResultSuccess);
    EXPECT_EQ(Mirror(usb.m()), Mirror(sim.m()));

    // Start.
    ASSERT_EQ(sim.m().StartMission(Conditions(sim.now())), kResultSuccess);
    ASSERT_EQ(usb.m().StartMission(Conditions(usb.now())), kResultSuccess);
    EXPECT_EQ(usb.mem(), sim.mem());
    EXPECT_TRUE(usb.mem()[D::kStatus] & D::kMip);

    // Status after 90 samples.
    sim.advance(90 * 60);
    usb.advance(90 * 60);
    sim.tick();
    usb.tick();
    EXPECT_EQ(usb.m().MissionCnt(), 90);
    EXPECT_EQ(Mirror(usb.m()), Mirror(sim.m()));

    // Download: the same 2112 bytes.
    ASSERT_EQ(sim.m().DownloadLog(), kResultSuccess);
    ASSERT_EQ(usb.m().DownloadLog(), kResultSuccess);
    EXPECT_EQ(usb.m().DownloadBuffer(), sim.m().DownloadBuffer());

    // Stop.
    sim.m().SetPassWordCheck([](const std::string&) { return true; });
    usb.m().SetPassWordCheck([](const std::string&) { return true; });
    ASSERT_EQ(sim.m().StopMission(), kResultSuccess);
    ASSERT_EQ(usb.m().StopMission(), kResultSuccess);
    EXPECT_FALSE(usb.mem()[D::kStatus] & D::kMip);
    EXPECT_EQ(usb.mem(), sim.mem());
    EXPECT_EQ(usb.driver->bus().recoveries(), 0);
}

INSTANTIATE_TEST_SUITE_P(Models, UsbEndToEnd, ::testing::Values(Ds1921Model::G, Ds1921Model::H));

// A rig with a mission of 200 samples running, over USB.
struct RunningRig : UsbRig {
    RunningRig()
    {
        StartMonitor();
        EXPECT_EQ(m().GetThermochronInformation(true), kResultSuccess);
        EXPECT_EQ(m().StartMission(Conditions(now())), kResultSuccess);
        advance(200 * 60);
        tick();
        EXPECT_EQ(m().MissionCnt(), 200);
    }
};

TEST(UsbLink, UnplugMidDownloadFailsAtOnceAndTheNextPollSeesNoAdapter)
{
    RunningRig rig;
    const TmexInfoBuffer before = rig.m().DownloadBuffer();
    bool unplugged = false;
    QObject::connect(rig.monitor.get(), &TFormOndrelTmex::PBPosition, [&](int) {
        if (!std::exchange(unplugged, true))
            rig.adapter->Unplug(); // after the first log page
    });
    const TmexResult r = rig.m().DownloadLog();
    ASSERT_TRUE(unplugged);
    EXPECT_LT(r, 0);
    // The bus gave up at the first transfer that found the device gone;
    // nothing waited on it (each further call fails without a transfer).
    EXPECT_LE(rig.adapter->transfersWhileUnplugged(), 1u);
    EXPECT_EQ(rig.m().DownloadBuffer(), before); // no partial download handed on

    rig.tick(); // the next poll
    EXPECT_EQ(rig.m().Return(), kResultNoDevice);
    EXPECT_EQ(rig.m().ROMStr(), "");
    EXPECT_EQ(rig.m().CurrentPanelState().text, "専用ケーブル未装着(-10)");

    // Plugged in again: found on the next poll, and the download works.
    rig.adapter->PlugIn();
    rig.tick();
    EXPECT_EQ(rig.m().Return(), kResultSuccess);
    ASSERT_EQ(rig.m().DownloadLog(), kResultSuccess);
    const TmexInfoBuffer& b = rig.m().DownloadBuffer();
    EXPECT_TRUE(std::equal(b.begin() + 64, b.begin() + 64 + 200, rig.mem().begin() + D::kLog));
    EXPECT_EQ(rig.adapter->opens(), 2);
}

TEST(UsbLink, HungAdapterFailsWithinOnePollAndIsOpenedAfresh)
{
    RunningRig rig;
    bool frozen = false;
    QObject::connect(rig.monitor.get(), &TFormOndrelTmex::PBPosition, [&](int) {
        if (!std::exchange(frozen, true))
            rig.adapter->Freeze();
    });
    EXPECT_LT(rig.m().DownloadLog(), 0);
    // One request and a few status polls timed out, then nothing more was
    // tried in that session (each would have cost a whole timeout).
    EXPECT_LE(rig.adapter->transfersWhileFrozen(), 4u);

    rig.adapter->Freeze(false); // e.g. after a power cycle of the adapter
    rig.tick();
    EXPECT_EQ(rig.m().Return(), kResultSuccess);
    EXPECT_EQ(rig.adapter->opens(), 2);
}

struct StuckCase {
    const char* name;
    bool onlyReset;
    int halts, deviceResets;
};

TEST(UsbLink, StuckAdapterIsRecoveredAndTheNextReadWorks)
{
    const StuckCase cases[] = {
        {"halt and flush free it", false, 1, 1},
        {"only a device reset frees it", true, 1, 2},
    };
    for (const StuckCase& c : cases) {
        RunningRig rig;
        rig.adapter->StickCommand(40, c.onlyReset); // somewhere in the page run
        const TmexResult first = rig.m().DownloadLog();
        EXPECT_FALSE(rig.adapter->stuck()) << c.name;
        EXPECT_EQ(rig.driver->bus().recoveries(), 1) << c.name;
        EXPECT_EQ(rig.adapter->halts(), c.halts) << c.name;
        EXPECT_EQ(rig.adapter->deviceResets(), c.deviceResets) << c.name; // one at the open
        if (first != kResultSuccess)
            ASSERT_EQ(rig.m().DownloadLog(), kResultSuccess) << c.name;
        const TmexInfoBuffer& b = rig.m().DownloadBuffer();
        EXPECT_TRUE(std::equal(b.begin() + 64, b.begin() + 64 + 200, rig.mem().begin() + D::kLog)) << c.name;
    }
}

TEST(UsbLink, OverflowedControlPipeIsResetOnTheNextCommand)
{
    RunningRig rig;
    rig.adapter->OverflowEp0();
    rig.tick();
    rig.tick();
    EXPECT_EQ(rig.m().Return(), kResultSuccess);
    EXPECT_GE(rig.adapter->deviceResets(), 2);
}

TEST(UsbLink, NoAdapterLoadsAndSaysWhyUntilOneIsPluggedIn)
{
    UsbRig rig;
    rig.adapter->Unplug();
    TmexDriverLoad load = LoadUsbDriver(rig.Opener());
    ASSERT_EQ(load.result, kResultSuccess);
    EXPECT_EQ(load.message, "no USB adapter (DS2490) is plugged in");
    TmexDriver& d = *load.driver;
    EXPECT_EQ(d.TMExtendedStartSession(1, kPortTypeUsb, nullptr), kResultNoDevice);
    rig.adapter->PlugIn();
    const TmexSession s = d.TMExtendedStartSession(1, kPortTypeUsb, nullptr);
    ASSERT_GT(s, 0);
    EXPECT_EQ(d.TMTouchReset(s), kResultSuccess);
    EXPECT_EQ(d.TMEndSession(s), kResultSuccess);
}

TEST(UsbLink, PortTexts)
{
    // Without an adapter on this machine: the driver loads and says why.
    for (const char* port : {"usb", "usb:2"}) {
        const TmexDriverLoad load = LoadTmexDriver(port);
        EXPECT_EQ(load.result, kResultSuccess) << port;
        if (load.driver && !load.message.empty())
            EXPECT_EQ(load.driver->TMExtendedStartSession(1, kPortTypeUsb, nullptr), kResultNoDevice) << port;
    }
    for (const char* port : {"usb:0", "usb:x", "usb:1x", "usb:-1"}) {
        const TmexDriverLoad load = LoadTmexDriver(port);
        EXPECT_EQ(load.driver, nullptr) << port;
        EXPECT_NE(load.message.find("usb:N"), std::string::npos) << port;
    }
}

} // namespace
} // namespace ondrel
