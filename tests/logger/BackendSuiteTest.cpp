// The logger operations of the application (status, mission start, stop,
// download) run the same over every backend: the simulated bus, and our
// serial link (DS2480B backend) to the emulated adapter through a real
// pseudo-terminal, at 115200 and at 9600 baud, and the USB link (DS2490
// backend) to the emulated DS2490. One suite, one row per backend
// (tests/support/BackendRig.h).
// Each logger sits on a hand clock, so a backend's download is compared byte
// for byte with the simulated bus's.
#include "support/BackendRig.h"

#include "logger/DownloadSession.h"
#include "logger/MissionControl.h"
#include "logger/OndrelTmexMonitor.h"
#include "logger/sim/SimStateFile.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>

namespace ondrel {
namespace {

constexpr std::int64_t kT0 = 1709251230; // 2024-03-01 09:00:30 in Tokyo

const test::BackendRow kRows[] = {
    {"SimulatedBus",
     [](const SimState& s, HandClock ms) { return std::make_unique<test::SimBackendRig>(s, std::move(ms)); }},
    {"SerialToEmulator115200",
     [](const SimState& s, HandClock ms) {
         return std::make_unique<test::SerialBackendRig>(s, std::move(ms), ",115200");
     }},
    {"SerialToEmulator9600",
     [](const SimState& s, HandClock ms) {
         return std::make_unique<test::SerialBackendRig>(s, std::move(ms), ",9600");
     }},
    {"UsbToEmulator",
     [](const SimState& s, HandClock ms) { return std::make_unique<test::UsbBackendRig>(s, std::move(ms)); }},
};

// A logger whose mission (interval 1 minute) started 30 minutes before kT0.
SimState MissionState()
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("logger.json").toStdString();
    SimMission mission;
    EXPECT_TRUE(WriteSimMissionState(file, mission, kT0 - 30 * 60));
    SimState state;
    EXPECT_TRUE(LoadSimState(file, state).ok);
    return state;
}

struct QuietHandler : DownloadHandler {
    bool AskStop() override { return false; }
    bool StopProc() override { return false; }
    void ProgressBarDisp(const std::string&) override {}
    void ProgressBarOff(int) override {}
    void ShowFailure(const std::string& text) override { failures.push_back(text); }
    void HistoryFailed(const IoResult&) override {}
    std::vector<std::string> failures;
};

// The session monitor on one backend's rig, on a hand clock.
struct Session {
    HandClock ms = std::make_shared<std::atomic<std::int64_t>>(kT0 * 1000);
    std::unique_ptr<test::BackendRig> rig;
    std::unique_ptr<TFormOndrelTmex> monitor;
    bool finished = false;

    Session(const test::BackendRow& row, const SimState& state)
    {
        rig = row.make(state, ms);
        OndrelTmexOptions o;
        o.loadDriver = [r = rig.get()] { return r->loadDriver(); };
        o.threadOptions.now = [ms = ms] { return UnixToLocalDateTime(ms->load()); };
        o.threadOptions.sleepMs = [ms = ms](int n) { *ms += n; };
        o.startTimer = false;
        monitor = std::make_unique<TFormOndrelTmex>(std::move(o));
        monitor->WaitThread(); // the first poll, started at creation
    }
    ~Session() { close(); }
    TFormOndrelTmex& m() { return *monitor; }
    TDateTime now() const { return UnixToLocalDateTime(ms->load()); }
    // Ends the backend, then the monitor; the logger may be looked at after.
    Ds1921Device& close()
    {
        if (!finished) {
            rig->finish();
            monitor->FormClose();
            finished = true;
        }
        return rig->logger();
    }

