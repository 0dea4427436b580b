// The serial backend on real pseudo-terminals: a thread plays the DS2480B on
// the master side (tests/support/Ds2480TestPeer.h) in front of a simulated
// DS1921, and the backend opens the slave like any serial device. The faults
// a real line has: the device vanishes mid-download or while polling, bytes
// get lost, a reset answer comes garbled, the adapter says nothing. Each
// ends in a result code within bounded time, and no page with a wrong byte
// is ever handed up.
#include "support/Ds2480TestPeer.h"

#include "logger/OndrelTmexMonitor.h"
#include "logger/TmexBackends.h"
#include "logger/serial/SerialPort.h"
#include "logger/serial/SerialTmexDriver.h"
#include "logger/sim/Ds1921Device.h"
#include "logger/sim/SimStateFile.h"
#include "logger/sim/SimulatedBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace ondrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Ds2480TestPeer;
using test::PtyPeer;

constexpr std::int64_t kT0 = 1709251230;

double SecondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

struct PtyRig {
    SimulatedBus wire{[] { return kT0; }};
    std::shared_ptr<Ds1921Device> dev = MakeDevice(NewSimState(Ds1921Model::G, 0x123456789, kT0));
    bool attached = (wire.attach(dev), true); // before the peer's thread starts
    Ds2480TestPeer peer{wire};
    PtyPeer pty{peer};

    std::string portText(const std::string& options = {}) const { return "serial:" + pty.slavePath() + options; }
    std::unique_ptr<SerialTmexDriver> driver(const std::string& options = {})
    {
        std::string error;
        auto config = ParseSerialArgument(pty.slavePath() + options, error);
        auto d = std::make_unique<SerialTmexDriver>(std::move(*config));
        d->openAdapter();
        pty.releaseSlave();
        return d;
    }
    // A page of the logger's memory, taken while the peer's thread keeps off.
    std::array<std::uint8_t, 32> page(int p)
    {
        return pty.withPeer([&](Ds2480TestPeer&) {
            std::array<std::uint8_t, 32> out;
            std::copy_n(dev->memory().begin() + p * 32, 32, out.begin());
            return out;
        });
    }
};

// The worker's download: search, then the register pages and the log.
struct PageRun {
    TmexResult result = kResultSuccess;
    int pagesRead = 0;
    bool wrongData = false;
};

PageRun ReadPages(TmexDriver& d, PtyRig& rig, int first, int last)
{
    PageRun run;
    const TmexSession s = d.TMExtendedStartSession(1, kPortTypeSerial, nullptr);
    if (s <= 0) {
        run.result = static_cast<TmexResult>(s);
        return run;
    }
    TmexStateBuffer state;
    d.TMSetup(s);
    if (d.TMFamilySearchSetup(s, state, 0x21) != 1 || d.TMNext(s, state) != 1) {
        run.result = kResultNoDevice;
        d.TMEndSession(s);
        return run;
    }
    for (int p = first; p <= last; ++p) {
        std::array<std::uint8_t, 32> buffer;
        buffer.fill(0x5A);
        const TmexResult r = d.TMExtendedReadPage(s, state, p, buffer.data(), 0);
        if (r != 32) {
            run.result = r;
            run.wrongData =
                run.wrongData || std::any_of(buffer.begin(), buffer.end(), [](auto b) { return b != 0x5A; });
            break;
        }
        ++run.pagesRead;
        if (buffer != rig.page(p))
            run.wrongData = true;
    }
    d.TMEndSession(s);
    return run;
}

