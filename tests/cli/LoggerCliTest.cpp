// ondrel-cli's logger commands run as a real process on simulated loggers in
// a temporary folder.
#include "logger/sim/Ds1921Device.h"
#include "logger/sim/SimMission.h"
#include "logger/sim/SimStateFile.h"
#include "support/CliRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>

using namespace ondrel;
using test::CliRun;

namespace {

class LoggerCliTest : public ::testing::Test {
protected:
    CliRun Run(const QStringList& args) { return test::RunCli(args, dir_.filePath("home")); }
    QString Path(const char* name) const { return dir_.filePath(name); }
    static std::int64_t UnixNow()
    {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    SimState Load(const QString& file)
    {
        SimState s;
        EXPECT_EQ(LoadSimState(file.toStdString(), s).reason, "");
        return s;
    }

    QTemporaryDir dir_;
};

TEST_F(LoggerCliTest, SimNewThenStatusPrintsTheMirror)
{
    const QString file = Path("l51.json");
    ASSERT_EQ(Run({"sim-new", file, "--model", "L51", "--id", "12345abcd"}).exitCode, 0);
    const SimState state = Load(file);
    EXPECT_EQ(ModelFromRom(state.rom), Ds1921Model::L51);
    EXPECT_EQ(state.rom, MakeDs1921Rom(Ds1921Model::L51, 0x12345ABCD));
    EXPECT_TRUE(state.memory[Ds1921Device::kStatus] & Ds1921Device::kMemClr);
    EXPECT_EQ(state.memory[0x100], 0x55);
    EXPECT_EQ(state.memory[0x104], 0x55);

    const CliRun run = Run({"--port", "sim:" + file, "status"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList expected = {"ROMStr",       "KataBan",       "Running",     "ClockHalting", "RealTime",
                                  "MissionTime",  "MissionCnt",    "RuisekiCnt",  "Delay",        "SokuteiJouken",
                                  "ProgramDate",  "ProgramOffset", "FirstDate",   "FirstOffset",  "LastMaxTempB",
                                  "LastMinTempB", "LastMaxTemp",   "LastMinTemp", "Return",       "PanelState"};
    QStringList keys = run.Object().keys(), sorted = expected;
    keys.sort();
    sorted.sort();
    EXPECT_EQ(keys, sorted);
    char rom[17];
    std::snprintf(rom, sizeof rom, "%02X%02X%02X%02X%02X%02X%02X%02X", state.rom[7], state.rom[6], state.rom[5],
                  state.rom[4], state.rom[3], state.rom[2], state.rom[1], state.rom[0]);
    EXPECT_EQ(run.json["ROMStr"].toString(), rom);
    EXPECT_EQ(run.json["KataBan"].toString(), "DS1921L-F51");
    EXPECT_EQ(run.json["Return"].toInt(), 1);
    EXPECT_EQ(run.json["FirstDate"].toDouble(), -1);
    EXPECT_EQ(run.json["LastMaxTemp"].toDouble(), 0x55 * 0.5 - 40);
    EXPECT_EQ(run.json["PanelState"].toString(), QString(rom) + "(DS1921L-F51#):停止中");
    EXPECT_EQ(run.json["SokuteiJouken"].toObject()["PasswordSet"], QJsonValue(false));
}

TEST_F(LoggerCliTest, StatusTellsWhetherAPasswordIsSetButNeverItsText)
{
    const QString file = Path("locked.json");
    SimMission m;
    m.passWord = "s3cr3t-pw";
    ASSERT_TRUE(WriteSimMissionState(file.toStdString(), m, UnixNow() - 120));
    const CliRun run = Run({"--port", "sim:" + file, "status"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject jouken = run.json["SokuteiJouken"].toObject();
    EXPECT_EQ(jouken["PasswordSet"], QJsonValue(true));
    EXPECT_FALSE(jouken.contains("PassWord"));
    EXPECT_FALSE(run.out.contains("s3cr3t-pw")) << run.out.toStdString();
    EXPECT_FALSE(run.err.contains("s3cr3t-pw"));
}

TEST_F(LoggerCliTest, StatusOfRunningMissionWritesTheLoggerBack)
{
    // A mission that began ten minutes before the file was last written.
    const std::int64_t then = UnixNow() - 600;
    SimState state = NewSimState(Ds1921Model::G, 0x77, then);
    state.memory[Ds1921Device::kSampleRate] = 1;
    state.memory[Ds1921Device::kStatus] = Ds1921Device::kMip;
    state.memory[Ds1921Device::kControl] = Ds1921Device::kRollOver;
    const QString file = Path("running.json");
    ASSERT_EQ(SaveSimState(file.toStdString(), state).reason, "");

    const CliRun run = Run({"--port", "sim:" + file, "status"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.json["Running"].toBool());
    EXPECT_GE(run.json["MissionCnt"].toInt(), 9);
    EXPECT_TRUE(run.json["PanelState"].toString().endsWith("記録中"));

    const SimState after = Load(file);
    EXPECT_GE(after.savedAt, UnixNow() - 60);
    const auto& m = after.memory;
    const int counter = m[0x21A] | m[0x21B] << 8 | m[0x21C] << 16;
    EXPECT_EQ(counter, run.json["MissionCnt"].toInt());
}

TEST_F(LoggerCliTest, AdaptersNotBuiltAnswerNoAdapter)
{
    for (const QString& port :
         {QStringLiteral("usb"), QStringLiteral("usb:2"), QStringLiteral("serial:/dev/ttyUSB0")}) {
        const CliRun run = Run({"--port", port, "status"});
        EXPECT_EQ(run.exitCode, 69) << port.toStdString();
        EXPECT_EQ(run.json["Return"].toInt(), -10); // no adapter: the program keeps running
        EXPECT_EQ(run.json["ROMStr"].toString(), "");
        EXPECT_FALSE(run.err.isEmpty());
    }
}

TEST_F(LoggerCliTest, UsbPortNumberIsChecked)
{
    const CliRun run = Run({"--port", "usb:0", "status"});
    EXPECT_EQ(run.exitCode, 69);
    EXPECT_TRUE(run.err.contains("usb:N")) << run.err.toStdString();
}

TEST_F(LoggerCliTest, DefaultPortComesFromTheSettings)
{
    const QString folder = Path("home/Zantri/Ondrel");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile ini(folder + "/Ondrel.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[環境設定]\r\n通信ポート選択=3\r\n").toUtf8());
    ini.close();
    const CliRun run = Run({"status"});
    EXPECT_EQ(run.exitCode, 69);
    EXPECT_TRUE(run.err.contains("serial")) << run.err.toStdString();
}

TEST_F(LoggerCliTest, BadInputIsRefused)
{
    EXPECT_EQ(Run({"--port", "sim:" + Path("missing.json"), "status"}).exitCode, 2);
    QFile bad(Path("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"format\": \"something else\"}");
    bad.close();
    const CliRun run = Run({"--port", "sim:" + Path("bad.json"), "status"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("format")) << run.err.toStdString();

    EXPECT_EQ(Run({"sim-new", Path("x.json"), "--model", "G2"}).exitCode, 64);
    EXPECT_EQ(Run({"sim-new", Path("x.json"), "--id", "1000000000"}).exitCode, 64);
    EXPECT_EQ(Run({"sim-new", Path("x.json"), "--id", "-5"}).exitCode, 64);
    EXPECT_FALSE(QFile::exists(Path("x.json")));
    EXPECT_EQ(Run({"sim-new", Path("no/such/folder/x.json")}).exitCode, 73);
}

// The pseudo-terminal conversation itself is checked by Ds2480bHostOverPty
// (tests/support/ds2480b_host.py); here the command's frame.
TEST_F(LoggerCliTest, SimServeNamesItsTerminalAndWritesTheLoggerBack)
{
    const std::int64_t hourAgo = UnixNow() - 3600;
    ASSERT_TRUE(SaveSimState(Path("l.json").toStdString(), NewSimState(Ds1921Model::G, 0x42, hourAgo)).ok);
    const CliRun run = Run({"sim-serve", "--port", "sim:" + Path("l.json"), "--seconds", "1"});
    EXPECT_EQ(run.exitCode, 0) << run.StdErr();
    EXPECT_TRUE(run.out.startsWith("/dev/pts/") && run.out.count('\n') == 1) << run.StdOut();
    EXPECT_GE(Load(Path("l.json")).savedAt, UnixNow() - 60) << "brought up to the present";

    EXPECT_EQ(Run({"sim-serve"}).exitCode, 64);
    EXPECT_EQ(Run({"sim-serve", "--port", "usb"}).exitCode, 64);
    EXPECT_EQ(Run({"sim-serve", "--port", "sim:" + Path("l.json"), "--seconds", "0"}).exitCode, 64);
    EXPECT_EQ(Run({"sim-serve", "--port", "sim:" + Path("missing.json"), "--seconds", "1"}).exitCode, 2);
    EXPECT_EQ(Run({"--port", "sim:" + Path("missing.json"), "sim-serve"}).exitCode, 2) << "the global --port too";
}

} // namespace

namespace {

// The connection check on a simulated port: a reset with presence and the
// logger's ROM; the exit status follows the findings (the machine's own
// adapters and serial ports are part of them).
TEST_F(LoggerCliTest, DoctorResetsTheSimulatedPortAndListsTheRom)
{
    const QString file = Path("g.json");
    ASSERT_EQ(Run({"sim-new", file, "--id", "123456789"}).exitCode, 0);
    const SimState state = Load(file);
    char rom[17];
    std::snprintf(rom, sizeof rom, "%02X%02X%02X%02X%02X%02X%02X%02X", state.rom[7], state.rom[6], state.rom[5],
                  state.rom[4], state.rom[3], state.rom[2], state.rom[1], state.rom[0]);

    const CliRun json = Run({"doctor", "--port", "sim:" + file, "--json"});
    EXPECT_TRUE(json.json["presence"].toBool()) << json.StdOut();
    EXPECT_EQ(json.json["roms"].toArray().size(), 1);
    EXPECT_EQ(json.json["roms"].toArray().at(0).toString(), rom);
    EXPECT_EQ(json.exitCode, json.json["problem"].toBool() ? 69 : 0) << json.StdOut();

    // The global --port works the same; the text shows the probe's line.
    const CliRun text = Run({"--port", "sim:" + file, "doctor"});
    EXPECT_NE(text.StdOut().find("[OK] ポート sim:" + file.toStdString() + ": 応答あり、ROM " + rom), std::string::npos)
        << text.StdOut();
    EXPECT_EQ(text.exitCode, json.exitCode);

    // A port whose driver cannot load is a problem with its cause and fix.
    const CliRun missing = Run({"doctor", "--port", "sim:" + Path("none.json")});
    EXPECT_EQ(missing.exitCode, 69);
    EXPECT_NE(missing.StdOut().find("[問題] ポート sim:"), std::string::npos) << missing.StdOut();
    EXPECT_NE(missing.StdOut().find("  対処: "), std::string::npos);
}

} // namespace
