// The link's byte trace: every reset and byte as hex lines, the password
// record never among them, whichever way it crosses the bus.
#include "support/MonitorRig.h"

#include "logger/ByteTrace.h"
#include "logger/Ds1921Protocol.h"
#include "shell/Cp932.h"
#include "shell/Log.h"
#include "shell/Settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace ondrel {
namespace {

using test::kT0;

// Lines from the worker's thread, read on the test's.
struct TraceLines {
    std::mutex mutex;
    std::vector<std::string> lines;

    ByteTraceSink sink()
    {
        return [this](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        };
    }
    std::string all()
    {
        std::lock_guard lock(mutex);
        std::string text;
        for (const std::string& l : lines)
            text += l + "\n";
        return text;
    }
};

std::string Hex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty())
            out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

TEST(ByteTrace, LinesOfAResetAndATransfer)
{
    test::SimRig rig;
    TraceLines trace;
    rig.link.setTracer(std::make_shared<ByteTrace>(trace.sink()));
    std::array<std::uint8_t, 32> page;
    ASSERT_EQ(rig.link.matchRom(rig.dev->rom()), LinkStatus::Ok);
    ASSERT_EQ(rig.link.readPageStart(ds1921::kRegisterPage, page), LinkStatus::Ok);
    const std::string text = trace.all();
    EXPECT_EQ(trace.lines.at(0), "1-Wire reset: presence");
    EXPECT_EQ(trace.lines.at(1).substr(0, 11), "1-Wire > 55");
    // Read Memory with CRC of page 16: the command and address as sent, the
    // register page as received.
    EXPECT_NE(text.find("1-Wire > A5 00 02 FF FF"), std::string::npos) << text;
    EXPECT_NE(
        text.find("1-Wire < A5 00 02 " + Hex(std::string_view(reinterpret_cast<const char*>(&rig.mem()[0x200]), 4))),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("**"), std::string::npos);
}

TEST(ByteTrace, MasksThePassWordRecordInEveryDirection)
{
    test::SimRig rig;
    TraceLines trace;
    rig.link.setTracer(std::make_shared<ByteTrace>(trace.sink()));
    const std::string record = "PassWord:Zq7!";
    // Written through the scratchpad, read back and copied ...
    ASSERT_TRUE(rig.write(ds1921::kPassWordAddress, std::vector<std::uint8_t>(record.begin(), record.end())));
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&rig.mem()[0xA0]), record.size()), record);
    // ... read from memory across the page boundary before it ...
    const auto around = rig.readMemory(0x9C, 12);
    EXPECT_EQ(std::string(around.begin() + 4, around.end()), record.substr(0, 8));
    // ... and page 5 with its CRC.
    std::array<std::uint8_t, 32> page;
    ASSERT_EQ(rig.link.skipRom(), LinkStatus::Ok);
    ASSERT_EQ(rig.link.readPageStart(ds1921::kPassWordPage, page), LinkStatus::Ok);
    ASSERT_EQ(rig.link.readPageNext(page), LinkStatus::Ok); // page 6 stays readable

    const std::string text = trace.all();
    for (const std::string part : {"Zq7!", "Word"})
        EXPECT_EQ(text.find(Hex(part)), std::string::npos) << part << "\n" << text;
    // The bytes before page 5 and the copy's address are shown.
    EXPECT_NE(text.find("1-Wire > 55 A0 00 0C"), std::string::npos) << text;
    EXPECT_NE(text.find("1-Wire > F0 9C 00 FF FF FF FF ** **"), std::string::npos) << text;
}

