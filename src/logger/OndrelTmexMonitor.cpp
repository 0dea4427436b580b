#include "logger/OndrelTmexMonitor.h"

#include "logger/Ds1921Protocol.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/SerialPorts.h"
#include "shell/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace ondrel {

namespace {

constexpr int kTimerInterval = 200;
constexpr int kFirstTick = 100;
constexpr int kCloseWaitMs = 500;

// Page text up to its first zero byte, at most max bytes, as raw CP932.
template <std::size_t N>
void StorePageText(StringN<N>& field, const std::uint8_t* text, std::size_t max)
{
    std::size_t n = 0;
    while (n < max && n < N && text[n] != 0)
        ++n;
    field.len = static_cast<std::uint8_t>(n);
    std::memset(field.chars, 0, N);
    std::memcpy(field.chars, text, n);
}

template <std::size_t N>
void ClearText(StringN<N>& field)
{
    field.len = 0;
    std::memset(field.chars, 0, N);
}

std::string AbsentText(bool anotherDevice, int result)
{
    if (anotherDevice)
        return "非対応ロガーが装着";
    switch (result) {
    case -7:
    case -301: return "サーモクロンの内部異常";
    case -201:
    case -10: return "専用ケーブル未装着";
    case -1: return "サーモクロン未装着";
    case 0: return "異常：同種ソフト使用中の疑い";
    default: return "コード";
    }
}

} // namespace

std::string PortTextOfSetting(int commPort)
{
    return commPort == 0 ? std::string("usb") : "serial:" + SerialDevicePath(commPort);
}

TFormOndrelTmex::TFormOndrelTmex(OndrelTmexOptions options, Settings* settings, Log* log, QObject* parent)
    : QObject(parent), FSettings(settings), FLog(log), FOptions(std::move(options))
{
    const LogScope scope(FLog, "FormOndrelTmex.FormCreate");
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &TFormOndrelTmex::Timer1Timer);

    for (int attempt = 0; attempt < 3 && !TMEXThread; ++attempt) {
        try {
            TmexDriverLoad load =
                FOptions.loadDriver ? FOptions.loadDriver() : LoadTmexDriver(FOptions.portText, FOptions.driverOptions);
            if (load.driver)
                load.driver->SetByteTrace(MakeByteTrace());
            TMEXThread = std::make_unique<TTMEXThread>(static_cast<TmexThreadHost&>(*this), std::move(load),
                                                       FOptions.threadOptions);
        } catch (const std::system_error& e) {
            LogOf(FLog).LogWriteAlways(std::string("error: ") + e.what());
        }
    }
    if (TMEXThread) {
        DLLHandle = TMEXThread->DriverLoaded() ? 1 : 0;
        FDriverMessage = TMEXThread->DriverMessage();
        if (DLLHandle != 0) {
            if (!FDriverMessage.empty())
                LogOf(FLog).LogWriteAlways("FormOndrelTmex: " + FDriverMessage);
            TMEXThreadResume();
            if (FOptions.startTimer)
                Timer1.start(kFirstTick);
        } else {
            // Nothing can be read: say why in the mirror.
            FReturn = kResultDriverMissing;
            LogOf(FLog).LogWriteAlways("FormOndrelTmex: " + FDriverMessage);
        }
    }
}

TFormOndrelTmex::~TFormOndrelTmex()
{
    FormClose();
}

ByteTraceSink TFormOndrelTmex::MakeByteTrace()
{
    FTraceToLog = FLog && FLog->Enabled();
    if (!FLog && !FOptions.byteTrace)
        return {};
    return [this, also = FOptions.byteTrace](std::string_view line) {
        if (FTraceToLog) {
            std::lock_guard lock(FTraceMutex);
            FTraceLines.emplace_back(line);
        }
        if (also)
            also(line);
    };
}

void TFormOndrelTmex::FlushTrace()
{
    std::vector<std::string> lines;
    {
        std::lock_guard lock(FTraceMutex);
        lines.swap(FTraceLines);
    }
    for (const std::string& line : lines)
        LogWrite(line);
    FTraceToLog = FLog && FLog->Enabled();
}

void TFormOndrelTmex::SetHostCmdMode(std::int16_t mode)
{
    FCmdMode = mode;
    FlushTrace();
}

void TFormOndrelTmex::LogWrite(const std::string& text) const
{
    LogOf(FLog).LogWrite(text);
}

TDateTime TFormOndrelTmex::PcNow() const
{
    return FOptions.threadOptions.now ? FOptions.threadOptions.now() : Now();
}

