// One set-up on every logger of a bus of five simulated DS1921s behind the
// real worker and monitor: one start minute for all, a name each, a history
// entry per started logger, and a logger pulled half-way through its start
// that fails alone and is named in the report.
#include "support/MonitorRig.h"

#include "logger/BatchStart.h"
#include "logger/sim/SimTmexDriver.h"
#include "logger/Ds1921Protocol.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace ondrel {
namespace {

using test::kT0;
using test::MonitorRig;

std::vector<SimLoggerFile> FiveLoggers()
{
    std::vector<SimLoggerFile> loggers;
    for (std::uint64_t serial = 0x1001; serial <= 0x1005; ++serial)
        loggers.push_back({{}, NewSimState(Ds1921Model::G, serial, kT0)});
    return loggers;
}

struct Batch {
    MonitorRig rig{FiveLoggers()};
    std::vector<std::pair<std::string, std::string>> history; // ROM, name
    BatchStartServices services;
    MeasureRequest request;

    Batch()
    {
        services.historyNames = [this] {
            std::vector<std::string> names;
            for (const auto& [rom, name] : history)
                names.push_back(name);
            return names;
        };
        services.appendHistory = [this](const std::string& rom, const TSokuteiJouken& s) {
            history.emplace_back(rom, ReadString(s.MeasID));
            return IoResult::Success();
        };
        services.now = [this] { return rig.now(); };
        request.name = "Room";
        request.interval = 1;
        request.highSet = true;
        request.high = 30.0;
        // Three minutes ahead, to the minute; the batch itself takes seconds.
        request.start = TruncToMinute(rig.now()) + 3 * kOneMinute;
    }
    // Each logger's mission start, read after the start minute passed.
    std::set<std::string> MissionStarts()
    {
        std::set<std::string> starts;
        for (const std::string& rom : rig.m().ListLoggers()) {
            rig.m().SelectLogger(rom);
            EXPECT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
            if (rig.m().MissionCnt() > 0)
                starts.insert(FormatDateTime("yyyy-mm-dd hh:nn:ss", rig.m().MissionTime()));
        }
        rig.m().SelectLogger({});
        return starts;
    }
};

TEST(BatchStart, EveryLoggerStartsInTheSameMinuteWithANameOfItsOwn)
{
    Batch b;
    ASSERT_EQ(CountLoggers(b.rig.m()), 5);
    b.history.emplace_back("0000000000000000", "Room"); // taken before
    // 25 s pass for each logger, so the batch spans minute boundaries: each
    // logger's delay must be its own.
    b.request.start = TruncToMinute(b.rig.now()) + 5 * kOneMinute;
    const auto historyNames = b.services.historyNames;
    b.services.historyNames = [&] {
        b.rig.advance(25);
        return historyNames();
    };
    const BatchStartReport report = StartMissionOnAll(b.rig.m(), b.request, b.services);
    ASSERT_EQ(report.loggers.size(), 5u);
    EXPECT_TRUE(report.AllStarted());
    std::set<std::string> roms, names;
    for (const BatchLoggerResult& l : report.loggers) {
        EXPECT_TRUE(l.Started()) << l.romStr << ": " << l.message;
        roms.insert(l.romStr);
        names.insert(l.measId);
    }
    EXPECT_EQ(roms.size(), 5u);
    EXPECT_EQ(names, (std::set<std::string>{"Room(2)", "Room(3)", "Room(4)", "Room(5)", "Room(6)"}));
    EXPECT_EQ(b.history.size(), 6u); // one entry per started logger
    // The high alarm byte of 30.0 °C on a DS1921G.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(b.rig.driver->logger(i).memory()[ds1921::kRegisterAddress + ds1921::kRegHighThreshold], 140);

    const std::string text = BatchStartReportText(report);
    EXPECT_NE(text.find("設定完了: 5 / 5 台"), std::string::npos) << text;
    EXPECT_NE(text.find(report.loggers[2].romStr + "(DS1921G-F5#): 完了 Room(4)"), std::string::npos) << text;

    // The clocks were written one after another; the missions still begin
    // in the one minute asked for.
    b.rig.advance(6 * 60);
    const std::set<std::string> starts = b.MissionStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(*starts.begin(), FormatDateTime("yyyy-mm-dd hh:nn:ss", b.request.start));
}

TEST(BatchStart, ALoggerPulledHalfWayFailsAloneAndIsNamed)
{
    Batch b;
    // The third logger leaves the bus in the middle of its start: armed when
    // its name is made, after its full read.
    int asked = 0;
    std::string pulled;
    const auto names = b.services.historyNames;
    b.services.historyNames = [&] {
        if (++asked == 3) {
            pulled = b.rig.m().ROMStr();
            b.rig.driver->bus().removeDeviceAfterBytes(b.rig.device(pulled), 400);
        }
        return names();
    };
    const BatchStartReport report = StartMissionOnAll(b.rig.m(), b.request, b.services);
    ASSERT_EQ(report.loggers.size(), 5u);
    EXPECT_FALSE(report.AllStarted());
    EXPECT_EQ(report.StartedCount(), 4);
    const BatchLoggerResult& failed = report.loggers[2];
    EXPECT_EQ(failed.romStr, pulled);
    EXPECT_FALSE(failed.Started());
    EXPECT_EQ(failed.message, kStartFailedText);
    EXPECT_EQ(b.history.size(), 4u);
    for (const auto& [rom, name] : b.history)
        EXPECT_NE(rom, pulled);
    const std::string text = BatchStartReportText(report);
    EXPECT_NE(text.find(pulled + "(DS1921G-F5#): " + kStartFailedText), std::string::npos) << text;
    EXPECT_NE(text.find("設定完了: 4 / 5 台"), std::string::npos) << text;

    b.rig.advance(5 * 60);
    EXPECT_EQ(b.MissionStarts().size(), 1u); // the four that started share the minute
}

} // namespace
} // namespace ondrel
