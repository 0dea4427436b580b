// Mission start, stop and clock halt as the window and the command line run
// them, on the hand-clocked simulated logger: the password rule, the halt's
// attempts, and starts cut off half-way by a logger pulled from the bus.
#include "support/MonitorRig.h"

#include "logger/Ds1921Protocol.h"
#include "logger/MissionControl.h"
#include "logger/sim/SimTmexDriver.h"
#include "shell/Cp932.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace ondrel {
namespace {

using test::kT0;
using test::MonitorRig;

TSokuteiJouken Conditions(TDateTime start, const char* passWord)
{
    TSokuteiJouken s{};
    StoreString(s.MeasID, "Room");
    StoreString(s.Memo1, "upper shelf");
    StoreString(s.PassWord, passWord);
    s.StartTime = start;
    s.Interval = 1;
    s.TempHighB = 200;
    s.TempLowB = 50;
    return s;
}

struct HistoryLog {
    std::vector<std::string> roms;
    auto appender()
    {
        return [this](const std::string& rom, const TSokuteiJouken&) {
            roms.push_back(rom);
            return IoResult::Success();
        };
    }
};

void ReadAll(MonitorRig& rig)
{
    ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
}

// The bytes a whole start moves, to place faults across its steps.
std::uint64_t BytesOfAStart()
{
    MonitorRig rig;
    rig.m().GetThermochronInformation(true);
    const std::uint64_t before = rig.driver->bus().bytesMoved();
    EXPECT_EQ(rig.m().StartMission(Conditions(rig.now(), "pw")), kResultSuccess);
    return rig.driver->bus().bytesMoved() - before;
}

TEST(MissionControl, StartWritesHistoryForTheLoggerOnlyWhenItStarted)
{
    MonitorRig rig;
    ReadAll(rig);
    HistoryLog history;
    const StartOutcome out =
        StartMissionWithHistory(rig.m(), Conditions(rig.now(), ""), history.appender(), nullptr, {});
    ASSERT_TRUE(out.Started());
    EXPECT_EQ(history.roms, std::vector<std::string>{rig.m().ROMStr()});
    EXPECT_EQ(rig.mem()[ds1921::kRegisterAddress + ds1921::kRegSampleRate], 1);

    // A start on the running logger replaces its mission (arming the memory
    // clear ends a mission, as on the chip) and writes its own entry.
    ReadAll(rig);
    const StartOutcome again =
        StartMissionWithHistory(rig.m(), Conditions(rig.now(), ""), history.appender(), nullptr, {});
    EXPECT_TRUE(again.Started());
    EXPECT_EQ(history.roms.size(), 2u);
}

TEST(MissionControl, StartInterruptedAnywhereFailsAndLeavesNoHistory)
{
    const std::uint64_t total = BytesOfAStart();
    ASSERT_GT(total, 200u);
    for (const double at : {0.02, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 0.99}) {
        MonitorRig rig;
        ReadAll(rig);
        HistoryLog history;
        rig.driver->bus().removeDeviceAfterBytes(&rig.driver->logger(), static_cast<std::uint64_t>(total * at));
        const StartOutcome out =
            StartMissionWithHistory(rig.m(), Conditions(rig.now(), "pw"), history.appender(), nullptr, {});
        EXPECT_FALSE(out.Started()) << at;
        EXPECT_NE(out.result, kResultSuccess) << at;
        EXPECT_TRUE(history.roms.empty()) << at;
    }
}

TEST(MissionControl, AStartIsSuccessOnlyWithEveryPageAsWritten)
{
    // A byte flipped on the wire anywhere in the start: seen wrong by the
    // logger (a refused copy, a wrong address or datum) or read back wrong
    // by the host. Either the start fails with the window's message and no
    // entry, or it succeeded and the logger holds exactly what was sent.
    const std::uint64_t total = BytesOfAStart();
    int failed = 0, failedSeen = 0;
    for (const bool seen : {true, false}) {
        for (int tenth = 0; tenth < 10; ++tenth) {
            MonitorRig rig;
            ReadAll(rig);
            HistoryLog history;
            const std::uint64_t at = total * (2 * tenth + 1) / 20;
            if (seen)
                rig.driver->bus().corruptSeenByteAt(at, 0x04);
            else
                rig.driver->bus().corruptByteAt(at, 0x04);
            const StartOutcome out =
                StartMissionWithHistory(rig.m(), Conditions(rig.now(), "pw"), history.appender(), nullptr, {});
            if (out.Started()) {
                EXPECT_EQ(history.roms.size(), 1u);
                EXPECT_EQ(rig.bytes(ds1921::kNameAddress, 4), (std::vector<std::uint8_t>{'R', 'o', 'o', 'm'}));
                EXPECT_EQ(rig.bytes(ds1921::kMemo1Address, 5), (std::vector<std::uint8_t>{'u', 'p', 'p', 'e', 'r'}));
                EXPECT_EQ(rig.mem()[ds1921::kRegisterAddress + ds1921::kRegHighThreshold], 200);
                EXPECT_EQ(rig.mem()[ds1921::kRegisterAddress + ds1921::kRegSampleRate], 1);
            } else {
                ++failed;
                failedSeen += seen;
                EXPECT_TRUE(history.roms.empty()) << seen << " " << at;
                EXPECT_EQ(out.FailureText(), kStartFailedText);
            }
        }
    }
    // A flip the logger saw changes what it holds: most of those fail the
    // start. A flip only the host read wrong fails the page's CRC, and the
    // page is read again, so such a start may well succeed.
    EXPECT_GE(failedSeen, 5) << failed;
}

TEST(MissionControl, PassWordRule)
{
    MonitorRig rig;
    ReadAll(rig);
    int prompts = 0;
    const auto answer = [&](bool ok) {
        return [&prompts, ok](const std::string&, const std::string&) {
            ++prompts;
            return ok;
        };
    };
    // A stopped logger with a password is changed without a prompt.
    EXPECT_TRUE(PassWordCheck(rig.m(), "pw", answer(false)));
    EXPECT_EQ(prompts, 0);

    ASSERT_EQ(rig.m().StartMission(Conditions(rig.now(), "pw")), kResultSuccess);
    ReadAll(rig);
    ASSERT_TRUE(rig.m().Running());
    EXPECT_TRUE(PassWordCheck(rig.m(), "", answer(false)));
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(PassWordCheck(rig.m(), "pw", answer(true)));
    EXPECT_FALSE(PassWordCheck(rig.m(), "pw", answer(false)));
    EXPECT_EQ(prompts, 2);

    // Another logger put in while the prompt is open: no, even after the right password.
    const bool swapped = PassWordCheck(rig.m(), "pw", [&](const std::string& rom, const std::string& expected) {
        EXPECT_EQ(rom, rig.m().ROMStr());
        EXPECT_EQ(expected, "pw");
        SimulatedBus& bus = rig.driver->bus();
        bus.detach(&rig.driver->logger());
        bus.attach(MakeDevice(NewSimState(Ds1921Model::G, 0xABCDEF, kT0)));
        rig.tick();
        return true;
    });
    EXPECT_FALSE(swapped);
}

TEST(MissionControl, ClockHaltOfAProtectedMissionNeedsItsPassword)
{
    MonitorRig rig;
    ReadAll(rig);
    ASSERT_EQ(rig.m().StartMission(Conditions(rig.now(), "pw")), kResultSuccess);
    ReadAll(rig);
    const auto control = [&] { return rig.mem()[ds1921::kRegisterAddress + ds1921::kRegControl]; };

    bool answer = false;
    std::vector<std::string> asked;
    rig.m().SetPassWordCheck([&](const std::string& pw) {
        asked.push_back(pw);
        return answer;
    });
    EXPECT_EQ(rig.m().HaltTime(), kResultSuccess); // refused: nothing sent
    EXPECT_NE(rig.mem()[ds1921::kRegisterAddress + ds1921::kRegStatus] & ds1921::kStatusMissionRunning, 0);
    EXPECT_EQ(control() & ds1921::kControlClockHalt, 0);

    // Accepted: a register write during a mission ends it and is stored,
    // so the first attempt halts the clock.
    answer = true;
    int attempts = 0;
    EXPECT_TRUE(HaltClockWithRetries(
        [&] {
            ++attempts;
            return rig.m().HaltTime();
        },
        [] {}, nullptr));
    EXPECT_EQ(attempts, 1);
    EXPECT_NE(control() & ds1921::kControlClockHalt, 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"pw", "pw"}));
}

TEST(MissionControl, ClockHaltIsTriedFourTimes)
{
    struct Case {
        std::vector<TmexResult> results;
        bool halted;
        int attempts, pauses;
    };
    const std::vector<Case> cases = {
        {{1}, true, 1, 0},
        {{-10, -301, 1}, true, 3, 2},
        {{-10, 999, -10, -1}, false, 4, 3}, // 999: an exception counts as a failed attempt
    };
    for (const Case& c : cases) {
        int attempts = 0, pauses = 0;
        const bool r = HaltClockWithRetries(
            [&] {
                const TmexResult v = c.results.at(static_cast<std::size_t>(attempts++));
                if (v == 999)
                    throw std::runtime_error("port gone");
                return v;
            },
            [&] { ++pauses; }, nullptr);
        EXPECT_EQ(r, c.halted) << c.results.size();
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(pauses, c.pauses);
    }
}

} // namespace
} // namespace ondrel
