// The steps of a download on a simulated DS1921 whose clock, the PC's clock
// and the worker's pauses run on one hand-driven clock: stop decision, stop
// with retries, the record, the download history entry and the lifetime
// maximum and minimum written back to the logger.
#include "support/MeasurementFixtures.h"
#include "support/MonitorRig.h"
#include "support/SimMissionFixture.h"

#include "histories/DownloadHistoryStore.h"
#include "logger/DownloadSession.h"
#include "logger/sim/SimTmexDriver.h"
#include "logger/OndrelTmexMonitor.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace ondrel {
namespace {

using D = Ds1921Device;
using test::kT0;

// ---- stop decision and retries ---------------------------------------------------

TEST(DownloadSession, StopDecision)
{
    struct Case {
        bool present, running;
        int missionCnt;
        bool rollOver;
        StopDecision expected;
    };
    const Case cases[] = {
        {false, true, 10, false, {false, false, false}}, // no logger: nothing to stop
        {true, false, 10, false, {false, false, false}}, // stopped mission
        {true, true, 0, false, {true, true, false}},     // waiting for its start
        {true, true, 10, false, {true, true, false}},    // recording
        {true, true, 2048, true, {true, true, false}},   // full, roll-over goes on recording
        {true, true, 2047, false, {true, true, false}},
        {true, true, 2048, false, {true, false, true}}, // full, records nothing more
        {true, true, 5000, false, {true, false, true}},
    };
    for (const Case& c : cases) {
        const StopDecision d = DecideStop(c.present, c.running, c.missionCnt, c.rollOver, 2048);
        EXPECT_EQ(d.running, c.expected.running) << c.missionCnt << " " << c.rollOver;
        EXPECT_EQ(d.ask, c.expected.ask) << c.missionCnt << " " << c.rollOver;
        EXPECT_EQ(d.stop, c.expected.stop) << c.missionCnt << " " << c.rollOver;
    }
}

TEST(DownloadSession, StopIsTriedFourTimesWithPausesBetween)
{
    struct Case {
        std::vector<TmexResult> results; // one per attempt; 999 throws
        StopOutcome expected;
        int attempts, pauses;
    };
    const Case cases[] = {
        {{1}, StopOutcome::Stopped, 1, 0},
        {{-10, -301, 1}, StopOutcome::Stopped, 3, 2},
        {{-10, -10, -10, -10, 1}, StopOutcome::Failed, 4, 3},
        {{999, 999, 999, 1}, StopOutcome::Stopped, 4, 3}, // an exception is a failed attempt
        {{-10, kResultStopAbandoned, 1}, StopOutcome::Abandoned, 2, 1},
    };
    for (const Case& c : cases) {
        int attempts = 0, pauses = 0;
        const StopOutcome r = StopMissionWithRetries(
            [&] {
                const TmexResult v = c.results.at(static_cast<std::size_t>(attempts++));
                if (v == 999)
                    throw std::runtime_error("port gone");
                return v;
            },
            [&] { ++pauses; }, nullptr);
        EXPECT_EQ(r, c.expected) << c.results.size();
        EXPECT_EQ(attempts, c.attempts) << c.results.size();
        EXPECT_EQ(pauses, c.pauses) << c.results.size();
    }
}

// ---- lifetime maximum and minimum ---------------------------------------------------

TOndrelAll* SamplesRecord(std::unique_ptr<TOndrelAll>& holder, std::initializer_list<double> temps, double lastMax,
                          double lastMin)
{
    holder = test::ZeroedRecord();
    int i = 0;
    for (double t : temps)
        holder->td[i++].Temp = t;
    holder->RealMissionCnt = i;
    holder->LastMaxTemp = lastMax;
    holder->LastMinTemp = lastMin;
    return holder.get();
}

TEST(DownloadSession, LastMaxMinKeepsTheExtremesOfAllMissions)
{
    struct Case {
        const char* what;
        std::initializer_list<double> temps;
        double lastMax, lastMin, resolution, zero;
        bool changed;
        int maxB, minB;
    };
    const Case cases[] = {
        // 31.5 is above the stored 30.0; 5.0 stays below the mission's 10.0.
        {"G new maximum", {10.0, 20.0, 31.5}, 30.0, 5.0, 0.5, -40, true, 143, 90},
        {"G within", {10.0, 20.0}, 30.0, 5.0, 0.5, -40, false, 140, 90},
        {"G new minimum", {4.0, 20.0}, 30.0, 5.0, 0.5, -40, true, 140, 88},
        // Nothing stored yet: both bytes come from this mission, even a
        // minimum of exactly TempZero.
        {"G first mission", {-40.0, 12.5}, -40.0, -40.0, 0.5, -40, true, 105, 0},
        {"H first mission", {20.0, 21.125}, 14.5, 14.5, 0.125, 14.5, true, 53, 44},
        // Outside the byte range the stored byte is limited.
        {"Z above range", {40.0}, 0.0, -1.0, 0.125, -5.5, true, 255, 36},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TOndrelAll> holder;
        const TOndrelAll& r = *SamplesRecord(holder, c.temps, c.lastMax, c.lastMin);
        const LastMaxMinUpdate u = ComputeLastMaxMin(r, c.resolution, c.zero);
        EXPECT_TRUE(u.known) << c.what;
        EXPECT_EQ(u.changed, c.changed) << c.what;
        EXPECT_EQ(u.maxB, c.maxB) << c.what;
        EXPECT_EQ(u.minB, c.minB) << c.what;
        EXPECT_DOUBLE_EQ(u.maxTemp, c.maxB * c.resolution + c.zero) << c.what;
    }
    std::unique_ptr<TOndrelAll> holder;
    EXPECT_FALSE(ComputeLastMaxMin(*SamplesRecord(holder, {20.0}, 0, 0), 0, 0).known);
    // Halves go to the even byte.
    EXPECT_EQ(TempToByte(-39.75, 0.5, -40), 0);
    EXPECT_EQ(TempToByte(-39.25, 0.5, -40), 2);
}

// ---- end to end on the simulated logger ---------------------------------------------

struct Rig : test::MonitorRig {
    QTemporaryDir dir;
    std::unique_ptr<TDMDownloadHistory> history;

