// The worker thread and the session monitor end to end on a simulated
// DS1921: the PC clock, the logger's clock and the worker's pauses all run on
// one hand-driven clock, so every result is exact.
#include "support/MonitorRig.h"

#include "logger/sim/SimTmexDriver.h"
#include "logger/OndrelTmexMonitor.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Settings.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ondrel {
namespace {

using D = Ds1921Device;
using test::kT0;

using test::MonitorRig;

TSokuteiJouken Conditions(TDateTime start, int interval, bool rollOver)
{
    TSokuteiJouken s{};
    StoreString(s.MeasID, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");                // fills page 0
    StoreString(s.Memo1, "温度記録の試験です。冷蔵庫の上段、扉側の棚に置く"); // crosses pages 1 and 2
    StoreString(s.Memo2, "memo two");
    StoreString(s.PassWord, "ab12");
    s.StartTime = start;
    s.Interval = interval;
    s.RollOver = rollOver;
    s.TempHighB = 200;
    s.TempLowB = 50;
    s.TempHighSet = true;
    s.TempLowSet = false;
    return s;
}

std::vector<std::uint8_t> Raw(std::string_view utf8, std::size_t from, std::size_t n)
{
    const std::string raw = Utf8ToCp932(utf8);
    std::vector<std::uint8_t> out(n, 0);
    for (std::size_t i = from; i < raw.size() && i < from + n; ++i)
        out[i - from] = static_cast<std::uint8_t>(raw[i]);
    return out;
}

// ---- information read of each model --------------------------------------------

struct ModelCase {
    Ds1921Model model;
    const char* kataBan;
    const char* label;
    double resolution, zero;
    int rangeHigh, rangeLow;
};

class ModelReadTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelReadTest, FullReadMirrorsModelAndState)
{
    const ModelCase& c = GetParam();
    MonitorRig rig(NewSimState(c.model, 0xABCDE1234, kT0));
    ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);

    const RomCode rom = MakeDs1921Rom(c.model, 0xABCDE1234);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X%02X%02X%02X%02X", rom[7], rom[6], rom[5], rom[4], rom[3], rom[2],
                  rom[1], rom[0]);
    EXPECT_EQ(rig.m().ROMStr(), hex);
    EXPECT_EQ(rig.m().KataBan(), c.kataBan);
    EXPECT_EQ(rig.m().TempResolution(), c.resolution);
    EXPECT_EQ(rig.m().TempZero(), c.zero);
    EXPECT_EQ(rig.m().TempRangeHigh(), c.rangeHigh);
    EXPECT_EQ(rig.m().TempRangeLow(), c.rangeLow);
    EXPECT_EQ(rig.m().MemoryCnt(), 2048);
    EXPECT_EQ(rig.m().Return(), kResultSuccess);
    EXPECT_FALSE(rig.m().Running());
    EXPECT_FALSE(rig.m().ClockHalting());
    EXPECT_NEAR(rig.m().RealTime(), UnixToLocalDateTime(kT0 * 1000), 1e-8);
    // A fresh logger has no first-use record; its lifetime bytes (0x55) are
    // converted with this model's constants already in the first read.
    EXPECT_EQ(rig.m().FirstDate(), -1);
    EXPECT_EQ(rig.m().LastMaxTempB(), 0x55);
    EXPECT_DOUBLE_EQ(rig.m().LastMaxTemp(), 0x55 * c.resolution + c.zero);
    EXPECT_DOUBLE_EQ(rig.m().ByteDataToTemp(0), c.zero);

    const PanelStateInfo p = rig.m().CurrentPanelState();
    EXPECT_EQ(p.text, std::string(hex) + "(" + c.label + "):停止中");
    EXPECT_EQ(p.color, kPanelStoppedColor);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ModelReadTest,
    ::testing::Values(ModelCase{Ds1921Model::G, "DS1921G-F50", "DS1921G-F5#", 0.5, -40, 85, -40},
                      ModelCase{Ds1921Model::L50, "DS1921L-F50", "DS1921L-F50#", 0.5, -40, 85, -10},
                      ModelCase{Ds1921Model::L51, "DS1921L-F51", "DS1921L-F51#", 0.5, -40, 85, -20},
                      ModelCase{Ds1921Model::L52, "DS1921L-F52", "DS1921L-F52#", 0.5, -40, 85, -30},
                      ModelCase{Ds1921Model::L53, "DS1921L-F53", "DS1921L-F53#", 0.5, -40, 85, -40},
                      ModelCase{Ds1921Model::Z, "DS1921Z-F5", "DS1921Z-F5#", 0.125, -5.5, 26, -5},
                      ModelCase{Ds1921Model::H, "DS1921H-F5", "DS1921H-F5#", 0.125, 14.5, 46, 15}),
    [](const auto& info) { return std::string(ModelInfo(info.param.model).name); });

