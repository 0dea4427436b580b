// ondrel-cli download as a real process on a simulated logger whose mission
// was started some minutes ago (the state file was saved then), with the
// data folder in a temporary directory.
#include "support/CliRunner.h"
#include "support/SimMissionFixture.h"

#include "histories/DownloadHistoryStore.h"
#include "histories/MeasurementFile.h"
#include "logger/sim/SimStateFile.h"
#include "shell/Cp932.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace ondrel;
using test::CliRun;

namespace {

class DownloadCliTest : public ::testing::Test {
protected:
    // Every run uses dir_/home as its home folder, the tree whose history folder HistoryFiles
    // lists.
    CliRun Run(const QStringList& args) { return test::RunCli(args, dir_.filePath("home"), 60000); }
    QString Path(const char* name) const { return dir_.filePath(name); }
    // The sim: prefix followed by the state file path selects the simulated logger.
    QString Port() const { return QStringLiteral("sim:") + Path("logger.json"); }
    QStringList HistoryFiles() const
    {
        return QDir(dir_.filePath("home/Zantri/Ondrel/OndrelTdd")).entryList({"*.Tdd"}, QDir::Files);
    }
    // Rereads the state file so a test sees what the CLI left in the simulated memory. A load
    // failure is recorded, and the state is then returned as default-constructed.
    SimState Logger()
    {
        SimState s;
        std::string error;
        EXPECT_TRUE(LoadSimState(Path("logger.json").toStdString(), s, error)) << error;
        return s;
    }
    // The recorded mission start is now minus minutesAgo minutes, so the sample count depends on
    // real time.
    void StartMission(int minutesAgo, bool rollOver = false)
    {
        test::SimMission m;
        m.rollOver = rollOver;
        ASSERT_TRUE(
            test::WriteMissionState(Path("logger.json").toStdString(), m, test::UnixSecondsNow() - minutesAgo * 60));
    }

