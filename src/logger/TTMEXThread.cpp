#include "logger/TTMEXThread.h"

#include "logger/Ds1921Protocol.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace ondrel {

namespace {

using namespace ds1921;

constexpr std::size_t kLogOffset = kDownloadLogOffset;

// The message a page read sends; 0 for none.
int PageMessage(int page)
{
    switch (page) {
    case kNamePage: return kMsgPage0;
    case kMemo1Page: return kMsgMemo1;
    case kMemo2Page: return kMsgMemo2;
    case kPassWordPage: return kMsgPage5;
    case kProgramDatePage: return kMsgProgramDate;
    case kFirstDatePage: return kMsgFirstDate;
    case kLastMaxMinPage: return kMsgLastMaxMin;
    case kRegisterPage: return kMsgRegisters;
    default: return 0;
    }
}

// Raw bytes of a record text, from byte `from` on, into dest (up to n bytes).
template <std::size_t N>
void CopyText(const StringN<N>& field, std::size_t from, std::uint8_t* dest, std::size_t n)
{
    const std::string_view raw = RawString(field);
    if (from >= raw.size())
        return;
    const std::size_t count = std::min(n, raw.size() - from);
    std::memcpy(dest, raw.data() + from, count);
}

} // namespace

// ---- thread ------------------------------------------------------------------

TTMEXThread::TTMEXThread(TmexThreadHost& host, TmexDriverLoad load, TmexThreadOptions options)
    : host_(host), options_(std::move(options)), driver_(std::move(load.driver)),
      FDriverMessage(std::move(load.message))
{
    if (driver_ && load.result == kResultSuccess)
        FDLLHandle = 1;
    else
        driver_.reset();
    thread_ = std::thread([this] { Execute(); });
}

TTMEXThread::~TTMEXThread()
{
    Terminate();
    Join();
}

bool TTMEXThread::Suspended() const
{
    std::lock_guard lock(mutex_);
    return suspended_ || finished_;
}

bool TTMEXThread::Finished() const
{
    std::lock_guard lock(mutex_);
    return finished_;
}

void TTMEXThread::Resume()
{
    std::lock_guard lock(mutex_);
    if (finished_)
        return;
    suspended_ = false;
    wake_.notify_all();
}

void TTMEXThread::Terminate()
{
    std::lock_guard lock(mutex_);
    terminate_ = true;
    wake_.notify_all();
}

void TTMEXThread::Join()
{
    if (thread_.joinable())
        thread_.join();
}

void TTMEXThread::Execute()
{
    if (!driver_) {
        FReturn = kResultDriverMissing;
    } else {
        FReturn = kResultNoDevice;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !suspended_ || terminate_; });
                if (terminate_)
                    break;
            }
            // Cycle start: the command comes over before it runs.
            host_.Synchronize([this] {
                const std::int16_t mode = host_.HostCmdMode();
                FCmdMode = mode == 0 ? static_cast<std::int16_t>(kCmdPoll) : mode;
                host_.SetHostCmdMode(FCmdMode);
                host_.SetHostReturn(FReturn);
            });
            RunCommand();
            // Cycle end: the result is in the owner before the worker is idle.
            host_.Synchronize([this] {
                host_.SetHostReturn(FReturn);
                host_.SetHostCmdMode(0);
            });
            {
                std::lock_guard lock(mutex_);
                suspended_ = true;
            }
            host_.WorkerIdle();
        }
        driver_.reset();
        FDLLHandle = 0;
        Send(kMsgDriverReleased, nullptr, 0, 0);
    }
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    host_.WorkerIdle();
}

void TTMEXThread::RunCommand()
{
    switch (FCmdMode) {
    case kCmdPoll: FReturn = GetThermochronInformation(5, FBuffer.data()); break;
    case kCmdFullRead: FReturn = GetThermochronInformation(0, FBuffer.data()); break;
    case kCmdStartMission: FReturn = StartMission(); break;
    case kCmdStopMission: FReturn = WriteMemory(13); break;
    case kCmdDownload: FReturn = Download(); break;
    case kCmdWriteMaxMin: FReturn = WriteMemory(11); break;
    case kCmdHaltTime: FReturn = WriteMemory(12); break;
    default: FReturn = kResultNoDevice; break;
    }
}

