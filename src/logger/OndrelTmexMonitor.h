#pragma once
// The session monitor: the program's one point of contact with the logger.
// It owns the worker thread, polls the logger every 200 ms, mirrors the
// attached logger's identity, state and settings, works out the status
// panel's text and colour, and offers the logger operations as calls that
// return when the worker has finished (processing events meanwhile, so the
// GUI stays alive and the CLI's event loop serves the worker).
//
// No widgets here: the main window shows PanelState and switches its
// actions from ActionState(); the access-log window is ui/OndrelTmexForm.

#include "logger/LoggerModels.h"
#include "logger/TTMEXThread.h"
#include "shell/LoggerSession.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ondrel {

class Log;
class Settings;

// What the status panel shows.
struct PanelStateInfo {
    bool visible = false;
    std::string text;
    std::uint32_t color = 0; // 0xRRGGBB
};

inline constexpr std::uint32_t kPanelStoppedColor = 0xF0FBFF; // RGB 240, 251, 255
inline constexpr std::uint32_t kPanelRunningColor = 0xF0CAA6; // RGB 240, 202, 166
inline constexpr std::uint32_t kPanelAbsentColor = 0xA0A0A0;  // RGB 160, 160, 160

// The port text of the settings' port: 0 the USB adapter ("usb"), n the
// serial adapter on the device of port n ("serial:/dev/ttyS0" …).
std::string PortTextOfSetting(int commPort);

struct OndrelTmexOptions {
    // Port text for LoadTmexDriver ("sim:FILE", "usb", "serial:DEVICE").
    std::string portText;
    TmexDriverOptions driverOptions;
    // A driver made by the caller in place of LoadTmexDriver (tests).
    std::function<TmexDriverLoad()> loadDriver;
    TmexThreadOptions threadOptions; // its `now` is also the monitor's present
    // Every byte the link moves, besides the diagnostic log (ondrel-cli --trace).
    ByteTraceSink byteTrace;
    bool startTimer = true; // poll every 200 ms (the CLI reads once)
};

class TFormOndrelTmex : public QObject, public LoggerSession, private TmexThreadHost {
    Q_OBJECT

public:
    // settings: the settings the worker copies before every session (may be
    // null: USB port). log: may be null.
    TFormOndrelTmex(OndrelTmexOptions options, Settings* settings = nullptr, Log* log = nullptr,
                    QObject* parent = nullptr);
    ~TFormOndrelTmex() override;

    // --- LoggerSession ---
    bool HasWorker() const override { return TMEXThread != nullptr; }
    bool DriverLoaded() const override { return DLLHandle != 0; }
    std::string ROMStr() const override { return FROMStr; }
    LoggerActionState ActionState() const override;
    void ResetUsbChecked() override { HasUsb = false; }

    const std::string& DriverMessage() const { return FDriverMessage; }

    // --- mirror ---
    const std::string& KataBan() const { return FKataBan; }
    const std::string& ModelLabel() const { return FLabel; }
    double TempResolution() const { return FTempResolution; }
    double TempZero() const { return FTempZero; }
    int TempRangeHigh() const { return FTempRangeHigh; }
    int TempRangeLow() const { return FTempRangeLow; }
    int MemoryCnt() const { return FMemoryCnt; }
    bool Running() const { return FRunning; }
    bool ClockHalting() const { return FClockHalting; }
    TDateTime RealTime() const { return FRealTime; }
    TDateTime MissionTime() const { return FMissionTime; }
    std::int32_t MissionCnt() const { return FMissionCnt; }
    std::int32_t RuisekiCnt() const { return FRuisekiCnt; }
    int Delay() const { return FDelay; }
    const TSokuteiJouken& SokuteiJouken() const { return FSokuteiJouken; }
    TDateTime ProgramDate() const { return FProgramDate; }
    double ProgramOffset() const { return FProgramOffset; }
    TDateTime FirstDate() const { return FFirstDate; }
    double FirstOffset() const { return FFirstOffset; }
    std::uint8_t LastMaxTempB() const { return FLastMaxTempB; }
    std::uint8_t LastMinTempB() const { return FLastMinTempB; }
    double LastMaxTemp() const { return FLastMaxTemp; }
    double LastMinTemp() const { return FLastMinTemp; }
    std::int16_t CmdMode() const { return FCmdMode; }
    std::int16_t Return() const { return FReturn; }
    bool AnotherDevice() const { return FAnotherDevice; }
    // The 2112-byte buffer of the last download.
    const TmexInfoBuffer& DownloadBuffer() const { return FDownloadBuffer; }
    const PanelStateInfo& PanelState() const { return FPanelState; }

    double ByteDataToTemp(std::uint8_t b) const { return ondrel::ByteDataToTemp(b, FTempResolution, FTempZero); }
    // The status panel for the mirror as it stands.
    PanelStateInfo CurrentPanelState() const;