    explicit Rig(std::string historyFolder = {}) : MonitorRig(NewSimState(Ds1921Model::G, 0x13579, kT0))
    {
        history = std::make_unique<TDMDownloadHistory>(
            historyFolder.empty() ? dir.filePath("OndrelTdd").toStdString() : historyFolder, nullptr);
        history->SetClockForTest([clock = ms] { return UnixToLocalDateTime(clock->load()); });
    }
    ~Rig() { monitor->FormClose(); }

    void startMission(int interval, bool rollOver)
    {
        ASSERT_EQ(m().GetThermochronInformation(true), kResultSuccess);
        TSokuteiJouken s{};
        StoreString(s.MeasID, "冷凍庫B");
        StoreString(s.Memo1, "二段目");
        StoreString(s.PassWord, "ab12");
        s.StartTime = now();
        s.Interval = interval;
        s.RollOver = rollOver;
        s.TempHighB = 200;
        s.TempLowB = 20;
        ASSERT_EQ(m().StartMission(s), kResultSuccess);
    }

    DownloadOutcome download(TOndrelAll& record, DownloadHandler& handler)
    {
        m().GetThermochronInformation(false); // what the last poll saw
        DownloadSessionOptions options;
        options.productVersion = "9.8.7.6";
        options.clock.now = [this] { return now(); };
        options.clock.timeZoneBias = [] { return -9.0 / 24; };
        DownloadSession session(m(), history->Appender(0), options);
        return session.Run(record, handler);
    }
};

struct RecordingHandler : DownloadHandler {
    Rig& rig;
    bool answerStop = false;
    std::vector<std::string> events;