void TTMEXThread::Send(int wParam, const std::uint8_t* data, std::size_t size, std::intptr_t value)
{
    const TmexMessage message{wParam, data, size, value};
    host_.Synchronize([this, &message] { host_.MSGTMexThread(message); });
}

TDateTime TTMEXThread::PcNow() const
{
    return options_.now ? options_.now() : Now();
}

void TTMEXThread::Pause(int milliseconds)
{
    if (options_.sleepMs)
        options_.sleepMs(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void TTMEXThread::SelectPort()
{
    host_.Synchronize([this] {
        FiniDat = host_.IniGet();
        overdrive_ = host_.OverdriveSelect();
    });
    driver_->SetOverdrive(overdrive_);
    const int port = FiniDat[kCommPort];
    if (port == 0) {
        FPortType = kPortTypeUsb;
        FPortNum = 1;
    } else {
        FPortType = kPortTypeSerial;
        FPortNum = static_cast<std::int16_t>(port);
    }
}

TmexResult TTMEXThread::GetThermochronInformation(int startPage, std::uint8_t* buffer)
{
    std::fill(buffer, buffer + kLogOffset, std::uint8_t{0});
    TmexResult result = kResultNoDevice;
    bool another = false;
    SelectPort();
    TmexDriver& d = *driver_;
    const TmexSession session = d.TMExtendedStartSession(FPortNum, FPortType, nullptr);
    if (session < 1) {
        result = static_cast<TmexResult>(session);
    } else {
        d.TMSetup(session);
        if (d.TMFamilySearchSetup(session, FStateBuf, kFamilyCode) == 1 && d.TMNext(session, FStateBuf) == 1) {
            result = kResultNoDs1921;
            FROM[0] = 0;
            d.TMRom(session, FStateBuf, FROM);
            const int family = FROM[0] & 0x7F;
            if (family == kFamilyCode) {
                result = kResultSuccess;
                for (int page = startPage; page <= kRegisterPage; ++page) {
                    if (page > kLastMaxMinPage && page < kRegisterPage)
                        continue;
                    // A memo's second page goes behind its first, so that the message holds the whole memo.
                    const bool memoEnd = page == kMemo1Page || page == kMemo2Page;
                    const std::size_t offset = memoEnd ? kPageSize : 0;
                    const TmexResult r = d.TMExtendedReadPage(session, FStateBuf, page, buffer + offset, 0);
                    if (r <= 0) {
                        result = r;
                        break;
                    }
                    if (const int msg = PageMessage(page))
                        Send(msg, buffer, memoEnd ? 2 * kPageSize : kPageSize);
                }
                if (result != kResultSuccess)
                    d.TMStrongAccess(session, FStateBuf);
            } else if (family == kSerialAdapterIdFamily) {
                // A serial adapter's own ID chip answers: no logger in the reader.
            } else if (family == kUsbAdapterIdFamily) {
                // The USB adapter's ID chip: look for other loggers on the bus.
                d.TMFamilySearchSetup(session, FStateBuf, kOtherLoggerFamilyA);
                d.TMNext(session, FStateBuf);
                FROM[0] = 0;
                d.TMRom(session, FStateBuf, FROM);
                const int other = FROM[0] & 0x7F;
                another = other == kOtherLoggerFamilyA || other == kOtherLoggerFamilyB;
            } else {
                another = true;
            }
        }
        d.TMEndSession(session);
    }
    std::array<std::uint8_t, kRomBufferSize> rom{};
    if (result == kResultSuccess)
        std::memcpy(rom.data(), FROM.data(), kRomBufferSize);
    Send(kMsgRom, rom.data(), rom.size());
    Send(kMsgAnotherDevice, nullptr, 0, another ? 1 : 0);
    return result;
}

TmexResult TTMEXThread::ReadPages(int firstPage, int lastPage, std::uint8_t* buffer)
{
    SelectPort();
    TmexDriver& d = *driver_;
    const TmexSession session = d.TMExtendedStartSession(FPortNum, FPortType, nullptr);
    if (session <= 0)
        return static_cast<TmexResult>(session);
    d.TMSetup(session);
    TmexResult result = kResultNoDs1921;
    d.TMRom(session, FStateBuf, FROM);
    FIngFirst = firstPage;
    FIngLast = lastPage;
    for (int page = firstPage; page <= lastPage; ++page) {
        if (TerminateRequested()) {
            result = kResultNoDevice;
            break;
        }
        const TmexResult r = d.TMExtendedReadPage(session, FStateBuf, page, buffer + kPageSize * (page - firstPage), 0);
        if (r > 0) {
            result = kResultSuccess;
            if (firstPage == kFirstLogPage) {
                FIng = page;
                const int percent =
                    static_cast<int>(std::lround(100.0 * (page - firstPage + 1) / (lastPage - firstPage + 1)));
                host_.Synchronize([this, percent] { host_.SetPBPosition(percent); });
            }
        } else {
            const TmexResult strong = d.TMStrongAccess(session, FStateBuf);
            result = strong != 1 ? strong : r;
            break;
        }
    }
    d.TMEndSession(session);
    return result;
}

TmexResult TTMEXThread::BlockTransfer(std::uint8_t* buffer, int n)
{
    const TmexResult moved = driver_->TMBlockStream(session_, buffer, static_cast<std::int16_t>(n));
    if (moved == n)
        return kResultSuccess;
    return moved < 0 ? moved : kResultShortTransfer;
}

TmexResult TTMEXThread::WriteScratchpad(TmexSession session, int address, const std::uint8_t* data, int n)
{
    TmexDriver& d = *driver_;
    TmexResult r = d.TMStrongAccess(session, FStateBuf);
    if (r != 1)
        return r;
    const std::uint8_t lsb = AddressLow(static_cast<std::uint16_t>(address));
    const std::uint8_t msb = AddressHigh(static_cast<std::uint16_t>(address));
    std::array<std::uint8_t, 4 + 33> frame{};
    frame[0] = kWriteScratchpad;
    frame[1] = lsb;
    frame[2] = msb;
    std::memcpy(&frame[3], data, static_cast<std::size_t>(n));
    BlockTransfer(frame.data(), 3 + n);
    r = d.TMAccess(session, FStateBuf);
    if (r != 1)
        return r;
    frame.fill(0xFF);
    frame[0] = kReadScratchpad;
    r = BlockTransfer(frame.data(), 4 + n);
    bool same = frame[1] == lsb && frame[2] == msb && frame[3] == EndingOffset(static_cast<std::uint16_t>(address), n);
    for (int i = 0; same && i < n; ++i)
        same = frame[static_cast<std::size_t>(4 + i)] == data[i];
    return same ? r : kResultVerifyFailed;
}

TmexResult TTMEXThread::CopyScratchpad(TmexSession session, int address, int n)
{
    const TmexResult r = driver_->TMAccess(session, FStateBuf);
    if (r != 1)
        return r;
    std::array<std::uint8_t, 14> frame;
    frame.fill(0xFF);
    frame[0] = kCopyScratchpad;
    frame[1] = AddressLow(static_cast<std::uint16_t>(address));
    frame[2] = AddressHigh(static_cast<std::uint16_t>(address));
    frame[3] = EndingOffset(static_cast<std::uint16_t>(address), n);
    const TmexResult copied = BlockTransfer(frame.data(), static_cast<int>(frame.size()));
    if (copied != 1)
        return copied;
    return CopyDone(frame.back()) ? kResultSuccess : kResultNoDs1921;
}

TmexResult TTMEXThread::WriteMemory(int step)
{
    SelectPort();
    const TmexSession session = driver_->TMExtendedStartSession(FPortNum, FPortType, nullptr);
    if (session < 1)
        return static_cast<TmexResult>(session);
    session_ = session;
    std::array<std::uint8_t, 33> data{};
    int address = 0;
    int n = 0;
    const TSokuteiJouken& s = FSokuteiJouken;
    switch (step) {
    case 0:
        address = kNameAddress;
        n = kPageSize;
        CopyText(s.MeasID, 0, data.data(), kPageSize);
        break;
    case 1:
        address = kMemo1Address;
        n = kPageSize;
        CopyText(s.Memo1, 0, data.data(), kPageSize);
        break;
    case 2:
        address = kMemo1Address + kPageSize;
        n = kPageSize;
        CopyText(s.Memo1, kPageSize, data.data(), kPageSize);
        break;
    case 3:
        address = kMemo2Address;
        n = kPageSize;
        CopyText(s.Memo2, 0, data.data(), kPageSize);
        break;
    case 4:
        address = kMemo2Address + kPageSize;
        n = kPageSize;
        CopyText(s.Memo2, kPageSize, data.data(), kPageSize);
        break;
    case 5:
        address = kPassWordAddress;
        n = kPassWordRecordLength;
        std::memcpy(data.data(), kPassWordMark, kPassWordMarkLength);
        CopyText(s.PassWord, 0, data.data() + kPassWordMarkLength, kPassWordLength);
        break;
    case 6: {
        // Clock, clock alarm, thresholds: the clock set half a minute ahead.
        address = kRegisterAddress;
        n = kRegHighThreshold + 1;
        const auto clock = EncodeLoggerClock(PcNow() + 30.0 / kMSecsPerDay);
        std::copy(clock.begin(), clock.end(), data.begin());
        data[kRegDayAlarm] = 0x01;
        data[kRegLowThreshold] = s.TempLowB;
        data[kRegHighThreshold] = s.TempHighB;
        break;
    }
    case 7: {
        // Control register up to the start delay.
        address = kRegisterAddress + kRegControl;
        n = kRegStatus - kRegControl + 1;
        const std::uint16_t delay = StartDelayMinutes(s.StartTime, PcNow());
        data[0] = ControlByte(s.RollOver, s.TempLowSet, s.TempHighSet);
        data[kRegStartDelay - kRegControl] = static_cast<std::uint8_t>(delay & 0xFF);
        data[kRegStartDelay - kRegControl + 1] = static_cast<std::uint8_t>(delay >> 8);
        break;
    }
    case 8:
        // The sample rate last: it starts the mission.
        address = kRegisterAddress + kRegSampleRate;
        n = 1;
        data[0] = static_cast<std::uint8_t>(std::clamp(s.Interval, 1, 255));
        break;
    case 9:
    case 10: {
        address = step == 9 ? kProgramDateAddress : kFirstDateAddress;
        n = kDateRecordLength;
        const TDateTime now = PcNow();
        const auto record = MakeDateRecord(now, TimeZoneBiasMinutes(LocalDateTimeToUnix(now)) / kMinutesPerDay);
        std::copy(record.begin(), record.end(), data.begin());
        break;
    }
    case 11:
        address = kLastMaxMinAddress;
        n = kLastMaxMinLength;
        data[kLastMaxOffset] = FLastMaxMin.MaxTempB;
        data[kLastMinOffset] = FLastMaxMin.MinTempB;
        break;
    case 12:
        address = kRegisterAddress + kRegControl;
        n = 1;
        data[0] = static_cast<std::uint8_t>(ControlByte(FRollOver, FTempLowSet, FTempHighSet) | kControlClockHalt);
        break;
    case 13:
        // A zero sample rate ends the mission.
        address = kRegisterAddress + kRegSampleRate;
        n = 1;
        break;
    case 30:
        address = kLastMaxMinAddress;
        n = kLastMaxMinLength;
        break;
    default: break;
    }
    TmexResult result = WriteScratchpad(session, address, data.data(), n);
    if (result == kResultSuccess)
        result = CopyScratchpad(session, address, n);
    if (result == kResultSuccess)
        result = step == 13 ? MissionEnded(session) : ReadBack(session, address, data.data(), n);
    driver_->TMEndSession(session);
    return result;
}

TmexResult TTMEXThread::MissionEnded(TmexSession session)
{
    // A write into the register page during a mission ends the mission and
    // leaves the register as it was: the status tells whether it ended.
    std::array<std::uint8_t, kPageSize> page{};
    const TmexResult r = driver_->TMExtendedReadPage(session, FStateBuf, kRegisterPage, page.data(), 0);
    if (r <= 0)
        return r == 0 ? kResultVerifyFailed : r;
    return DecodeRegisterPage(page.data()).running ? kResultVerifyFailed : kResultSuccess;
}

TmexResult TTMEXThread::ReadBack(TmexSession session, int address, const std::uint8_t* data, int n)
{
    // A copy the device reported done can still have left other bytes (a
    // write-protected register, a weak contact): the memory itself is read
    // and compared before a write counts.
    std::array<std::uint8_t, kPageSize> page{};
    const int pageNo = address / kPageSize;
    const TmexResult r = driver_->TMExtendedReadPage(session, FStateBuf, pageNo, page.data(), 0);
    if (r <= 0)
        return r == 0 ? kResultVerifyFailed : r;
    const int first = address % kPageSize;
    for (int i = 0; i < n; ++i) {
        const int offset = first + i;
        if (pageNo == kRegisterPage && !StableRegister(offset))
            continue;
        if (page[static_cast<std::size_t>(offset)] != data[i])
            return kResultVerifyFailed;
    }
    return kResultSuccess;
}

TmexResult TTMEXThread::ClearMemory()
{
    SelectPort();
    TmexDriver& d = *driver_;
    const TmexSession session = d.TMExtendedStartSession(FPortNum, FPortType, nullptr);
    if (session < 1)
        return static_cast<TmexResult>(session);
    session_ = session;
    TmexResult result = d.TMAccess(session, FStateBuf);
    if (result == 1) {
        // Memory-clear enable into the control register ...
        constexpr std::uint16_t control = kRegisterAddress + kRegControl;
        std::uint8_t enable[] = {kWriteScratchpad, AddressLow(control), AddressHigh(control), kControlMemoryClear};
        result = BlockTransfer(enable, 4);
    }
    if (result == 1)
        result = d.TMAccess(session, FStateBuf);
    if (result == 1) {
        constexpr std::uint16_t control = kRegisterAddress + kRegControl;
        std::uint8_t copy[] = {kCopyScratchpad, AddressLow(control), AddressHigh(control), EndingOffset(control, 1),
                               0xFF};
        result = BlockTransfer(copy, 5);
        if (result == 1 && (copy[4] >> 4) != 0x5 && (copy[4] >> 4) != 0xA)
            result = kResultVerifyFailed;
    }
    if (result == 1)
        result = d.TMAccess(session, FStateBuf);
    if (result == 1) {
        // ... and Clear Memory right in the next access.
        result = d.TMTouchByte(session, kClearMemory) == kClearMemory ? kResultSuccess : kResultVerifyFailed;
        Pause(10);
        d.TMTouchReset(session);
    }
    d.TMEndSession(session);
    return result;
}

TmexResult TTMEXThread::StartMission()
{
    if (ClearMemory() == kResultSuccess)
        Pause(400);
    std::array<std::uint8_t, kPageSize> registers{};
    TmexResult result = ReadPages(kRegisterPage, kRegisterPage, registers.data());
    if (result != kResultSuccess)
        return result;
    if (!DecodeRegisterPage(registers.data()).memoryCleared)
        return kResultVerifyFailed;
    for (int step = 0; step <= 10; ++step) {
        if (step == 10 && FFirstDate > 0)
            break;
        if (TerminateRequested())
            return kResultNoDevice;
        result = WriteMemory(step);
        Pause(10);
        if (result != kResultSuccess)
            return result;
        if (step == 10)
            result = WriteMemory(30);
    }
    return result;
}

TmexResult TTMEXThread::Download()
{
    // Pages not read must not show an earlier download's bytes.
    FBuffer.fill(0);
    TmexResult result;
    for (;;) {
        const int lastPage = std::min(kFirstLogPage - 1 + (FMissionCnt + kPageSize - 1) / kPageSize, kLastLogPage);
        result = ReadPages(kFirstLogPage, lastPage, FBuffer.data() + kLogOffset);
        if (result != kResultSuccess)
            return result;
        result = GetThermochronInformation(0, FBuffer.data());
        if (result != kResultSuccess || TerminateRequested())
            break;
        // The buffer's first page now holds the register page.
        const Ds1921Registers registers = DecodeRegisterPage(FBuffer.data());
        if (registers.deviceCount == FRuisekiCnt)
            break;
        // A sample was logged while the log was read: read it again, up to
        // the page the new mission count reaches.
        FRuisekiCnt = registers.deviceCount;
        FMissionCnt = registers.missionCount;
    }
    if (result == kResultSuccess)
        Send(kMsgDownload, FBuffer.data(), FBuffer.size());
    return result;
}

} // namespace ondrel