LoggerActionState TFormOndrelTmex::ActionState() const
{
    LoggerActionState s;
    s.settled = FStateCount == 0;
    s.present = !FROMStr.empty();
    s.missionRunning = FRunning;
    s.clockRunning = !FClockHalting;
    s.hasSamples = FMissionCnt >= 1;
    return s;
}

// ---- hand-over with the worker ------------------------------------------------

void TFormOndrelTmex::Synchronize(const std::function<void()>& fn)
{
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    SyncRequest request{&fn};
    {
        std::lock_guard lock(syncMutex_);
        syncQueue_.push_back(&request);
    }
    syncCv_.notify_all();
    // Served here when this thread idles in its event loop, or at once by a
    // waiting WaitThread.
    QMetaObject::invokeMethod(
        this, [this] { ServeWorker(); }, Qt::QueuedConnection);
    std::unique_lock lock(syncMutex_);
    syncCv_.wait(lock, [&] { return request.done; });
}

void TFormOndrelTmex::WorkerIdle()
{
    {
        std::lock_guard lock(syncMutex_);
        workerIdleSignal_ = true;
    }
    syncCv_.notify_all();
}

bool TFormOndrelTmex::ServeWorker()
{
    bool ran = false;
    for (;;) {
        SyncRequest* request;
        {
            std::lock_guard lock(syncMutex_);
            if (syncQueue_.empty())
                break;
            request = syncQueue_.front();
            syncQueue_.pop_front();
        }
        (*request->fn)();
        {
            std::lock_guard lock(syncMutex_);
            request->done = true; // the worker may drop the request from here on
        }
        syncCv_.notify_all();
        ran = true;
    }
    return ran;
}

void TFormOndrelTmex::WaitForWorker(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(syncMutex_);
    syncCv_.wait_for(lock, timeout, [this] { return !syncQueue_.empty() || workerIdleSignal_; });
    workerIdleSignal_ = false;
}

void TFormOndrelTmex::WaitThread()
{
    while (TMEXThread && !TMEXThread->Suspended()) {
        ServeWorker();
        QCoreApplication::processEvents();
        WaitForWorker(std::chrono::milliseconds(10));
    }
}

void TFormOndrelTmex::TMEXThreadResume()
{
    // The USB driver check only applies to a system this program does not run on.
    HasUsb = true;
    if (TMEXThread)
        TMEXThread->Resume();
}

EnvironmentValues TFormOndrelTmex::IniGet() const
{
    return FSettings ? FSettings->Values() : EnvironmentValues{};
}

bool TFormOndrelTmex::OverdriveSelect() const
{
    return FSettings ? FSettings->OverdriveSelect() : true;
}

void TFormOndrelTmex::SetPBPosition(int percent)
{
    emit PBPosition(percent);
}

// ---- messages -----------------------------------------------------------------

void TFormOndrelTmex::MSGTMexThread(const TmexMessage& m)
{
    switch (m.wParam) {
    case kMsgDriverReleased: DLLHandle = m.value; break;
    case kMsgRom: SetOndrelType(m.data); break;
    case kMsgPage0: StorePageText(FSokuteiJouken.MeasID, m.data, ds1921::kPageSize); break;
    case kMsgMemo1: StorePageText(FSokuteiJouken.Memo1, m.data, 2 * ds1921::kPageSize); break;
    case kMsgMemo2: StorePageText(FSokuteiJouken.Memo2, m.data, 2 * ds1921::kPageSize); break;
    case kMsgPage5:
        if (std::memcmp(m.data, ds1921::kPassWordMark, ds1921::kPassWordMarkLength) == 0)
            StorePageText(FSokuteiJouken.PassWord, m.data + ds1921::kPassWordMarkLength, ds1921::kPassWordLength);
        break;
    case kMsgRegisters: SetOndrelInf(m.data); break;
    case kMsgDownload: std::memcpy(FDownloadBuffer.data(), m.data, std::min(m.size, FDownloadBuffer.size())); break;
    case kMsgProgramDate: SetProgramDateInf(m.data); break;
    case kMsgFirstDate: SetFirstDateInf(m.data); break;
    case kMsgLastMaxMin: SetLastMaxMinInf(m.data); break;
    case kMsgAnotherDevice: FAnotherDevice = m.value == 1; break;
    default: break;
    }
}

