// start, status, stop, halt-clock and clock through the real ondrel-cli on a
// simulated logger file: the mission as set, samples once the simulated
// clock has passed the start minute, the password rules and exit codes, and
// the refusals of the settings window with its messages.
#include "support/CliRunner.h"

#include "logger/sim/SimStateFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

namespace ondrel {
namespace {

using test::CliRun;

class MissionCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = dir_.filePath("logger.json");
        ASSERT_EQ(Run({"sim-new", file_, "--model", "G", "--id", "1234"}).exitCode, 0);
    }
    CliRun Run(const QStringList& args, const QByteArray& input = {})
    {
        return test::RunCli(args, dir_.filePath("home"), 30000, input);
    }
    CliRun OnLogger(QStringList args, const QByteArray& input = {})
    {
        args.prepend("sim:" + file_);
        args.prepend("--port");
        return Run(args, input);
    }
    QJsonObject Status()
    {
        const CliRun run = OnLogger({"status"});
        EXPECT_EQ(run.exitCode, 0) << run.StdErr();
        EXPECT_EQ(run.out.indexOf("ab12"), -1);
        return run.Object();
    }
    // The logger's file as if `seconds` more had passed since it was saved.
    void PassTime(std::int64_t seconds)
    {
        SimState s;
        const IoResult loaded = LoadSimState(file_.toStdString(), s);
        ASSERT_TRUE(loaded.ok) << loaded.reason;
        s.savedAt -= seconds;
        const IoResult saved = SaveSimState(file_.toStdString(), s);
        ASSERT_TRUE(saved.ok) << saved.reason;
    }

    QTemporaryDir dir_;
    QString file_;
};