    DownloadOutcome download(TOndrelAll& record)
    {
        m().GetThermochronInformation(false);
        DownloadSessionOptions options;
        options.productVersion = "9.8.7.6";
        options.clock.now = [this] { return now(); };
        options.clock.timeZoneBias = [] { return -9.0 / 24; };
        QuietHandler handler;
        DownloadSession session(
            m(), [](const TOndrelAll&) { return IoResult::Success(); }, options);
        const DownloadOutcome out = session.Run(record, handler);
        for (const std::string& f : handler.failures)
            ADD_FAILURE() << f;
        return out;
    }
};

class BackendSuite : public ::testing::TestWithParam<test::BackendRow> {};

TEST_P(BackendSuite, Status)
{
    const SimState state = NewSimState(Ds1921Model::G, 0x123456789, kT0);
    Session s(GetParam(), state);
    ASSERT_TRUE(s.m().DriverLoaded()) << s.m().DriverMessage();
    EXPECT_EQ(s.m().DriverMessage(), "");
    ASSERT_EQ(s.m().GetThermochronInformation(true), kResultSuccess);
    EXPECT_EQ(s.m().ROMStr().size(), 16u);
    EXPECT_EQ(s.m().ROMStr().substr(14), "21"); // family code last, as the panel shows it
    EXPECT_EQ(s.m().KataBan(), "DS1921G-F50");
    EXPECT_FALSE(s.m().Running());
    EXPECT_EQ(s.m().MissionCnt(), 0);
    EXPECT_NEAR(s.m().RealTime(), s.now(), 2.0 / 86400);

    // The same status as the simulated bus gives.
    Session reference(kRows[0], state);
    ASSERT_EQ(reference.m().GetThermochronInformation(true), kResultSuccess);
    EXPECT_EQ(s.m().ROMStr(), reference.m().ROMStr());
    EXPECT_EQ(s.m().CurrentPanelState().text, reference.m().CurrentPanelState().text);
}

TEST_P(BackendSuite, StartMission)
{
    Session s(GetParam(), NewSimState(Ds1921Model::H, 0x2468A, kT0));
    ASSERT_EQ(s.m().GetThermochronInformation(true), kResultSuccess);
    TSokuteiJouken c{};
    StoreString(c.MeasID, "冷凍庫B");
    StoreString(c.Memo1, "二段目");
    c.StartTime = s.now() + 3.0 / 1440;
    c.Interval = 5;
    c.TempHighB = 200;
    c.TempLowB = 20;
    std::vector<std::string> historyRoms;
    const StartOutcome out = StartMissionWithHistory(s.m(), c,
                                                     [&](const std::string& rom, const TSokuteiJouken&) {
                                                         historyRoms.push_back(rom);
                                                         return IoResult::Success();
                                                     },
                                                     nullptr, {});
    ASSERT_TRUE(out.Started());
    EXPECT_EQ(historyRoms.size(), 1u);
    ASSERT_EQ(s.m().GetThermochronInformation(true), kResultSuccess);
    EXPECT_TRUE(s.m().Running());
    EXPECT_EQ(ReadString(s.m().SokuteiJouken().MeasID), "冷凍庫B");

    const Ds1921Device& logger = s.close();
    EXPECT_EQ(logger.memory()[Ds1921Device::kSampleRate], 5);
    EXPECT_TRUE(logger.memory()[Ds1921Device::kStatus] & Ds1921Device::kMip);
}

TEST_P(BackendSuite, StopMission)
{
    Session s(GetParam(), MissionState());
    ASSERT_EQ(s.m().GetThermochronInformation(true), kResultSuccess);
    ASSERT_TRUE(s.m().Running());
    EXPECT_EQ(StopMissionWithRetries([&] { return s.m().StopMission(); }, [] {}, nullptr), StopOutcome::Stopped);
    ASSERT_EQ(s.m().GetThermochronInformation(true), kResultSuccess);
    EXPECT_FALSE(s.m().Running());
    const Ds1921Device& logger = s.close();
    EXPECT_FALSE(logger.memory()[Ds1921Device::kStatus] & Ds1921Device::kMip);
}

TEST_P(BackendSuite, Download)
{
    const SimState state = MissionState();
    auto record = std::make_unique<TOndrelAll>();
    Session s(GetParam(), state);
    const DownloadOutcome out = s.download(*record);
    ASSERT_TRUE(out.Obtained()) << out.result;
    EXPECT_EQ(ReadString(record->MeasID), "冷蔵庫A");
    EXPECT_GE(record->RealMissionCnt, 29);
    EXPECT_LE(record->RealMissionCnt, 31);
    EXPECT_TRUE(out.lastMaxMinWritten);

    // Byte for byte the record the simulated bus gives for the same logger
    // at the same moment.
    auto expected = std::make_unique<TOndrelAll>();
    Session reference(kRows[0], state);
    ASSERT_TRUE(reference.download(*expected).Obtained());
    EXPECT_EQ(std::memcmp(record.get(), expected.get(), sizeof(TOndrelAll)), 0);
    EXPECT_EQ(record->RealMissionCnt, expected->RealMissionCnt);

    // The lifetime bytes went back into the logger over this backend.
    const Ds1921Device& logger = s.close();
    const Ds1921Device& refLogger = reference.close();
    EXPECT_EQ(logger.memory(), refLogger.memory());
}

INSTANTIATE_TEST_SUITE_P(Backends, BackendSuite, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ondrel
