// ondrel-cli on the serial backend end to end: `sim-serve` serves a
// simulated logger behind the emulated DS2480B on a pseudo-terminal, and
// `--port serial:PTY` talks to it through our serial link like to a real
// adapter. A download gives the same measurement file, byte for byte apart
// from the download's time stamps, as `--port sim:FILE` on the same logger.
#include "support/CliRunner.h"
#include "support/SimMissionFixture.h"

#include "histories/MeasurementFile.h"
#include "logger/sim/SimStateFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <pty.h>
#include <unistd.h>

#include <csignal>

using namespace ondrel;
using test::CliRun;

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SerialCliTest : public ::testing::Test {
protected:
    CliRun Run(const QStringList& args, int timeoutMs = 60000)
    {
        return test::RunCli(args, dir_.filePath("home"), timeoutMs);
    }
    QString Path(const char* name) const { return dir_.filePath(name); }

    // Starts sim-serve on FILE; the pseudo-terminal's path, empty on failure.
    QString Serve(const QString& file)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ONDREL_HOME", dir_.filePath("home"));
        serve_.setProcessEnvironment(env);
        serve_.start(test::ProgramPath("ondrel-cli"), {"sim-serve", "--port", "sim:" + file, "--seconds", "120"});
        if (!serve_.waitForStarted(10000))
            return {};
        while (!serve_.canReadLine())
            if (!serve_.waitForReadyRead(10000))
                return {};
        return QString::fromUtf8(serve_.readLine()).trimmed();
    }
    // Ends sim-serve as a user would (SIGTERM): it saves the logger.
    int StopServing()
    {
        if (serve_.state() == QProcess::NotRunning)
            return serve_.exitCode();
        ::kill(static_cast<pid_t>(serve_.processId()), SIGTERM);
        if (!serve_.waitForFinished(10000)) {
            serve_.kill();
            serve_.waitForFinished(5000);
            return -1;
        }
        return serve_.exitCode();
    }
    void TearDown() override { StopServing(); }

    QTemporaryDir dir_;
    QProcess serve_;
};

TEST_F(SerialCliTest, StatusStartAndStopOverTheSerialLink)
{
    ASSERT_TRUE(
        SaveSimState(Path("l.json").toStdString(), NewSimState(Ds1921Model::G, 0x42, test::UnixSecondsNow())).ok);
    const QString pty = Serve(Path("l.json"));
    ASSERT_TRUE(pty.startsWith("/dev/")) << pty.toStdString();
    const QString port = "serial:" + pty;

    const CliRun status = Run({"--port", port, "status"});
    ASSERT_EQ(status.exitCode, 0) << status.StdErr();
    EXPECT_EQ(status.json["Return"].toInt(), 1);
    EXPECT_TRUE(status.json["ROMStr"].toString().endsWith("21"));
    EXPECT_FALSE(status.json["Running"].toBool());

    const CliRun start = Run({"--port", port, "start", "--name", "serial", "--in", "3", "--interval", "2"});
    ASSERT_EQ(start.exitCode, 0) << start.StdErr();
    const CliRun running = Run({"--port", port + ",9600", "status"});
    ASSERT_EQ(running.exitCode, 0) << running.StdErr();
    EXPECT_TRUE(running.json["Running"].toBool());
    EXPECT_EQ(running.json["SokuteiJouken"].toObject()["MeasID"].toString(), "serial");

    const CliRun stop = Run({"--port", port, "stop"});
    ASSERT_EQ(stop.exitCode, 0) << stop.StdErr();
    EXPECT_FALSE(Run({"--port", port, "status"}).json["Running"].toBool());

    // The logger the emulator served is saved back when sim-serve ends.
    EXPECT_EQ(StopServing(), 0);
    SimState after;
    ASSERT_TRUE(LoadSimState(Path("l.json").toStdString(), after).ok);
    EXPECT_FALSE(after.memory[Ds1921Device::kStatus] & Ds1921Device::kMip);
}

TEST_F(SerialCliTest, DownloadGivesTheSameFileAsTheSimulatedPort)
{
    // A mission 20 minutes and 10 seconds old: the next sample is 50 s away,
    // so both downloads see the same samples.
    const std::int64_t start = test::UnixSecondsNow() - 20 * 60 - 10;
    test::SimMission mission;
    ASSERT_TRUE(test::WriteMissionState(Path("a.json").toStdString(), mission, start));
    ASSERT_TRUE(QFile::copy(Path("a.json"), Path("b.json")));

    const QString pty = Serve(Path("a.json"));
    ASSERT_TRUE(pty.startsWith("/dev/")) << pty.toStdString();
    const CliRun serial = Run({"--port", "serial:" + pty, "download", "-o", Path("serial.thm")});
    ASSERT_EQ(serial.exitCode, 0) << serial.StdErr();
    EXPECT_EQ(serial.StdOut(), "1\n");
    EXPECT_EQ(StopServing(), 0);

    const CliRun sim = Run({"--port", "sim:" + Path("b.json"), "download", "-o", Path("sim.thm")});
    ASSERT_EQ(sim.exitCode, 0) << sim.StdErr();

    const QByteArray a = ReadFile(Path("serial.thm")), b = ReadFile(Path("sim.thm"));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 1000);
    int differing = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        differing += a[i] != b[i];
    EXPECT_LE(differing, 16) << "only the download's time stamps may differ";

    // With the download time stamps made equal, the files are the same bytes.
    MeasurementReadResult ra = ReadMeasurementFile(Path("serial.thm").toStdString());
    const MeasurementReadResult rb = ReadMeasurementFile(Path("sim.thm").toStdString());
    ASSERT_TRUE(ra.ok && rb.ok);
    EXPECT_EQ(ra.record->RealMissionCnt, rb.record->RealMissionCnt);
    EXPECT_GE(ra.record->RealMissionCnt, 20);
    ra.record->RetrieveDate = rb.record->RetrieveDate;
    ra.record->RetrieveOffset = rb.record->RetrieveOffset;
    ASSERT_TRUE(WriteMeasurementFile(Path("normalized.thm").toStdString(), *ra.record).ok);
    EXPECT_EQ(ReadFile(Path("normalized.thm")), b);

    // Both loggers were brought to the same state (lifetime bytes written back).
    SimState la, lb;
    ASSERT_TRUE(LoadSimState(Path("a.json").toStdString(), la).ok);
    ASSERT_TRUE(LoadSimState(Path("b.json").toStdString(), lb).ok);
    EXPECT_EQ(la.memory[0x100], lb.memory[0x100]);
    EXPECT_EQ(la.memory[0x104], lb.memory[0x104]);
}

TEST_F(SerialCliTest, AdapterThatDoesNotAnswerIsAClearMessage)
{
    // A pseudo-terminal whose other end nobody serves: an adapter that never answers.
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    const CliRun run = Run({"--port", QStringLiteral("serial:") + name, "status"}, 30000);
    ::close(master);
    EXPECT_EQ(run.exitCode, 69);
    EXPECT_EQ(run.json["Return"].toInt(), -10); // shown as no cable
    EXPECT_TRUE(run.err.contains("no DS2480B answered the calibration")) << run.StdErr();
    EXPECT_TRUE(run.err.contains(name)) << run.StdErr();

    const CliRun missing = Run({"--port", "serial:/dev/ttyNOSUCH", "status"});
    EXPECT_EQ(missing.exitCode, 69);
    EXPECT_TRUE(missing.err.contains("/dev/ttyNOSUCH")) << missing.StdErr();
}

} // namespace