void TFormOndrelTmex::SetOndrelType(const std::uint8_t* rom)
{
    std::memcpy(FROM.data(), rom, FROM.size());
    // Nine 16-bit words, one ROM byte in the low half of each.
    std::array<std::uint8_t, 8> b{};
    for (std::size_t i = 0; i < 8; ++i)
        b[i] = FROM[2 * i];
    FROMStr.clear();
    bool any = false;
    for (int i = 7; i >= 0; --i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", b[static_cast<std::size_t>(i)]);
        FROMStr += hex;
        any = any || b[static_cast<std::size_t>(i)] != 0;
    }
    FMemoryCnt = kLoggerSamples;
    const LoggerModel* model = FindLoggerModel(LoggerModelCode(b[5], b[6]));
    if (model) {
        FKataBan = std::string(model->KataBan);
        FLabel = std::string(model->label);
        FTempResolution = model->TempResolution;
        FTempZero = model->TempZero;
        FTempRangeHigh = model->TempRangeHigh;
        FTempRangeLow = model->TempRangeLow;
        // The pages of this read were converted before the model was known.
        RefreshTemperatures();
    }
    if (!any || !model) {
        FROMStr.clear();
        ClearText(FSokuteiJouken.PassWord);
    }
}

void TFormOndrelTmex::RefreshTemperatures()
{
    FSokuteiJouken.TempHigh = ByteDataToTemp(FSokuteiJouken.TempHighB);
    FSokuteiJouken.TempLow = ByteDataToTemp(FSokuteiJouken.TempLowB);
    FLastMaxTemp = ByteDataToTemp(FLastMaxTempB);
    FLastMinTemp = ByteDataToTemp(FLastMinTempB);
}

void TFormOndrelTmex::SetOndrelInf(const std::uint8_t* p)
{
    const Ds1921Registers r = DecodeRegisterPage(p);
    FRunning = r.running;
    FMissionCnt = r.missionCount;
    FClockHalting = r.clockHalted;
    FRuisekiCnt = r.deviceCount;
    FRealTime = r.realTime;
    FMissionTime = r.missionTime;
    FDelay = r.startDelay;
    if (FMissionTime == 0) {
        FMissionTime = TruncToMinute(PcNow()) + (FDelay + 1) * kOneMinute;
    } else if (FMissionCnt != 0) {
        FDelay = 0;
    } else {
        FMissionTime += kOneMinute;
        FDelay = 1;
    }
    TSokuteiJouken& s = FSokuteiJouken;
    s.StartTime = FMissionTime;
    s.TempHighB = r.highThreshold;
    s.TempLowB = r.lowThreshold;
    s.TempHighSet = r.highAlarm;
    s.TempLowSet = r.lowAlarm;
    s.Interval = r.sampleRate;
    s.RollOver = r.rollOver;
    s.RuisekiCnt = FRuisekiCnt;
    RefreshTemperatures();
}

void TFormOndrelTmex::SetProgramDateInf(const std::uint8_t* p)
{
    TDateTime date;
    double offset;
    if (DecodeDateRecord(p, date, offset)) {
        FProgramDate = date;
        FProgramOffset = offset;
    }
}

void TFormOndrelTmex::SetFirstDateInf(const std::uint8_t* p)
{
    TDateTime date;
    double offset;
    if (DecodeDateRecord(p, date, offset)) {
        FFirstDate = date;
        FFirstOffset = offset;
    } else {
        FFirstDate = -1;
    }
}

void TFormOndrelTmex::SetLastMaxMinInf(const std::uint8_t* p)
{
    FLastMaxTempB = p[ds1921::kLastMaxOffset];
    FLastMinTempB = p[ds1921::kLastMinOffset];
    FLastMaxTemp = ByteDataToTemp(FLastMaxTempB);
    FLastMinTemp = ByteDataToTemp(FLastMinTempB);
}

// ---- status panel and timer ---------------------------------------------------

PanelStateInfo TFormOndrelTmex::CurrentPanelState() const
{
    PanelStateInfo p;
    p.visible = true;
    if (!FROMStr.empty()) {
        const char* state;
        if (!FRunning)
            state = "停止中";
        else if (FMissionCnt < 1)
            state = "計測待機中";
        else if (!FSokuteiJouken.RollOver && FMissionCnt >= FMemoryCnt)
            state = "計測中（非記録）";
        else
            state = "記録中";
        p.text = FROMStr + "(" + FLabel + "):" + state;
        p.color = FRunning ? kPanelRunningColor : kPanelStoppedColor;
    } else {
        p.text = AbsentText(FAnotherDevice, FReturn) + "(" + std::to_string(FReturn) + ")";
        p.color = kPanelAbsentColor;
    }
    return p;
}