    QTemporaryDir dir_;
};

TEST_F(DownloadCliTest, DownloadsRunningMissionIntoFileAndHistory)
{
    StartMission(20);
    const CliRun r = Run({"--port", Port(), "download", "-o", Path("out.thm")});
    ASSERT_EQ(r.exitCode, 0) << r.StdErr();
    // Exact stdout: the count line and nothing else.
    EXPECT_EQ(r.StdOut(), "1\n");

    const MeasurementReadResult file = ReadMeasurementFile(Path("out.thm").toStdString());
    ASSERT_TRUE(file.ok) << file.message;
    const TOndrelAll& rec = *file.record;
    EXPECT_EQ(ReadString(rec.MeasID), "冷蔵庫A");
    EXPECT_EQ(ReadString(rec.Memo1), "上段");
    EXPECT_EQ(ReadString(rec.KataBan), "DS1921G-F50");
    EXPECT_EQ(rec.Interval, 1);
    // About one sample a minute since the start, 20 minutes ago.
    EXPECT_GE(rec.RealMissionCnt, 18);
    EXPECT_LE(rec.RealMissionCnt, 21);
    EXPECT_EQ(rec.MissionCnt, rec.RealMissionCnt);

    // Without --stop the mission goes on; the lifetime bytes now hold this
    // mission's extremes.
    const SimState after = Logger();
    EXPECT_TRUE(after.memory[Ds1921Device::kStatus] & Ds1921Device::kMip);
    // Extremes over this download's samples, compared below with the logger memory and the record.
    double max = -1e9, min = 1e9;
    for (int i = 0; i < rec.RealMissionCnt; ++i) {
        max = std::max(max, double(rec.td[i].Temp));
        min = std::min(min, double(rec.td[i].Temp));
    }
    // The lifetime bytes hold (t + 40) / 0.5, truncated; for example, a maximum of 5.0 gives 90.
    EXPECT_EQ(after.memory[0x100], static_cast<std::uint8_t>((max + 40) / 0.5));
    EXPECT_EQ(after.memory[0x104], static_cast<std::uint8_t>((min + 40) / 0.5));
    EXPECT_DOUBLE_EQ(rec.LastMaxTemp, max);
    EXPECT_DOUBLE_EQ(rec.LastMinTemp, min);

    // One history entry with this download's summary.
    const QStringList entries = HistoryFiles();
    ASSERT_EQ(entries.size(), 1);
    // The history file name ends in an underscore and the record's ROMStr.
    EXPECT_TRUE(entries[0].endsWith("_" + QString::fromStdString(ReadString(rec.ROMStr)) + ".Tdd"));
    // Opened read-only, the first entry must repeat the name, sample count and start time of the
    // downloaded record.
    TDMDownloadHistory history(dir_.filePath("home/Zantri/Ondrel/OndrelTdd").toStdString(), nullptr,
                               HistoryOpenMode::ReadOnly);
    TDownloadInfo info{};
    ASSERT_TRUE(history.GetDownloadInfo(0, info).ok);
    EXPECT_EQ(ReadString(info.MeasID), "冷蔵庫A");
    EXPECT_EQ(info.RealMissionCnt, rec.RealMissionCnt);
    EXPECT_DOUBLE_EQ(info.StartTime, rec.StartTime);
}

TEST_F(DownloadCliTest, StopOptionStopsTheMissionFirst)
{
    StartMission(5, true);
    const CliRun r = Run({"--port", Port(), "download", "--stop", "-o", Path("out.thm")});
    ASSERT_EQ(r.exitCode, 0) << r.StdErr();
    EXPECT_EQ(r.StdOut(), "1\n");
    // After --stop the MIP status bit is clear.
    EXPECT_FALSE(Logger().memory[Ds1921Device::kStatus] & Ds1921Device::kMip);
    const MeasurementReadResult file = ReadMeasurementFile(Path("out.thm").toStdString());
    ASSERT_TRUE(file.ok);
    // The mission was started with roll-over, and the file keeps that flag.
    EXPECT_TRUE(file.record->RollOver);
    EXPECT_GE(file.record->RealMissionCnt, 3);
    EXPECT_EQ(HistoryFiles().size(), 1);
}

TEST_F(DownloadCliTest, RefusalsLeaveNoHistoryEntry)
{
    struct Case {
        const char* what;
        QStringList args; // after --port sim:…
        int exitCode;
        const char* errPart;
    };
    StartMission(3);
    // Usage errors give 64 and output-path errors 73, and each stderr must contain the listed
    // fragment.
    const Case cases[] = {
        {"no output", {"download"}, 64, "usage"},
        {"unknown option", {"download", "--force", "-o", Path("x.thm")}, 64, "--force"},
        {"missing folder", {"download", "-o", Path("no/such/out.thm")}, 73, "cannot write"},
        {"output is a folder", {"download", "-o", dir_.path()}, 73, "cannot write"},
    };
    for (const Case& c : cases) {
        const CliRun r = Run(QStringList{"--port", Port()} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.StdErr();
        EXPECT_NE(r.StdErr().find(c.errPart), std::string::npos) << c.what << ": " << r.StdErr();
    }
    // None of these refusals may leave a history file.
    EXPECT_TRUE(HistoryFiles().isEmpty());

    // A logger without a mission has nothing to download.
    ASSERT_EQ(Run({"sim-new", Path("fresh.json")}).exitCode, 0);
    const CliRun fresh = Run({"--port", "sim:" + Path("fresh.json"), "download", "-o", Path("f.thm")});
    EXPECT_EQ(fresh.exitCode, 69);
    EXPECT_NE(fresh.StdErr().find("no samples"), std::string::npos) << fresh.StdErr();
    // No logger file at all.
    const CliRun none = Run({"--port", "sim:" + Path("missing.json"), "download", "-o", Path("m.thm")});
    // A missing state file also gives 69.
    EXPECT_EQ(none.exitCode, 69) << none.StdErr();
    EXPECT_FALSE(QFile::exists(Path("f.thm")));
    EXPECT_FALSE(QFile::exists(Path("m.thm")));
    EXPECT_TRUE(HistoryFiles().isEmpty());
}

} // namespace