    // --- blocking operations (main thread) ---
    // 1 when a supported logger was read, else -10.
    TmexResult GetThermochronInformation(bool all);
    TmexResult StartMission(const TSokuteiJouken& conditions);
    // Runs the password check first; when it refuses nothing is sent and the
    // result is 1.
    TmexResult StopMission();
    // While a mission runs, the password check runs first, as for a stop.
    TmexResult HaltTime();
    TmexResult WriteMaxMin(TLastMaxMin values);
    // Command 5: the log and the information pages into DownloadBuffer().
    TmexResult DownloadLog();
    void SetPassWordCheck(std::function<bool(const std::string& passWord)> check) { FPassWordCheck = std::move(check); }

    void WaitThread();
    void TMEXThreadResume();
    // One tick of the 200 ms timer (public for the tests and the CLI).
    void Timer1Timer();
    // Ends the polling and the worker (waits at most 500 ms for the driver
    // to be released, then for the worker to finish its step).
    void FormClose();

signals:
    // The status panel and the actions were refreshed (tick with a settled state).
    void PanelStateChanged(const ondrel::PanelStateInfo& state);
    // The worker's download progress for the main window's progress bar.
    void PBPosition(int percent);

private:
    // TmexThreadHost
    void Synchronize(const std::function<void()>& fn) override;
    void WorkerIdle() override;
    std::int16_t HostCmdMode() const override { return FCmdMode; }
    void SetHostCmdMode(std::int16_t mode) override;
    void SetHostReturn(std::int16_t result) override { FReturn = result; }
    EnvironmentValues IniGet() const override;
    bool OverdriveSelect() const override;
    void SetPBPosition(int percent) override;
    void MSGTMexThread(const TmexMessage& message) override;

    void SetOndrelType(const std::uint8_t* rom);
    void SetOndrelInf(const std::uint8_t* page);
    void SetProgramDateInf(const std::uint8_t* page);
    void SetFirstDateInf(const std::uint8_t* page);
    void SetLastMaxMinInf(const std::uint8_t* page);
    void RefreshTemperatures();
    TDateTime PcNow() const;
    TmexResult RunCommand(std::int16_t mode, const std::function<void(TTMEXThread&)>& inputs);
    // Runs the worker's pending synchronized calls; true when one ran.
    bool ServeWorker();
    void LogWrite(const std::string& text) const;
    // The link's byte trace: lines for the log are collected on the worker's
    // thread and written here, on the owner's, at the cycle's start and end.
    ByteTraceSink MakeByteTrace();
    void FlushTrace();
    void WaitForWorker(std::chrono::milliseconds timeout);

    Settings* FSettings;
    Log* FLog;
    OndrelTmexOptions FOptions;
    std::atomic<bool> FTraceToLog{false};
    std::mutex FTraceMutex;
    std::vector<std::string> FTraceLines;
    std::unique_ptr<TTMEXThread> TMEXThread;
    std::intptr_t DLLHandle = 0;
    std::string FDriverMessage;
    bool HasUsb = false;
    QTimer Timer1;

    std::string FROMStr;
    std::string FKataBan;
    std::string FLabel;
    double FTempResolution = 0;
    double FTempZero = 0;
    int FTempRangeHigh = 0;
    int FTempRangeLow = 0;
    int FMemoryCnt = kLoggerSamples;
    bool FRunning = false;
    bool FClockHalting = false;
    TDateTime FRealTime = 0;
    TDateTime FMissionTime = 0;
    std::int32_t FMissionCnt = 0;
    std::int32_t FRuisekiCnt = 0;
    int FDelay = 0;
    TSokuteiJouken FSokuteiJouken{};
    TDateTime FProgramDate = 0;
    double FProgramOffset = 0;
    TDateTime FFirstDate = 0;
    double FFirstOffset = 0;
    std::uint8_t FLastMaxTempB = 0;
    std::uint8_t FLastMinTempB = 0;
    double FLastMaxTemp = 0;
    double FLastMinTemp = 0;
    std::int16_t FCmdMode = 0;
    std::int16_t FReturn = kResultNoDevice;

    bool FAnotherDevice = false;
    int FLastState = -1;
    int FStateCount = 0;
    bool FTimerEnd = false;
    bool FCommandRunning = false; // inside RunCommand, after its first wait
    std::array<std::uint8_t, kRomBufferSize> FROM{};
    TmexInfoBuffer FDownloadBuffer{};
    PanelStateInfo FPanelState;
    std::function<bool(const std::string&)> FPassWordCheck;

    // The worker's synchronized calls, waiting to run on this thread.
    struct SyncRequest {
        const std::function<void()>* fn;
        bool done = false;
    };
    std::mutex syncMutex_;
    std::condition_variable syncCv_;
    std::deque<SyncRequest*> syncQueue_;
    bool workerIdleSignal_ = false;
};

} // namespace ondrel