    explicit RecordingHandler(Rig& r, bool stop = false) : rig(r), answerStop(stop) {}
    bool AskStop() override
    {
        events.push_back("ask");
        return answerStop;
    }
    bool StopProc() override
    {
        events.push_back("stop");
        return StopMissionWithRetries([this] { return rig.m().StopMission(); }, [] {}, nullptr) == StopOutcome::Stopped;
    }
    void ProgressBarDisp(const std::string& text) override { events.push_back("show:" + text); }
    void ProgressBarOff(int ms) override { events.push_back("off:" + std::to_string(ms)); }
    void ShowFailure(const std::string& text) override { events.push_back("fail:" + text); }
    void HistoryFailed(const IoResult& status) override { events.push_back("history:" + status.message); }
};

using Events = std::vector<std::string>;

struct Downloaded {
    std::unique_ptr<TOndrelAll> record = std::make_unique<TOndrelAll>();
    Events events;
    DownloadOutcome out;
};

// A mission of one-minute samples, downloaded `minutes` after its start with
// the stop question answered `answerStop`.
Downloaded DownloadAfter(Rig& rig, int minutes, bool rollOver, bool answerStop)
{
    rig.startMission(1, rollOver);
    rig.advance(minutes * 60);
    Downloaded d;
    RecordingHandler h(rig, answerStop);
    d.out = rig.download(*d.record, h);
    d.events = h.events;
    return d;
}

TEST(DownloadSession, RunningMissionDownloadedWithoutStopGoesOnRecording)
{
    Rig rig;
    const Downloaded d = DownloadAfter(rig, 25, false, false);
    const DownloadOutcome& out = d.out;
    const std::unique_ptr<TOndrelAll>& record = d.record;

    ASSERT_TRUE(out.Obtained());
    EXPECT_EQ(d.events, (Events{"ask", "show:サーモクロンデータ回収中", "off:1000"}));
    EXPECT_FALSE(out.stopped);
    const std::uint32_t samples = rig.driver->logger().missionSamples();
    ASSERT_GE(samples, 24u);
    EXPECT_EQ(record->MissionCnt, static_cast<std::int32_t>(samples));
    EXPECT_EQ(record->RealMissionCnt, static_cast<std::int32_t>(samples));
    EXPECT_EQ(ReadString(record->MeasID), "冷凍庫B");
    EXPECT_EQ(ReadString(record->ROMStr), rig.m().ROMStr());
    EXPECT_EQ(ReadString(record->DataReadAppVer), "9.8.7.6");
    EXPECT_DOUBLE_EQ(record->RetrieveDate, TruncToMinute(rig.now()));
    EXPECT_DOUBLE_EQ(record->RetrieveOffset, -9.0 / 24);
    for (int i = 0; i < record->RealMissionCnt; ++i)
        EXPECT_DOUBLE_EQ(record->td[i].Temp, rig.mem()[D::kLog + i] * 0.5 - 40) << i;
    // The logger is still measuring.
    EXPECT_TRUE(rig.mem()[D::kStatus] & D::kMip);

    // One history entry, named from the time and the ROM ID, with the
    // mission's summary.
    ASSERT_EQ(rig.history->Count(), 1);
    EXPECT_EQ(rig.history->History()[0], FormatDateTime("yyyymmddhhnnss", rig.now()) + "_" + rig.m().ROMStr() + ".Tdd");
    TDownloadInfo info{};
    ASSERT_TRUE(rig.history->GetDownloadInfo(0, info).ok);
    EXPECT_EQ(ReadString(info.MeasID), "冷凍庫B");
    EXPECT_EQ(info.RealMissionCnt, record->RealMissionCnt);
    EXPECT_DOUBLE_EQ(info.StartTime, record->StartTime);

    // A fresh logger had no lifetime values: this mission's extremes are
    // written to page 8 and into the record.
    double max = -1e9, min = 1e9;
    for (int i = 0; i < record->RealMissionCnt; ++i) {
        max = std::max(max, double(record->td[i].Temp));
        min = std::min(min, double(record->td[i].Temp));
    }
    EXPECT_TRUE(out.lastMaxMinWritten);
    EXPECT_EQ(rig.mem()[0x100], TempToByte(max, 0.5, -40));
    EXPECT_EQ(rig.mem()[0x104], TempToByte(min, 0.5, -40));
    EXPECT_DOUBLE_EQ(record->LastMaxTemp, max);
    EXPECT_DOUBLE_EQ(record->LastMinTemp, min);
}

TEST(DownloadSession, StopAnsweredYesStopsBeforeTheRead)
{
    Rig rig;
    const Downloaded d = DownloadAfter(rig, 12, true, true);
    ASSERT_TRUE(d.out.Obtained());
    EXPECT_EQ(d.events, (Events{"ask", "stop", "show:サーモクロンデータ回収中", "off:1000"}));
    EXPECT_TRUE(d.out.stopped);
    EXPECT_FALSE(rig.mem()[D::kStatus] & D::kMip);
    // Nothing more is recorded after the stop; the record holds what was.
    rig.advance(10 * 60);
    rig.m().GetThermochronInformation(false);
    EXPECT_EQ(rig.m().MissionCnt(), d.record->MissionCnt);
    EXPECT_TRUE(d.record->RollOver);
}

TEST(DownloadSession, FullLogWithoutRollOverIsStoppedWithoutAsking)
{
    Rig rig;
    const Downloaded d = DownloadAfter(rig, 2050, false, false);
    ASSERT_TRUE(d.out.Obtained());
    EXPECT_EQ(d.events, (Events{"stop", "show:サーモクロンデータ回収中", "off:1000"}));
    EXPECT_EQ(d.record->RealMissionCnt, 2048);
    EXPECT_FALSE(rig.mem()[D::kStatus] & D::kMip);
}

TEST(DownloadSession, FailedReadLeavesNoHistoryEntry)
{
    Rig rig;
    rig.startMission(1, false);
    rig.advance(5 * 60);
    rig.m().GetThermochronInformation(false);
    rig.driver->bus().detach(&rig.driver->logger());
    auto record = std::make_unique<TOndrelAll>();
    RecordingHandler h(rig, false);
    DownloadSessionOptions options;
    DownloadSession session(rig.m(), rig.history->Appender(0), options);
    const DownloadOutcome out = session.Run(*record, h);
    EXPECT_FALSE(out.Obtained());
    EXPECT_EQ(h.events.back(), "fail:データの回収に失敗しました。");
    EXPECT_EQ(rig.history->Count(), 0);
    EXPECT_EQ(record->RealMissionCnt, 0);
}

TEST(DownloadSession, UnwritableHistoryHandsBackTheRecordAndLeavesTheLoggerAlone)
{
    QTemporaryDir dir;
    const std::string blocked = dir.filePath("OndrelTdd").toStdString();
    std::ofstream(blocked) << "a file where the folder should be";
    Rig rig(blocked);
    const Downloaded d = DownloadAfter(rig, 6, false, false);
    ASSERT_TRUE(d.out.Obtained());
    EXPECT_FALSE(d.out.history.ok);
    EXPECT_EQ(d.events.back(), "history:ファイルの書き込みに失敗しました。強制終了します。");
    EXPECT_GE(d.record->RealMissionCnt, 5);
    // The first mission's start zeroed the lifetime bytes; they stay so.
    EXPECT_FALSE(d.out.lastMaxMinWritten);
    EXPECT_EQ(rig.mem()[0x100], 0);
    EXPECT_EQ(rig.mem()[0x104], 0);
}

} // namespace
} // namespace ondrel