// Overdrive Match ROM and Overdrive Skip ROM select the device as their
// standard-speed twins do; the password page read after them stays masked.
TEST(ByteTrace, MasksThePassWordRecordAfterAnOverdriveSelection)
{
    const std::string record = "PassWord:Zq7!";
    for (const bool skip : {false, true}) {
        test::SimRig rig;
        ASSERT_TRUE(rig.write(ds1921::kPassWordAddress, std::vector<std::uint8_t>(record.begin(), record.end())));
        TraceLines trace;
        rig.link.setTracer(std::make_shared<ByteTrace>(trace.sink()));
        if (skip) {
            ASSERT_EQ(rig.link.reset(), LinkStatus::Ok);
            ASSERT_EQ(rig.link.touchByte(OneWireLink::kOverdriveSkipRom), OneWireLink::kOverdriveSkipRom);
            ASSERT_TRUE(rig.link.setSpeed(BusSpeed::Overdrive));
        } else {
            ASSERT_EQ(rig.link.overdriveMatchRom(rig.dev->rom()), LinkStatus::Ok);
        }
        std::array<std::uint8_t, 32> page;
        ASSERT_EQ(rig.link.readPageStart(ds1921::kPassWordPage, page), LinkStatus::Ok);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(page.data()), record.size()), record);
        EXPECT_EQ(rig.bus.speed(), BusSpeed::Overdrive);

        const std::string text = trace.all();
        EXPECT_NE(text.find(skip ? "1-Wire > 3C" : "1-Wire > 69"), std::string::npos) << text;
        EXPECT_NE(text.find("1-Wire > A5 A0 00 **"), std::string::npos) << text;
        for (const std::string part : {"Zq7!", "Word"})
            EXPECT_EQ(text.find(Hex(part)), std::string::npos) << (skip ? "skip " : "match ") << part << "\n" << text;
    }
}

TEST(ByteTrace, AMissionStartAndItsPollsCarryNoPassWordByte)
{
    TraceLines trace;
    HandClockMonitorExtras extras;
    extras.trace = trace.sink();
    test::MonitorRig rig(NewSimState(Ds1921Model::G, 0x123456789, kT0), {}, std::move(extras));
    ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
    TSokuteiJouken s{};
    StoreString(s.MeasID, "trace");
    StoreString(s.PassWord, "K9#x");
    s.StartTime = rig.now();
    s.Interval = 1;
    s.TempHighB = 200;
    s.TempLowB = 20;
    ASSERT_EQ(rig.m().StartMission(s), kResultSuccess);
    ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
    EXPECT_EQ(ReadString(rig.m().SokuteiJouken().PassWord), "K9#x"); // it did cross the bus
    ASSERT_EQ(rig.bytes(0xA9, 4), (std::vector<std::uint8_t>{'K', '9', '#', 'x'}));

    const std::string text = trace.all();
    EXPECT_NE(text.find("1-Wire > 0F A0 00 **"), std::string::npos) << "no password write traced";
    EXPECT_NE(text.find("1-Wire > 0F 00 00 74 72 61 63 65"), std::string::npos) << "the name is shown";
    EXPECT_EQ(text.find(Hex("K9#x")), std::string::npos);
    EXPECT_EQ(text.find(Hex("Word:")), std::string::npos);
}

TEST(ByteTrace, GoesToTheDiagnosticLogOnlyWhileLoggingIsOn)
{
    for (const bool on : {true, false}) {
        QTemporaryDir dir;
        const std::string logFile = dir.filePath("Ondrel.log").toStdString();
        Settings settings(dir.filePath("Ondrel.ini").toStdString());
        settings.SetValue(kProcessingAnalysis, on ? 1 : 0);
        Log log(logFile, &settings);
        HandClockMonitorExtras extras;
        extras.settings = &settings;
        extras.log = &log;
        test::MonitorRig rig(NewSimState(Ds1921Model::G, 0x123456789, kT0), {}, std::move(extras));
        ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
        rig.m().FormClose();
        std::ifstream in(logFile, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().find("1-Wire reset: presence"), on ? text.str().find("1-Wire") : std::string::npos)
            << text.str();
        if (on) {
            EXPECT_NE(text.str().find("1-Wire > A5 A0 00 **"), std::string::npos) << "the poll's page 5, masked";
        }
    }
}

} // namespace
} // namespace ondrel
