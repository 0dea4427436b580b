#pragma once
// The one background thread that talks to the logger. It sleeps between
// commands; its owner (the session monitor) sets the inputs while it sleeps,
// hands it a command through the cycle start and wakes it. Everything the
// worker tells its owner (the cycle start and end, the settings copy, the
// progress and the messages with the pages read) runs on the owner's thread
// through TmexThreadHost::Synchronize while the worker waits, so no data is
// shared between the threads without that hand-over.
//
// The logger's memory map and bytes: logger/Ds1921Protocol.h.

#include "logger/Ds1921Protocol.h"
#include "logger/TmexDriver.h"
#include "shell/OndrelConst.h"
#include "shell/Settings.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace ondrel {

// wParam codes of WM_TMEXTHREAD.
inline constexpr int WM_TMEXTHREAD = 0x0501;
enum TmexMessageCode : int {
    kMsgDriverReleased = 1,
    kMsgRom = 2,
    kMsgPage0 = 3,
    kMsgMemo1 = 4,
    kMsgMemo2 = 5,
    kMsgPage5 = 6,
    kMsgRegisters = 7,
    kMsgDownload = 9,
    kMsgProgramDate = 10,
    kMsgFirstDate = 11,
    kMsgLastMaxMin = 12,
    kMsgAnotherDevice = 50,
};

// Commands (FCmdMode).
enum TmexCommand : std::int16_t {
    kCmdPoll = 1,
    kCmdFullRead = 2,
    kCmdStartMission = 3,
    kCmdStopMission = 4,
    kCmdDownload = 5,
    kCmdWriteMaxMin = 6,
    kCmdHaltTime = 7,
};

inline constexpr std::size_t kInfoBufferSize = kDownloadBufferSize;
inline constexpr std::size_t kRomBufferSize = 18; // nine 16-bit words

using TmexInfoBuffer = std::array<std::uint8_t, kInfoBufferSize>;

// A message of the worker: data points at `size` bytes (null for none),
// value is the lParam when it is a number.
struct TmexMessage {
    int wParam = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::intptr_t value = 0;
};

// The owner's side of the hand-over. Synchronize runs fn on the owner's
// thread and returns when it has run; the other members are only called
// from inside such a call.
class TmexThreadHost {
public:
    virtual ~TmexThreadHost() = default;
    virtual void Synchronize(const std::function<void()>& fn) = 0;
    // Called on the worker's thread after it went idle or ended, so that a
    // waiting owner looks again at once.
    virtual void WorkerIdle() = 0;

    virtual std::int16_t HostCmdMode() const = 0;
    virtual void SetHostCmdMode(std::int16_t mode) = 0;
    virtual void SetHostReturn(std::int16_t result) = 0;
    virtual EnvironmentValues IniGet() const = 0;
    // Whether the logger may be read in overdrive (the settings' switch).
    virtual bool OverdriveSelect() const { return true; }
    virtual void SetPBPosition(int percent) = 0;
    virtual void MSGTMexThread(const TmexMessage& message) = 0;
};

struct TmexThreadOptions {
    // PC local time; null: the system clock.
    std::function<TDateTime()> now;
    // The worker's pauses (after a memory clear, between writes); null: sleep.
    std::function<void(int milliseconds)> sleepMs;
};

class TTMEXThread {
public:
    // Created suspended; the thread runs at once and waits for Resume.
    // load: the driver for the chosen port (its result -600 when none).
    TTMEXThread(TmexThreadHost& host, TmexDriverLoad load, TmexThreadOptions options = {});
    ~TTMEXThread(); // terminates and joins
    TTMEXThread(const TTMEXThread&) = delete;
    TTMEXThread& operator=(const TTMEXThread&) = delete;

    bool DriverLoaded() const { return FDLLHandle != 0; }
    const std::string& DriverMessage() const { return FDriverMessage; }

    // Suspended between commands, and for good once ended.
    bool Suspended() const;
    bool Finished() const;
    void Resume();
    // Asks the loop to end; a running command stops at its next page or step.
    void Terminate();
    // Waits for the thread to end (after Terminate); the owner must keep
    // serving Synchronize calls until Finished() before it calls this.
    void Join();

    // Inputs, written by the owner only while the worker is suspended.
    void SetSokuteiJouken(const TSokuteiJouken& s) { FSokuteiJouken = s; }
    void SetMissionCnt(std::int32_t n) { FMissionCnt = n; }
    void SetRuisekiCnt(std::int32_t n) { FRuisekiCnt = n; }
    void SetFirstDate(TDateTime t) { FFirstDate = t; }
    void SetLastMaxMin(TLastMaxMin v) { FLastMaxMin = v; }
    void SetClockHaltControl(bool rollOver, bool tempLowSet, bool tempHighSet)
    {
        FRollOver = rollOver;
        FTempLowSet = tempLowSet;
        FTempHighSet = tempHighSet;
    }

    // Read while the worker is suspended (tests).
    std::int16_t PortNum() const { return FPortNum; }
    std::int16_t PortType() const { return FPortType; }

private:
    void Execute();
    void RunCommand();

    void SelectPort();
    TmexResult GetThermochronInformation(int startPage, std::uint8_t* buffer);
    TmexResult ReadPages(int firstPage, int lastPage, std::uint8_t* buffer);
    TmexResult BlockTransfer(std::uint8_t* buffer, int n);
    TmexResult WriteScratchpad(TmexSession session, int address, const std::uint8_t* data, int n);
    TmexResult CopyScratchpad(TmexSession session, int address, int n);
    TmexResult ReadBack(TmexSession session, int address, const std::uint8_t* data, int n);
    TmexResult MissionEnded(TmexSession session);
    TmexResult WriteMemory(int step);
    TmexResult ClearMemory();
    TmexResult StartMission();
    TmexResult Download();

    void Send(int wParam, const std::uint8_t* data, std::size_t size, std::intptr_t value = 0);
    TDateTime PcNow() const;
    void Pause(int milliseconds);
    bool TerminateRequested() const { return terminate_.load(); }

    TmexThreadHost& host_;
    TmexThreadOptions options_;
    std::unique_ptr<TmexDriver> driver_;
    TmexSession session_ = 0; // the session of the running transfer

    EnvironmentValues FiniDat{};
    bool overdrive_ = true;
    std::int16_t FPortNum = 1;
    std::int16_t FPortType = kPortTypeUsb;
    std::intptr_t FDLLHandle = 0;
    std::string FDriverMessage;
    TmexRom FROM{};
    TmexStateBuffer FStateBuf;
    std::int16_t FCmdMode = 0;
    TmexResult FReturn = kResultNoDevice;
    std::int32_t FIng = 0, FIngFirst = 0, FIngLast = 0;
    TSokuteiJouken FSokuteiJouken{};
    std::int32_t FMissionCnt = 0;
    std::int32_t FRuisekiCnt = 0;
    TDateTime FFirstDate = 0;
    TLastMaxMin FLastMaxMin{};
    bool FRollOver = false, FTempLowSet = false, FTempHighSet = false;
    TmexInfoBuffer FBuffer{};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool suspended_ = true;
    bool finished_ = false;
    std::atomic<bool> terminate_{false};
    std::thread thread_;
};

} // namespace ondrel