TEST_F(MissionCliTest, StartStatusSamplesStopRoundTrip)
{
    const CliRun started =
        OnLogger({"start", "--name", "Room", "--memo1", "upper shelf", "--memo2", "door side", "--in", "3",
                  "--interval", "1", "--rollover", "--high", "30", "--low", "5", "--new-password-stdin"},
                 "ab12\n");
    ASSERT_EQ(started.exitCode, 0) << started.StdErr();
    const QJsonObject out = started.Object();
    EXPECT_EQ(out["MeasID"].toString(), "Room");
    EXPECT_EQ(out["Interval"].toInt(), 1);
    EXPECT_TRUE(out["RollOver"].toBool());
    EXPECT_EQ(out["TempHighB"].toInt(), 140); // (30 − (−40)) / 0.5 on a DS1921G
    EXPECT_EQ(out["TempLowB"].toInt(), 90);
    EXPECT_TRUE(out["PasswordSet"].toBool());
    EXPECT_EQ(started.out.indexOf("ab12"), -1);

    QJsonObject st = Status();
    EXPECT_TRUE(st["Running"].toBool());
    EXPECT_EQ(st["MissionCnt"].toInt(), 0);
    const QJsonObject s = st["SokuteiJouken"].toObject();
    EXPECT_EQ(s["MeasID"].toString(), "Room");
    EXPECT_EQ(s["Memo1"].toString(), "upper shelf");
    EXPECT_EQ(s["Memo2"].toString(), "door side");
    EXPECT_EQ(s["Interval"].toInt(), 1);
    EXPECT_TRUE(s["RollOver"].toBool());
    EXPECT_TRUE(s["TempHighSet"].toBool());
    EXPECT_TRUE(s["TempLowSet"].toBool());
    EXPECT_DOUBLE_EQ(s["TempHigh"].toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(s["TempLow"].toDouble(), 5.0);
    EXPECT_TRUE(s["PasswordSet"].toBool());
    EXPECT_GE(st["Delay"].toInt(), 1);

    // Ten minutes on in the simulated clock: the mission has begun logging.
    PassTime(600);
    st = Status();
    EXPECT_GE(st["MissionCnt"].toInt(), 5);
    EXPECT_LE(st["MissionCnt"].toInt(), 9);

    // The running mission's password: missing or wrong is refused with 77,
    // for a start over it as for a stop.
    EXPECT_EQ(OnLogger({"start", "--name", "Other", "--in", "5"}).exitCode, 77);
    EXPECT_EQ(Status()["SokuteiJouken"].toObject()["MeasID"].toString(), "Room");
    CliRun stop = OnLogger({"stop"});
    EXPECT_EQ(stop.exitCode, 77);
    EXPECT_NE(stop.err.indexOf("値が違います。"), -1);
    EXPECT_EQ(OnLogger({"stop", "--password-stdin"}, "AB12\n").exitCode, 77);
    EXPECT_TRUE(Status()["Running"].toBool());

    stop = OnLogger({"--trace", "stop", "--password-stdin"}, "ab12\n");
    ASSERT_EQ(stop.exitCode, 0) << stop.StdErr();
    EXPECT_EQ(stop.err.indexOf("61 62 31 32"), -1); // the password never reaches the trace
    EXPECT_FALSE(Status()["Running"].toBool());

    // A second start with the same name gets the next free one; the stopped
    // mission's samples were never downloaded, so they are saved first.
    const CliRun again = OnLogger({"start", "--name", "Room", "--in", "5"});
    ASSERT_EQ(again.exitCode, 0) << again.StdErr();
    EXPECT_EQ(again.Object()["MeasID"].toString(), "Room(2)");
    EXPECT_FALSE(again.Object()["PasswordSet"].toBool());
    const QString archived = again.Object()["Archived"].toString();
    EXPECT_TRUE(archived.contains("/Zantri/Ondrel/archive/")) << archived.toStdString();
    const CliRun info = Run({"info", archived});
    ASSERT_EQ(info.exitCode, 0) << info.StdErr();
    EXPECT_EQ(info.Object()["MeasID"].toString(), "Room");
    EXPECT_GE(info.Object()["RealMissionCnt"].toInt(), 5);
    EXPECT_EQ(Run({"history", "downloads"}).json.array().size(), 1);
}

TEST_F(MissionCliTest, AStartWhoseOldSamplesCannotBeSavedIs75AndClearsNothing)
{
    ASSERT_EQ(OnLogger({"start", "--name", "Old", "--in", "3", "--interval", "1"}).exitCode, 0);
    PassTime(600);
    const int logged = Status()["MissionCnt"].toInt();
    ASSERT_GE(logged, 5);
    // The archive folder's place is taken by a file.
    QFile blocker(dir_.filePath("home/Zantri/Ondrel/archive"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const CliRun run = OnLogger({"start", "--name", "New", "--in", "5"});
    EXPECT_EQ(run.exitCode, 75) << run.StdErr();
    EXPECT_NE(run.err.indexOf("未回収のデータを保存できなかったため"), -1) << run.StdErr();
    const QJsonObject st = Status();
    EXPECT_TRUE(st["Running"].toBool());
    EXPECT_GE(st["MissionCnt"].toInt(), logged);
    EXPECT_EQ(st["SokuteiJouken"].toObject()["MeasID"].toString(), "Old");
    EXPECT_EQ(Run({"history", "settings"}).json.array().size(), 1); // only the first start
}

TEST_F(MissionCliTest, StartOnEveryLoggerOfAFolder)
{
    const QString folder = dir_.filePath("bus");
    const CliRun made = Run({"sim-new", folder, "--count", "5"});
    ASSERT_EQ(made.exitCode, 0) << made.StdErr();
    EXPECT_EQ(made.out.count('\n'), 5);
    EXPECT_EQ(QDir(folder).entryList({"*.json"}).size(), 5);

    // One of them runs a mission with a password nobody gives.
    const QString locked = QDir(folder).entryList({"*.json"}).front();
    const CliRun lockedStart = Run({"--port", "sim:" + QDir(folder).filePath(locked), "start", "--name", "Locked",
                                    "--in", "5", "--new-password-stdin"},
                                   "pw1\n");
    ASSERT_EQ(lockedStart.exitCode, 0) << lockedStart.StdErr();

    const auto startAll = [&] {
        return Run({"--port", "sim:" + folder, "start", "--all", "--name", "Bay", "--in", "4", "--interval", "2"});
    };
    CliRun all = startAll();
    EXPECT_EQ(all.exitCode, 74) << all.StdErr();
    QJsonObject out = all.Object();
    EXPECT_EQ(out["Count"].toInt(), 5);
    EXPECT_EQ(out["Started"].toInt(), 4);
    QStringList names;
    for (const QJsonValue& v : out["Loggers"].toArray()) {
        const QJsonObject l = v.toObject();
        if (locked.startsWith(l["ROMStr"].toString())) {
            EXPECT_FALSE(l["Started"].toBool());
            EXPECT_EQ(l["Message"].toString(), "値が違います。");
        } else {
            EXPECT_TRUE(l["Started"].toBool()) << l["Message"].toString().toStdString();
            names << l["MeasID"].toString();
        }
    }
    names.sort();
    EXPECT_EQ(names, QStringList({"Bay", "Bay(2)", "Bay(3)", "Bay(4)"}));
    EXPECT_TRUE(out["Report"].toString().contains("設定完了: 4 / 5 台"));

    // With its password all five start, under names not yet taken.
    all = Run({"--port", "sim:" + folder, "start", "--all", "--name", "Bay", "--in", "4", "--password-stdin"}, "pw1\n");
    EXPECT_EQ(all.exitCode, 0) << all.StdErr();
    EXPECT_EQ(all.Object()["Started"].toInt(), 5);
    EXPECT_EQ(Run({"history", "settings"}).json.array().size(), 1 + 4 + 5);
    // Each file holds its own logger, started.
    for (const QString& name : QDir(folder).entryList({"*.json"})) {
        const CliRun st = Run({"--port", "sim:" + QDir(folder).filePath(name), "status"});
        EXPECT_TRUE(st.Object()["Running"].toBool()) << name.toStdString();
        EXPECT_TRUE(st.Object()["SokuteiJouken"].toObject()["MeasID"].toString().startsWith("Bay"));
    }
}

TEST_F(MissionCliTest, RefusalsCarryTheWindowsMessages)
{
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--name", "  ", "--in", "5"}, 65, "測定名称を入力してください。"},
        {{"--name", "R", "--in", "5", "--high", "5", "--low", "10"}, 65, "上限温度は下限温度より高くしてください。"},
        {{"--name", "R", "--in", "1"}, 65, "計測開始時刻は、現在より７０秒以上先の時刻を指定してください。"},
        {{"--name", "R", "--in", "66240"}, 65, "測定開始日時は45日以内で設定してください。"},
        {{"--name", "R", "--in", "5", "--high", "30.3"}, 65, "nearest: 30.0 or 30.5"},
        {{"--name", "R", "--in", "5", "--new-password-stdin"}, 65, "1 to 4 letters or digits"},
        {{"--name", "R", "--in", "5", "--interval", "256"}, 64, "--interval must be 1 to 255"},
        {{"--name", "R", "--at", "2024-02-30 10:00"}, 64, "--at must be a local time"},
        {{"--name", "R"}, 64, "exactly one of --at"},
    };
    for (const Case& c : cases) {
        QStringList args = {"start"};
        args += c.args;
        const CliRun run = OnLogger(args, "abcde\n");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString() << ": " << run.StdErr();
        EXPECT_NE(run.err.indexOf(QString::fromUtf8(c.message)), -1) << run.StdErr();
    }
    // Nothing was written: the logger is as new.
    EXPECT_FALSE(Status()["Running"].toBool());

    // The edges that pass: equal alarm limits, 45 days and 12 hours ahead.
    const CliRun equal = OnLogger({"start", "--name", "R", "--in", "65520", "--high", "10", "--low", "10"});
    EXPECT_EQ(equal.exitCode, 0) << equal.StdErr();
}

TEST_F(MissionCliTest, ClockAndGuardedClockHalt)
{
    const CliRun clock = OnLogger({"clock"});
    ASSERT_EQ(clock.exitCode, 0) << clock.StdErr();
    EXPECT_LE(std::abs(clock.Object()["DifferenceSeconds"].toInt()), 2);
    EXPECT_FALSE(clock.Object()["ClockHalting"].toBool());

    ASSERT_EQ(OnLogger({"start", "--name", "R", "--in", "3", "--new-password-stdin"}, "pw9\n").exitCode, 0);
    EXPECT_EQ(OnLogger({"halt-clock"}).exitCode, 77);
    EXPECT_FALSE(Status()["ClockHalting"].toBool());
    ASSERT_EQ(OnLogger({"halt-clock", "--password-stdin"}, "pw9\n").exitCode, 0);
    EXPECT_TRUE(Status()["ClockHalting"].toBool());
}

TEST_F(MissionCliTest, NoLoggerIs69)
{
    // An empty bus: the state file's logger is not there.
    const CliRun run = Run({"--port", "usb", "stop"});
    EXPECT_EQ(run.exitCode, 69) << run.StdErr();
}

} // namespace
} // namespace ondrel
