// A folder of simulated loggers as one bus: what is loaded and what is left
// out, and each logger saved back to its own file; the monitor addressing one
// logger of several, and a logger that left the bus not mistaken for another.
#include "support/MonitorRig.h"

#include "logger/Ds1921Protocol.h"
#include "logger/TmexBackends.h"
#include "logger/sim/SimTmexDriver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <set>

namespace ondrel {
namespace {

using test::kT0;
using test::MonitorRig;

TEST(SimFolder, EveryLoggerFileOfTheFolderIsOnTheBusAndSavedToItsOwnFile)
{
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(name).toStdString(); };
    ASSERT_TRUE(SaveSimState(path("a.json"), NewSimState(Ds1921Model::G, 0x11, kT0)).ok);
    ASSERT_TRUE(SaveSimState(path("b.json"), NewSimState(Ds1921Model::H, 0x22, kT0)).ok);
    ASSERT_TRUE(SaveSimState(path("c.json"), NewSimState(Ds1921Model::G, 0x11, kT0)).ok); // a's ROM again
    QFile bad(dir.filePath("d.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{}");
    bad.close();
    QFile other(dir.filePath("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    std::vector<std::string> skipped;
    const std::vector<SimLoggerFile> loggers = LoadSimFolder(dir.path().toStdString(), skipped);
    ASSERT_EQ(loggers.size(), 2u);
    EXPECT_EQ(loggers[0].file, path("a.json"));
    EXPECT_EQ(loggers[1].file, path("b.json"));
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_NE(skipped[0].find("c.json: its ROM is already on the bus"), std::string::npos);
    EXPECT_NE(skipped[1].find("d.json"), std::string::npos);

    // The backend of "sim:DIR" says what it left out.
    TmexDriverOptions options;
    const TmexDriverLoad load = LoadTmexDriver("sim:" + dir.path().toStdString(), options);
    EXPECT_EQ(load.result, kResultSuccess);
    EXPECT_NE(load.message.find("c.json"), std::string::npos);

    // Each logger is started through the monitor and lands in its own file.
    {
        MonitorRig rig(loggers);
        const std::vector<std::string> roms = rig.m().ListLoggers();
        ASSERT_EQ(roms.size(), 2u);
        for (const std::string& rom : roms) {
            ASSERT_TRUE(rig.m().SelectLogger(rom));
            ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
            EXPECT_EQ(rig.m().ROMStr(), rom);
            TSokuteiJouken s{};
            s.StartTime = rig.now() + 5 * kOneMinute;
            s.Interval = rom == roms[0] ? 7 : 9;
            ASSERT_EQ(rig.m().StartMission(s), kResultSuccess);
        }
        EXPECT_FALSE(rig.m().SelectLogger("not a ROM"));
        rig.m().FormClose();
    }
    std::set<int> intervals;
    for (const char* name : {"a.json", "b.json"}) {
        SimState state;
        ASSERT_TRUE(LoadSimState(path(name), state).ok);
        intervals.insert(state.memory[ds1921::kRegisterAddress + ds1921::kRegSampleRate]);
    }
    EXPECT_EQ(intervals, (std::set<int>{7, 9}));
}

TEST(SimFolder, ALoggerThatLeftTheBusIsNotMistakenForAnother)
{
    MonitorRig rig({{{}, NewSimState(Ds1921Model::G, 0x31, kT0)}, {{}, NewSimState(Ds1921Model::G, 0x32, kT0)}});
    const std::vector<std::string> roms = rig.m().ListLoggers();
    ASSERT_EQ(roms.size(), 2u);
    ASSERT_TRUE(rig.m().SelectLogger(roms[1]));
    ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
    // Take the selected one off: the other still answers, the selection does not.
    rig.driver->bus().detach(rig.device(roms[1]));
    EXPECT_NE(rig.m().GetThermochronInformation(true), kResultSuccess);
    EXPECT_TRUE(rig.m().ROMStr().empty());
    EXPECT_EQ(rig.m().ListLoggers(), std::vector<std::string>{roms[0]});
    ASSERT_TRUE(rig.m().SelectLogger({}));
    ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
    EXPECT_EQ(rig.m().ROMStr(), roms[0]);
}

} // namespace
} // namespace ondrel