TEST(SerialPty, PortOpensRawAndLocked)
{
    PtyRig rig;
    ASSERT_TRUE(rig.pty.ok());
    SerialPort::Opened first = SerialPort::Open(rig.pty.slavePath());
    ASSERT_EQ(first.status, PortOpenStatus::Ok) << first.reason;
    EXPECT_EQ(first.port->baud(), 9600);
    EXPECT_EQ(first.port->setBaud(115200), LineStatus::Ok);
    EXPECT_EQ(first.port->setBaud(12345), LineStatus::Error);
    // Another program (here: another open) finds it held.
    SerialPort::Opened second = SerialPort::Open(rig.pty.slavePath());
    EXPECT_EQ(second.status, PortOpenStatus::Busy) << second.reason;
    EXPECT_EQ(SerialPort::Open("/dev/nonexistent-tty").status, PortOpenStatus::NotFound);
    EXPECT_EQ(SerialPort::Open("/dev/null").status, PortOpenStatus::Error); // not a terminal
    // A read with nothing coming ends at its deadline.
    const auto t = Clock::now();
    std::uint8_t b;
    EXPECT_EQ(first.port->readSome(std::span(&b, 1), 50ms).status, LineStatus::Timeout);
    EXPECT_LT(SecondsSince(t), 1.0);
}

TEST(SerialPty, DownloadOverAPseudoTerminal)
{
    for (const char* options : {",9600", ",115200", ",115200,standard"}) {
        PtyRig rig;
        ASSERT_TRUE(rig.pty.ok());
        auto d = rig.driver(options);
        ASSERT_EQ(d->adapterMessage(), "") << options;
        const auto t = Clock::now();
        const PageRun info = ReadPages(*d, rig, 0, 16);
        const PageRun log = ReadPages(*d, rig, 128, 191);
        EXPECT_EQ(info.result, kResultSuccess) << options;
        EXPECT_EQ(log.result, kResultSuccess) << options;
        EXPECT_EQ(info.pagesRead + log.pagesRead, 17 + 64) << options;
        EXPECT_FALSE(info.wrongData || log.wrongData) << options;
        EXPECT_LT(SecondsSince(t), 20.0) << options;
        // The search ran on the accelerator.
        EXPECT_GE(rig.pty.withPeer([](Ds2480TestPeer& p) { return p.searchPasses(); }), 2u);
    }
}

TEST(SerialPty, MonitorFindsTheLoggerOnTheSerialPort)
{
    PtyRig rig;
    ASSERT_TRUE(rig.pty.ok());
    OndrelTmexOptions o;
    o.portText = rig.portText();
    o.startTimer = false;
    TFormOndrelTmex monitor(o);
    rig.pty.releaseSlave();
    ASSERT_TRUE(monitor.DriverLoaded());
    EXPECT_EQ(monitor.DriverMessage(), "");
    EXPECT_EQ(monitor.GetThermochronInformation(true), kResultSuccess);
    EXPECT_FALSE(monitor.ROMStr().empty());
    monitor.FormClose();
}

TEST(SerialPty, DeviceVanishesMidDownload)
{
    for (std::uint64_t after : {3u, 200u, 1500u}) {
        PtyRig rig;
        ASSERT_TRUE(rig.pty.ok());
        auto d = rig.driver(",115200");
        ASSERT_EQ(d->adapterMessage(), "");
        rig.pty.vanishAfterAnswers(after);
        const auto t = Clock::now();
        const PageRun run = ReadPages(*d, rig, 128, 191);
        EXPECT_LT(run.result, 0) << after;
        EXPECT_LT(run.pagesRead, 64) << after;
        EXPECT_FALSE(run.wrongData) << after;
        EXPECT_LT(SecondsSince(t), 5.0) << after;
        // The next session finds no adapter, at once.
        const auto t2 = Clock::now();
        EXPECT_EQ(d->TMExtendedStartSession(1, kPortTypeSerial, nullptr), kResultNoDevice);
        EXPECT_LT(SecondsSince(t2), 2.0);
        EXPECT_FALSE(d->adapterMessage().empty());
    }
}