void TFormOndrelTmex::Timer1Timer()
{
    Timer1.stop();
    if (FTimerEnd)
        return;
    if (FLastState == 0) {
        if (FReturn == 0) {
            FStateCount = 0;
        } else if (++FStateCount > 4) {
            FStateCount = 0;
            FLastState = FReturn;
        }
    } else {
        FStateCount = 0;
        FLastState = FReturn;
    }
    if (FStateCount == 0) {
        FPanelState = CurrentPanelState();
        emit PanelStateChanged(FPanelState);
    }
    // A blocking operation waits in its own loop: a poll started between the
    // end of its command and its return would replace the command's result.
    if (TMEXThread && DLLHandle != 0 && !FCommandRunning && TMEXThread->Suspended()) {
        FCmdMode = kCmdPoll;
        TMEXThreadResume();
    }
    if (!FTimerEnd && FOptions.startTimer)
        Timer1.start(kTimerInterval);
}

// ---- blocking operations ------------------------------------------------------

TmexResult TFormOndrelTmex::RunCommand(std::int16_t mode, const std::function<void(TTMEXThread&)>& inputs)
{
    if (!TMEXThread)
        return kResultNoDevice;
    WaitThread();
    struct Running {
        bool& flag;
        const bool before = flag;
        ~Running() { flag = before; }
    } running{FCommandRunning};
    FCommandRunning = true;
    if (inputs)
        inputs(*TMEXThread);
    FCmdMode = mode;
    TMEXThreadResume();
    WaitThread();
    return FReturn;
}

TmexResult TFormOndrelTmex::GetThermochronInformation(bool all)
{
    if (!TMEXThread)
        return kResultNoDevice;
    RunCommand(all ? kCmdFullRead : kCmdPoll, {});
    return FROMStr.empty() ? kResultNoDevice : kResultSuccess;
}

TmexResult TFormOndrelTmex::StartMission(const TSokuteiJouken& conditions)
{
    const LogScope scope(FLog, "FormOndrelTmex.StartMission");
    const TmexResult r = RunCommand(kCmdStartMission, [&](TTMEXThread& t) {
        t.SetSokuteiJouken(conditions);
        t.SetFirstDate(FFirstDate);
    });
    LogWrite("Return=" + std::to_string(r));
    return r;
}

TmexResult TFormOndrelTmex::StopMission()
{
    if (FPassWordCheck && !FPassWordCheck(ReadString(FSokuteiJouken.PassWord)))
        return kResultSuccess;
    return RunCommand(kCmdStopMission, {});
}

TmexResult TFormOndrelTmex::HaltTime()
{
    // A halted clock ends a running mission's logging as surely as a stop:
    // the mission's password guards it the same way.
    if (FRunning && FPassWordCheck && !FPassWordCheck(ReadString(FSokuteiJouken.PassWord)))
        return kResultSuccess;
    return RunCommand(kCmdHaltTime, [this](TTMEXThread& t) {
        t.SetClockHaltControl(FSokuteiJouken.RollOver, FSokuteiJouken.TempLowSet, FSokuteiJouken.TempHighSet);
    });
}

TmexResult TFormOndrelTmex::WriteMaxMin(TLastMaxMin values)
{
    return RunCommand(kCmdWriteMaxMin, [values](TTMEXThread& t) { t.SetLastMaxMin(values); });
}

TmexResult TFormOndrelTmex::DownloadLog()
{
    return RunCommand(kCmdDownload, [this](TTMEXThread& t) {
        t.SetMissionCnt(FMissionCnt);
        t.SetRuisekiCnt(FRuisekiCnt);
    });
}

// ---- closing ------------------------------------------------------------------

void TFormOndrelTmex::FormClose()
{
    if (FTimerEnd && !TMEXThread)
        return;
    const LogScope scope(FLog, "FormOndrelTmex.FormClose");
    FTimerEnd = true;
    Timer1.stop();
    if (TMEXThread) {
        TMEXThread->Terminate();
        QElapsedTimer waited;
        waited.start();
        while (DLLHandle != 0 && waited.elapsed() < kCloseWaitMs) {
            ServeWorker();
            QCoreApplication::processEvents();
            WaitForWorker(std::chrono::milliseconds(10));
        }
        // A command still running stops at its next page or step; its
        // remaining hand-overs are served so that it can get there.
        while (!TMEXThread->Finished()) {
            ServeWorker();
            WaitForWorker(std::chrono::milliseconds(10));
        }
        ServeWorker();
        TMEXThread->Join();
        TMEXThread.reset();
        FlushTrace();
    }
}

} // namespace ondrel