TEST(OndrelTmexMonitor, UnsupportedRangeCodeCountsAsAbsent)
{
    SimState state = NewSimState(Ds1921Model::G, 0x42, kT0);
    const unsigned code = 500; // in no row of the model table
    state.rom[5] = static_cast<std::uint8_t>((code & 0x0F) << 4);
    state.rom[6] = static_cast<std::uint8_t>(code >> 4);
    state.rom[7] = Crc8(std::span<const std::uint8_t>(state.rom.data(), 7));
    MonitorRig rig(state);
    EXPECT_EQ(rig.m().GetThermochronInformation(true), kResultNoDevice);
    EXPECT_EQ(rig.m().ROMStr(), "");
    EXPECT_FALSE(rig.m().ActionState().present);
}

// ---- mission control ---------------------------------------------------------------

TEST(OndrelTmexMonitor, MissionStartWritesPagesAndRegisters)
{
    MonitorRig rig;
    ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
    const TSokuteiJouken s = Conditions(rig.now() + 2 * kOneMinute, 10, true);
    ASSERT_EQ(rig.m().StartMission(s), kResultSuccess);

    EXPECT_EQ(rig.bytes(0x000, 32), Raw("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 0, 32)); // no terminator
    EXPECT_EQ(rig.bytes(0x020, 32), Raw(ReadString(s.Memo1), 0, 32));
    EXPECT_EQ(rig.bytes(0x040, 32), Raw(ReadString(s.Memo1), 32, 32));
    EXPECT_EQ(rig.bytes(0x060, 32), Raw("memo two", 0, 32));
    EXPECT_EQ(rig.bytes(0x0A0, 16), Raw("PassWord:ab12", 0, 16));
    // 2024-03-01 09:00:30 local, then the time-zone bias of Tokyo (UTC-local
    // = -9 h) as 09:00:00 on 1899-12-30, negative.
    const std::vector<std::uint8_t> record{0x30, 0x00, 0x09, 0x01, 0x03, 0x24, 0x00,
                                           0x00, 0x09, 0x30, 0x12, 0x99, 0x01};
    EXPECT_EQ(rig.bytes(0x0C0, 13), record);
    EXPECT_EQ(rig.bytes(0x0E0, 13), record);                         // first use: the logger had none
    EXPECT_EQ(rig.bytes(0x100, 8), std::vector<std::uint8_t>(8, 0)); // lifetime bytes reset

    // Clock at the PC's time (Friday, century bit for 2000 on), thresholds,
    // roll-over and high alarm search, start delay 2 minutes ahead -> 1.
    EXPECT_EQ(rig.bytes(D::kClock, 7), (std::vector<std::uint8_t>{0x30, 0x00, 0x09, 0x06, 0x01, 0x83, 0x24}));
    EXPECT_EQ(rig.mem()[D::kLowThreshold], 50);
    EXPECT_EQ(rig.mem()[D::kHighThreshold], 200);
    EXPECT_EQ(rig.mem()[D::kControl] & 0x8E, 0x0A);
    EXPECT_EQ(rig.mem()[D::kStartDelay], 1);
    EXPECT_EQ(rig.mem()[D::kStartDelay + 1], 0);
    EXPECT_EQ(rig.mem()[D::kSampleRate], 10);
    EXPECT_TRUE(rig.mem()[D::kStatus] & D::kMip);
    EXPECT_FALSE(rig.mem()[D::kStatus] & D::kMemClr);

    // The mirror after the next full read.
    ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
    const TSokuteiJouken& m = rig.m().SokuteiJouken();
    EXPECT_EQ(ReadString(m.MeasID), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    EXPECT_EQ(ReadString(m.Memo1), ReadString(s.Memo1));
    EXPECT_EQ(ReadString(m.PassWord), "ab12");
    EXPECT_TRUE(rig.m().Running());
    EXPECT_EQ(rig.m().MissionCnt(), 0);
    EXPECT_EQ(rig.m().Delay(), 1);
    EXPECT_DOUBLE_EQ(rig.m().MissionTime(), TruncToMinute(s.StartTime));
    EXPECT_DOUBLE_EQ(m.TempHigh, 60.0);
    EXPECT_DOUBLE_EQ(m.TempLow, -15.0);
    EXPECT_TRUE(m.RollOver);
    EXPECT_TRUE(m.TempHighSet);
    EXPECT_FALSE(m.TempLowSet);
    EXPECT_EQ(m.Interval, 10);
    EXPECT_NEAR(rig.m().FirstDate(), *TryEncodeDateTime(2024, 3, 1, 9, 0, 30, 0), 1e-9);
    EXPECT_DOUBLE_EQ(rig.m().FirstOffset(), -0.375);
    EXPECT_NEAR(rig.m().ProgramDate(), rig.m().FirstDate(), 1e-9);
    EXPECT_EQ(rig.m().CurrentPanelState().text, rig.m().ROMStr() + "(DS1921G-F5#):計測待機中");
    EXPECT_EQ(rig.m().CurrentPanelState().color, kPanelRunningColor);

    // Once the first sample is logged the stamp is the start.
    rig.advance(15 * 60);
    ASSERT_EQ(rig.m().GetThermochronInformation(false), kResultSuccess);
    EXPECT_GE(rig.m().MissionCnt(), 1);
    EXPECT_EQ(rig.m().Delay(), 0);
    EXPECT_EQ(rig.m().CurrentPanelState().text, rig.m().ROMStr() + "(DS1921G-F5#):記録中");
    EXPECT_TRUE(rig.m().ActionState().hasSamples);
}

TEST(OndrelTmexMonitor, MissionStartOnRunningLoggerReplacesTheMission)
{
    MonitorRig rig;
    rig.m().GetThermochronInformation(true);
    ASSERT_EQ(rig.m().StartMission(Conditions(rig.now(), 1, false)), kResultSuccess);
    TSokuteiJouken other = Conditions(rig.now(), 5, false);
    StoreString(other.MeasID, "second");
    // The logger ends a running mission at the first write into its
    // registers (the memory-clear enable) and writes it, so the clear and
    // the new mission follow.
    EXPECT_EQ(rig.m().StartMission(other), kResultSuccess);
    EXPECT_EQ(rig.bytes(0x000, 6), Raw("second", 0, 6));
    EXPECT_EQ(rig.mem()[D::kSampleRate], 5);
    EXPECT_EQ(rig.mem()[D::kStatus] & D::kMip, D::kMip);
}

TEST(OndrelTmexMonitor, StopHaltAndLifetimeWrite)
{
    MonitorRig rig;
    rig.m().GetThermochronInformation(true);
    ASSERT_EQ(rig.m().StartMission(Conditions(rig.now(), 1, true)), kResultSuccess);
    rig.advance(5 * 60);
    ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
    const auto firstUse = rig.bytes(0x0E0, 13);

    // A refused password prompt sends nothing and counts as done.
    std::string asked;
    rig.m().SetPassWordCheck([&](const std::string& pw) {
        asked = pw;
        return false;
    });
    EXPECT_EQ(rig.m().StopMission(), kResultSuccess);
    EXPECT_EQ(asked, "ab12");
    EXPECT_TRUE(rig.mem()[D::kStatus] & D::kMip);

    rig.m().SetPassWordCheck([](const std::string&) { return true; });
    EXPECT_EQ(rig.m().StopMission(), kResultSuccess);
    // The write into a protected register ends the mission (the register keeps its value).
    EXPECT_FALSE(rig.mem()[D::kStatus] & D::kMip);

    // Lifetime bytes 31.5 °C and 5.0 °C of a DS1921G.
    EXPECT_EQ(rig.m().WriteMaxMin(TLastMaxMin{143, 90}), kResultSuccess);
    EXPECT_EQ(rig.bytes(0x100, 8), (std::vector<std::uint8_t>{143, 0, 0, 0, 90, 0, 0, 0}));

    ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
    EXPECT_FALSE(rig.m().Running());
    EXPECT_DOUBLE_EQ(rig.m().LastMaxTemp(), 31.5);
    EXPECT_DOUBLE_EQ(rig.m().LastMinTemp(), 5.0);
    EXPECT_TRUE(rig.m().ActionState().clockRunning);

    // The halt keeps roll-over and alarm searches and stops the oscillator.
    EXPECT_EQ(rig.m().HaltTime(), kResultSuccess);
    EXPECT_EQ(rig.mem()[D::kControl] & 0x8E, 0x8A);
    ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
    EXPECT_TRUE(rig.m().ClockHalting());
    EXPECT_FALSE(rig.m().ActionState().clockRunning);

    // A logger with a first-use date keeps it and its lifetime bytes.
    rig.advance(60);
    TSokuteiJouken again = Conditions(rig.now(), 1, false);
    ASSERT_EQ(rig.m().StartMission(again), kResultSuccess);
    EXPECT_EQ(rig.bytes(0x0E0, 13), firstUse);
    EXPECT_EQ(rig.bytes(0x100, 8), (std::vector<std::uint8_t>{143, 0, 0, 0, 90, 0, 0, 0}));
    EXPECT_NE(rig.bytes(0x0C0, 13), firstUse); // programming date is new
}

// ---- download ----------------------------------------------------------------------

std::vector<std::uint8_t> Slice(const TmexInfoBuffer& b, std::size_t from, std::size_t n)
{
    return {b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n)};
}

std::uint32_t Counter(const TmexInfoBuffer& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16;
}

// The sample lands at the next reset, or (the logger's clock running on
// during the read) in the middle of the page stream itself.
class RereadDownload : public ::testing::TestWithParam<bool> {};

TEST_P(RereadDownload, RollOverMissionRereadsWhenASampleIsLogged)
{
    MonitorRig rig;
    rig.m().GetThermochronInformation(true);
    ASSERT_EQ(rig.m().StartMission(Conditions(rig.now(), 1, true)), kResultSuccess);
    rig.advance(3010 * 60);
    ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
    const std::int32_t before = rig.m().MissionCnt();
    ASSERT_GT(before, 2048);
    if (GetParam())
        rig.driver->bus().setClockEveryBytes(16);

    // One minute passes while the first log page is read.
    std::vector<int> progress;
    QObject::connect(rig.monitor.get(), &TFormOndrelTmex::PBPosition, [&](int percent) {
        if (progress.empty())
            rig.advance(60);
        progress.push_back(percent);
    });
    ASSERT_EQ(rig.m().DownloadLog(), kResultSuccess);

    const TmexInfoBuffer& b = rig.m().DownloadBuffer();
    EXPECT_EQ(Counter(b, 26), static_cast<std::uint32_t>(before + 1));
    EXPECT_EQ(Counter(b, 26), rig.driver->logger().missionSamples());
    EXPECT_EQ(Counter(b, 29), rig.driver->logger().deviceSamples());
    EXPECT_EQ(Slice(b, 0, 32), rig.bytes(0x200, 32));
    // All 64 log pages, read twice; the second pass holds the newest sample.
    EXPECT_EQ(Slice(b, 64, 2048), rig.bytes(D::kLog, 2048));
    EXPECT_EQ(progress.size(), 128u);
    EXPECT_EQ(progress[63], 100);
    EXPECT_EQ(progress.back(), 100);
    // The monitor's mirror was refreshed by the download's information read.
    EXPECT_EQ(rig.m().MissionCnt(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(SampleLanding, RereadDownload, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "inside_the_stream" : "at_a_reset"; });

TEST(OndrelTmexMonitor, DownloadRereadReachesThePageOfTheNewSample)
{
    MonitorRig rig;
    rig.m().GetThermochronInformation(true);
    ASSERT_EQ(rig.m().StartMission(Conditions(rig.now(), 1, false)), kResultSuccess);
    for (int i = 0; i < 100 && rig.m().MissionCnt() < 32; ++i) {
        rig.advance(60);
        rig.m().GetThermochronInformation(false);
    }
    ASSERT_EQ(rig.m().MissionCnt(), 32); // exactly one page of samples

    bool advanced = false;
    QObject::connect(rig.monitor.get(), &TFormOndrelTmex::PBPosition, [&](int) {
        if (!std::exchange(advanced, true))
            rig.advance(60);
    });
    ASSERT_EQ(rig.m().DownloadLog(), kResultSuccess);
    const TmexInfoBuffer& b = rig.m().DownloadBuffer();
    ASSERT_EQ(Counter(b, 26), 33u);
    // Sample 32 lies on the second log page.
    EXPECT_EQ(Slice(b, 64, 33), rig.bytes(D::kLog, 33));
    EXPECT_NE(b[64 + 32], 0);
}

// A full log read in overdrive, or in overdrive that fails on the way, is
// byte for byte the download at standard speed; with the settings' switch
// off no overdrive ROM command is ever sent.
enum class OdDownload { Off, On, OnCrcFailure, OnGarbledSlot };

TEST(OndrelTmexMonitor, OverdriveDownloadEqualsTheStandardOne)
{
    SimState state = NewSimState(Ds1921Model::G, 0x123456789, kT0);
    for (int i = 0; i < D::kLogSize; ++i)
        state.memory[static_cast<std::size_t>(D::kLog + i)] = static_cast<std::uint8_t>(60 + i % 97);
    state.memory[D::kMissionCounter] = 0x34; // 2100 samples: all 64 pages
    state.memory[D::kMissionCounter + 1] = 0x08;

    std::optional<TmexInfoBuffer> standard;
    std::uint64_t cleanStandardSlots = 0;
    for (const OdDownload mode :
         {OdDownload::Off, OdDownload::On, OdDownload::OnCrcFailure, OdDownload::OnGarbledSlot}) {
        QTemporaryDir dir;
        Settings settings(dir.filePath("Ondrel.ini").toStdString());
        settings.SetOverdriveSelect(mode != OdDownload::Off);
        std::mutex mutex;
        std::vector<std::string> trace;
        HandClockMonitorExtras extras;
        extras.settings = &settings;
        extras.trace = [&](std::string_view l) {
            std::lock_guard lock(mutex);
            trace.emplace_back(l);
        };
        MonitorRig rig(state, {}, std::move(extras));
        ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
        rig.driver->link().resetTally();
        // Bytes into the download: 69, the ROM, A5 and the address, then the
        // log pages at overdrive.
        if (mode == OdDownload::OnCrcFailure)
            rig.driver->bus().corruptByteAt(700, 0x08);
        if (mode == OdDownload::OnGarbledSlot)
            rig.driver->bus().corruptSlotAt(8 * 1500 + 2);
        ASSERT_EQ(rig.m().DownloadLog(), kResultSuccess);
        const TmexInfoBuffer& b = rig.m().DownloadBuffer();
        EXPECT_EQ(Slice(b, 64, 2048), rig.bytes(D::kLog, 2048));
        if (!standard)
            standard = b;
        else
            EXPECT_TRUE(b == *standard) << static_cast<int>(mode);

        const WireTally& tally = rig.driver->link().tally();
        std::lock_guard lock(mutex);
        bool overdriveSent = false;
        for (std::size_t i = 0; i + 1 < trace.size(); ++i)
            if (trace[i].starts_with("1-Wire reset")
                && (trace[i + 1].starts_with("1-Wire > 69") || trace[i + 1].starts_with("1-Wire > 3C")))
                overdriveSent = true;
        EXPECT_EQ(overdriveSent, mode != OdDownload::Off);
        EXPECT_EQ(tally.overdriveTimeSlots > 0, mode != OdDownload::Off);
        // A fallback reads at least the failed page again at standard speed.
        if (mode == OdDownload::On)
            cleanStandardSlots = tally.timeSlots;
        if (mode == OdDownload::OnCrcFailure || mode == OdDownload::OnGarbledSlot)
            EXPECT_GT(tally.timeSlots, cleanStandardSlots + 8u * 34u);
    }
}

TEST(OndrelTmexMonitor, DownloadWithoutSamplesReadsNothing)
{
    MonitorRig rig;
    rig.m().GetThermochronInformation(true);
    EXPECT_EQ(rig.m().DownloadLog(), kResultNoDs1921);
}

TEST(OndrelTmexMonitor, TimerTickAfterTheCommandKeepsTheCommandsResult)
{
    MonitorRig rig;
    rig.m().GetThermochronInformation(true);

    // The window's timer fires while a blocking call waits: once the failed
    // download has ended (mode back to 0) and the worker has gone idle, a tick
    // must not start a poll whose success replaces the failure (the caller
    // would then decode an earlier download's buffer).
    bool armed = false;
    QTimer window;
    window.setInterval(0);
    QObject::connect(&window, &QTimer::timeout, [&] {
        if (!armed || rig.m().CmdMode() != 0)
            return;
        armed = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rig.m().Timer1Timer();
    });
    window.start();
    for (int i = 0; i < 10; ++i) {
        armed = true;
        EXPECT_EQ(rig.m().DownloadLog(), kResultNoDs1921) << "call " << i + 1;
    }
    window.stop();
    rig.m().WaitThread();
}

// ---- status panel, debounce, absence --------------------------------------------

TEST(OndrelTmexMonitor, PortHeldStateIsDebouncedForFourTicks)
{
    MonitorRig rig;
    rig.driver->setPortHeld(true);
    rig.tick(); // shows the state before, starts a poll that finds the port held
    rig.tick();
    EXPECT_EQ(rig.m().Return(), 0);
    EXPECT_EQ(rig.m().PanelState().text, "異常：同種ソフト使用中の疑い(0)");

    // Now a foreign device instead of the logger.
    rig.driver->setPortHeld(false);
    rig.driver->bus().detach(&rig.driver->logger());
    RomCode foreign{0x10, 1, 2, 3, 4, 5, 6, 0};
    foreign[7] = Crc8(std::span<const std::uint8_t>(foreign.data(), 7));
    rig.driver->bus().attach(std::make_shared<SimulatedDevice>(foreign));
    rig.tick(); // still the 0 of the last poll
    ASSERT_EQ(rig.m().Return(), -1);
    for (int i = 0; i < 4; ++i) {
        rig.tick();
        EXPECT_EQ(rig.m().PanelState().text, "異常：同種ソフト使用中の疑い(0)") << "tick " << i + 1;
        EXPECT_FALSE(rig.m().ActionState().settled);
    }
    rig.tick();
    EXPECT_EQ(rig.m().PanelState().text, "非対応ロガーが装着(-1)");
    EXPECT_EQ(rig.m().PanelState().color, kPanelAbsentColor);
    EXPECT_TRUE(rig.m().ActionState().settled);
}

TEST(OndrelTmexMonitor, RemovedLoggerEmptiesIdentityAndPassword)
{
    MonitorRig rig;
    rig.m().GetThermochronInformation(true);
    ASSERT_EQ(rig.m().StartMission(Conditions(rig.now(), 1, false)), kResultSuccess);
    ASSERT_EQ(rig.m().GetThermochronInformation(true), kResultSuccess);
    ASSERT_EQ(ReadString(rig.m().SokuteiJouken().PassWord), "ab12");

    rig.driver->bus().detach(&rig.driver->logger());
    EXPECT_EQ(rig.m().GetThermochronInformation(false), kResultNoDevice);
    EXPECT_EQ(rig.m().ROMStr(), "");
    EXPECT_EQ(ReadString(rig.m().SokuteiJouken().PassWord), "");
    EXPECT_EQ(rig.m().CurrentPanelState().text, "専用ケーブル未装着(-10)");
}

TEST(OndrelTmexMonitor, AdapterWithoutBackendSeesNoLogger)
{
    for (const char* port : {"usb", "serial:/dev/ttyUSB0"}) {
        OndrelTmexOptions o;
        o.portText = port;
        TFormOndrelTmex monitor(o);
        EXPECT_TRUE(monitor.HasWorker());
        EXPECT_TRUE(monitor.DriverLoaded());
        EXPECT_FALSE(monitor.DriverMessage().empty());
        EXPECT_EQ(monitor.GetThermochronInformation(true), kResultNoDevice);
        EXPECT_EQ(monitor.Return(), kResultNoDevice);
        EXPECT_EQ(monitor.ROMStr(), "");
        EXPECT_EQ(monitor.CurrentPanelState().text, "専用ケーブル未装着(-10)");
    }
}

TEST(OndrelTmexMonitor, MissingDriverGivesDriverMissing)
{
    OndrelTmexOptions o;
    o.portText = "sim:/nonexistent/state.json";
    TFormOndrelTmex monitor(o);
    EXPECT_FALSE(monitor.DriverLoaded());
    EXPECT_FALSE(monitor.DriverMessage().empty());
    EXPECT_EQ(monitor.Return(), kResultDriverMissing);
    EXPECT_EQ(monitor.CurrentPanelState().text, "コード(-600)");
}

TEST(OndrelTmexMonitor, CloseWhilePollingEndsWithinHalfASecondAndSavesTheLogger)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("ds1921.json").toStdString();
    MonitorRig rig(NewSimState(Ds1921Model::H, 7, kT0), file);
    rig.m().GetThermochronInformation(true);
    ASSERT_EQ(rig.m().HaltTime(), kResultSuccess);
    rig.m().Timer1Timer(); // a poll is running when the window closes

    QElapsedTimer t;
    t.start();
    rig.m().FormClose();
    EXPECT_LT(t.elapsed(), 500);
    EXPECT_FALSE(rig.m().DriverLoaded());
    EXPECT_FALSE(rig.m().HasWorker());

    SimState saved;
    ASSERT_EQ(LoadSimState(file, saved).reason, "");
    EXPECT_TRUE(saved.memory[D::kControl] & D::kEosc);
}

} // namespace
} // namespace ondrel
