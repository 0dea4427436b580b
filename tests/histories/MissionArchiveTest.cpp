// Never lose a log: a start on a logger holding samples that were never
// downloaded saves them first, as a measurement file under archive/<ROM>/
// with its download-history entry, and a start whose samples could not be
// downloaded or saved leaves the logger as it was.
#include "support/MonitorRig.h"

#include "histories/DownloadHistoryStore.h"
#include "histories/MeasurementFile.h"
#include "histories/MissionArchive.h"
#include "logger/Ds1921Protocol.h"
#include "logger/MissionControl.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace ondrel {
namespace {

using test::MonitorRig;

TSokuteiJouken Conditions(TDateTime start, const char* name)
{
    TSokuteiJouken s{};
    StoreString(s.MeasID, name);
    s.StartTime = start;
    s.Interval = 1;
    return s;
}

struct ArchiveRig {
    QTemporaryDir dir;
    MonitorRig rig;
    TDMDownloadHistory downloads{dir.filePath("OndrelTdd").toStdString(), nullptr};
    std::string archiveFolder = dir.filePath("archive").toStdString();
    MissionArchive archive{archiveFolder, downloads, 0, nullptr};
    std::vector<std::string> settingsHistory;
    TDateTime missionStart = 0;

    // A mission that has logged 100 samples nobody downloaded.
    ArchiveRig()
    {
        EXPECT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
        missionStart = TruncToMinute(rig.now()) + 2 * kOneMinute;
        EXPECT_EQ(rig.m().StartMission(Conditions(missionStart, "Old")), kResultSuccess);
        rig.advance(static_cast<std::int64_t>((missionStart - rig.now()) * 86400.0) + 99 * 60 + 30);
        EXPECT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
        EXPECT_EQ(rig.m().MissionCnt(), 100);
    }
    ArchiveHooks Hooks()
    {
        return ArchiveHooksOf(archive, "test", {[this] { return rig.now(); }, {}});
    }
    StartOutcome Start(const char* name)
    {
        EXPECT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
        return StartMissionWithHistory(
            rig.m(), Conditions(TruncToMinute(rig.now()) + 5 * kOneMinute, name),
            [this](const std::string& rom, const TSokuteiJouken&) {
                settingsHistory.push_back(rom);
                return IoResult::Success();
            },
            nullptr, Hooks());
    }
    std::vector<std::uint8_t> Log() const { return rig.bytes(0x1000, 100); }
};

TEST(MissionArchive, UndownloadedSamplesAreSavedBeforeTheStartClearsThem)
{
    ArchiveRig a;
    const std::vector<std::uint8_t> logged = a.Log();
    const std::string rom = a.rig.m().ROMStr();
    EXPECT_FALSE(a.archive.Downloaded(rom, a.missionStart, a.rig.m().RuisekiCnt()));

    const StartOutcome out = a.Start("New");
    ASSERT_TRUE(out.Started()) << out.FailureText();
    const std::string expected =
        a.archiveFolder + "/" + rom + "/" + FormatDateTime("yyyymmdd-hhnn", a.missionStart) + ".thm";
    EXPECT_EQ(out.archived, expected);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(expected)));

    // The file opens with the same 100 samples the logger held.
    const MeasurementReadResult read = ReadMeasurementFile(expected);
    ASSERT_TRUE(read.ok) << read.reason;
    EXPECT_EQ(read.record->RealMissionCnt, 100);
    EXPECT_EQ(ReadString(read.record->MeasID), "Old");
    for (int i = 0; i < 100; ++i)
        ASSERT_DOUBLE_EQ(read.record->td[i].Temp, a.rig.m().ByteDataToTemp(logged[static_cast<std::size_t>(i)])) << i;

    // The usual download-history entry, and the new mission under way.
    ASSERT_EQ(a.downloads.History().size(), 1u);
    EXPECT_NE(a.downloads.History()[0].find(rom), std::string::npos);
    EXPECT_EQ(a.settingsHistory, std::vector<std::string>{rom});
    ASSERT_EQ(a.rig.m().GetThermochronInformation(true), kResultSuccess);
    EXPECT_EQ(a.rig.m().MissionCnt(), 0);
    EXPECT_EQ(ReadString(a.rig.m().SokuteiJouken().MeasID), "New");

    // Nothing new logged: the next start saves nothing.
    const StartOutcome again = a.Start("Newer");
    ASSERT_TRUE(again.Started());
    EXPECT_TRUE(again.archived.empty());
    EXPECT_EQ(a.downloads.History().size(), 1u);

    // A file already there is never overwritten.
    EXPECT_TRUE(a.archive.Save(*read.record).ok);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(
        a.archiveFolder + "/" + rom + "/" + FormatDateTime("yyyymmdd-hhnn", a.missionStart) + " (2).thm")));
}