TEST(SerialPty, LostBytesNeverMakeAWrongPage)
{
    for (std::uint64_t at : {40u, 300u, 900u, 2000u}) {
        for (const char* options : {",9600", ",115200"}) {
            PtyRig rig;
            ASSERT_TRUE(rig.pty.ok());
            auto d = rig.driver(options);
            ASSERT_EQ(d->adapterMessage(), "");
            rig.pty.withPeer([&](Ds2480TestPeer& p) { p.dropAnswerAt = p.answered() + at; });
            const auto t = Clock::now();
            const PageRun run = ReadPages(*d, rig, 128, 191);
            EXPECT_FALSE(run.wrongData) << at << options;
            EXPECT_LT(SecondsSince(t), 10.0) << at << options;
            if (run.result != kResultSuccess) {
                EXPECT_LT(run.result, 0) << at << options;
            }
            // The adapter comes back in step: the next run reads everything.
            const PageRun again = ReadPages(*d, rig, 128, 191);
            EXPECT_EQ(again.result, kResultSuccess) << at << options;
            EXPECT_EQ(again.pagesRead, 64) << at << options;
            EXPECT_FALSE(again.wrongData) << at << options;
        }
    }
}

TEST(SerialPty, GarbledResetAnswerIsAResultCode)
{
    PtyRig rig;
    ASSERT_TRUE(rig.pty.ok());
    auto d = rig.driver();
    ASSERT_EQ(d->adapterMessage(), "");
    rig.pty.withPeer([](Ds2480TestPeer& p) { p.nextResetAnswer = 0x1D; });
    const TmexSession s = d->TMExtendedStartSession(1, kPortTypeSerial, nullptr);
    ASSERT_GT(s, 0);
    EXPECT_EQ(d->TMSetup(s), kTmexAdapterError);
    EXPECT_EQ(d->TMTouchReset(s), kResultSuccess); // calibrated afresh
    d->TMEndSession(s);
    EXPECT_EQ(ReadPages(*d, rig, 0, 16).result, kResultSuccess);
}

TEST(SerialPty, VanishedDeviceWhilePollingIsAnErrorWithinFiveSeconds)
{
    PtyRig rig;
    ASSERT_TRUE(rig.pty.ok());
    OndrelTmexOptions o;
    o.portText = rig.portText();
    o.startTimer = false;
    TFormOndrelTmex monitor(o);
    rig.pty.releaseSlave();
    ASSERT_EQ(monitor.GetThermochronInformation(true), kResultSuccess);
    rig.pty.vanish();
    while (!rig.pty.vanished())
        std::this_thread::sleep_for(5ms);
    const auto t = Clock::now();
    TmexResult r = kResultSuccess;
    for (int poll = 0; poll < 3 && r == kResultSuccess; ++poll)
        r = monitor.GetThermochronInformation(false);
    EXPECT_NE(r, kResultSuccess);
    EXPECT_LT(SecondsSince(t), 5.0);
    EXPECT_EQ(monitor.ROMStr(), "");
    monitor.FormClose();
}

TEST(SerialPty, SilentAdapterGivesAClearMessage)
{
    PtyRig rig;
    ASSERT_TRUE(rig.pty.ok());
    rig.pty.withPeer([](Ds2480TestPeer& p) { p.silent = true; });
    const auto t = Clock::now();
    const TmexDriverLoad load = LoadTmexDriver(rig.portText());
    rig.pty.releaseSlave();
    ASSERT_NE(load.driver, nullptr);
    EXPECT_EQ(load.result, kResultSuccess); // the program runs on; nothing is found
    EXPECT_NE(load.message.find("no DS2480B answered the calibration"), std::string::npos) << load.message;
    EXPECT_NE(load.message.find(rig.pty.slavePath()), std::string::npos) << load.message;
    EXPECT_EQ(load.driver->TMExtendedStartSession(1, kPortTypeSerial, nullptr), kResultNoDevice);
    EXPECT_LT(SecondsSince(t), 5.0);
}

TEST(SerialPty, SecondProgramFindsThePortHeld)
{
    PtyRig rig;
    ASSERT_TRUE(rig.pty.ok());
    auto first = rig.driver();
    ASSERT_EQ(first->adapterMessage(), "");
    const TmexDriverLoad second = LoadTmexDriver(rig.portText());
    ASSERT_NE(second.driver, nullptr);
    EXPECT_EQ(second.driver->TMExtendedStartSession(1, kPortTypeSerial, nullptr), kResultPortBusy);
}

} // namespace
} // namespace ondrel