TEST(MissionArchive, ADownloadedMissionIsNotSavedAgain)
{
    ArchiveRig a;
    auto record = std::make_unique<TOndrelAll>();
    ASSERT_EQ(DataRead(a.rig.m(), *record, true, "test", {[&] { return a.rig.now(); }, {}}), kResultSuccess);
    ASSERT_TRUE(a.downloads.PutDownloadInfo(*record, 0).ok);
    const StartOutcome out = a.Start("New");
    ASSERT_TRUE(out.Started());
    EXPECT_TRUE(out.archived.empty());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(a.archiveFolder)));
}

TEST(MissionArchive, AStartWhoseSamplesCannotBeSavedLeavesTheLoggerAsItWas)
{
    struct Case {
        const char* what;
        void (*fault)(ArchiveRig&);
    };
    const Case cases[] = {
        {"the archive folder cannot be made",
         [](ArchiveRig& a) { QFile(QString::fromStdString(a.archiveFolder)).open(QIODevice::WriteOnly); }},
        // (a page read back corrupt is read again, so the logger leaves the bus)
        {"the logger pulled out during the download",
         [](ArchiveRig& a) {
             SimulatedBus& bus = a.rig.driver->bus();
             bus.removeDeviceAfterBytes(bus.devices().front().get(), 400);
         }},
    };
    for (const Case& c : cases) {
        ArchiveRig a;
        const std::vector<std::uint8_t> logged = a.Log();
        ASSERT_EQ(a.rig.m().GetThermochronInformation(true), kResultSuccess);
        const auto device = a.rig.driver->bus().devices().front();
        c.fault(a);
        const StartOutcome out = StartMissionWithHistory(
            a.rig.m(), Conditions(TruncToMinute(a.rig.now()) + 5 * kOneMinute, "New"),
            [&](const std::string& rom, const TSokuteiJouken&) {
                a.settingsHistory.push_back(rom);
                return IoResult::Success();
            },
            nullptr, a.Hooks());
        EXPECT_EQ(out.result, kResultArchiveFailed) << c.what;
        EXPECT_NE(out.FailureText().find(kArchiveFailedText), std::string::npos) << c.what;
        EXPECT_FALSE(out.archiveProblem.empty()) << c.what;
        EXPECT_TRUE(a.settingsHistory.empty()) << c.what;
        EXPECT_TRUE(a.downloads.History().empty()) << c.what;
        if (a.rig.driver->bus().devices().empty())
            a.rig.driver->bus().attach(device); // put back
        // Not cleared: the old mission and its samples are still there.
        EXPECT_EQ(a.Log(), logged) << c.what;
        ASSERT_EQ(a.rig.m().GetThermochronInformation(true), kResultSuccess);
        EXPECT_EQ(a.rig.m().MissionCnt(), 100) << c.what;
        EXPECT_EQ(ReadString(a.rig.m().SokuteiJouken().MeasID), "Old") << c.what;
    }
}

} // namespace
} // namespace ondrel
