#include "logger/TTMEXThread.h"

#include "shell/Cp932.h"
#include "shell/DateTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace ondrel {

namespace {

constexpr std::uint8_t kFamilyDs1921 = 0x21;
constexpr int kRegisterPage = 16;
constexpr int kFirstLogPage = 128;
constexpr int kLastLogPage = 191;
constexpr std::size_t kLogOffset = 64;
constexpr char kPassWordMark[] = "PassWord:";

// The message a page read sends; 0 for none.
int PageMessage(int page)
{
    switch (page) {
    case 0: return kMsgPage0;
    case 2: return kMsgMemo1;
    case 4: return kMsgMemo2;
    case 5: return kMsgPage5;
    case 6: return kMsgProgramDate;
    case 7: return kMsgFirstDate;
    case 8: return kMsgLastMaxMin;
    case kRegisterPage: return kMsgRegisters;
    default: return 0;
    }
}

std::uint32_t Read24(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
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

std::uint8_t ControlByte(bool rollOver, bool tempLowSet, bool tempHighSet)
{
    return static_cast<std::uint8_t>((rollOver ? 0x08 : 0) | (tempLowSet ? 0x04 : 0) | (tempHighSet ? 0x02 : 0));
}

} // namespace

std::uint8_t ToBcd(int value)
{
    return static_cast<std::uint8_t>(((value / 10) % 10) << 4 | (value % 10));
}

int FromBcd(std::uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

namespace {

// Seconds, minutes, hours, date, month (bit 7 after 2099), year mod 100, in BCD.
void PutDateFields(std::uint8_t* out, TDateTime t)
{
    const DateTimeFields f = DecodeDateTime(t);
    out[0] = ToBcd(f.Second);
    out[1] = ToBcd(f.Minute);
    out[2] = ToBcd(f.Hour);
    out[3] = ToBcd(f.Day);
    out[4] = static_cast<std::uint8_t>(ToBcd(f.Month) | (f.Year > 2099 ? 0x80 : 0));
    out[5] = ToBcd(f.Year % 100);
}

} // namespace

std::array<std::uint8_t, 13> MakeDateRecord(TDateTime now, double biasDays)
{
    std::array<std::uint8_t, 13> r{};
    PutDateFields(&r[0], now);
    // The bias as a date-time: its date part is always 1899-12-30.
    PutDateFields(&r[6], std::fabs(biasDays));
    r[12] = biasDays > 0 ? 2 : 1;
    return r;
}

std::uint16_t StartDelayMinutes(TDateTime startTime, TDateTime now)
{
    double minutes = std::round((TruncToMinute(startTime) - TruncToMinute(now)) * kMinutesPerDay);
    if (minutes > 1)
        minutes -= 1;
    // A start time already past starts at once; the register holds 16 bits.
    return static_cast<std::uint16_t>(std::clamp(minutes, 0.0, 65535.0));
}

// ---- thread ------------------------------------------------------------------

TTMEXThread::TTMEXThread(TmexThreadHost& host, TmexDriverLoad load, TmexThreadOptions options)
    : host_(host), options_(std::move(options)), driver_(std::move(load.driver)), FDriverMessage(std::move(load.message))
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
    host_.Synchronize([this] { FiniDat = host_.IniGet(); });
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
    std::fill(buffer, buffer + 64, std::uint8_t{0});
    TmexResult result = kResultNoDevice;
    bool another = false;
    SelectPort();
    TmexDriver& d = *driver_;
    const TmexSession session = d.TMExtendedStartSession(FPortNum, FPortType, nullptr);
    if (session < 1) {
        result = static_cast<TmexResult>(session);
    } else {
        d.TMSetup(session);
        if (d.TMFamilySearchSetup(session, FStateBuf, kFamilyDs1921) == 1 && d.TMNext(session, FStateBuf) == 1) {
            result = kResultNoDs1921;
            FROM[0] = 0;
            d.TMRom(session, FStateBuf, FROM);
            const int family = FROM[0] & 0x7F;
            if (family == kFamilyDs1921) {
                result = kResultSuccess;
                for (int page = startPage; page <= kRegisterPage; ++page) {
                    if (page >= 9 && page <= 15)
                        continue;
                    const std::size_t offset = (page == 2 || page == 4) ? 32 : 0;
                    const TmexResult r = d.TMExtendedReadPage(session, FStateBuf, page, buffer + offset, 0);
                    if (r <= 0) {
                        result = r;
                        break;
                    }
                    if (const int msg = PageMessage(page))
                        Send(msg, buffer, (page == 2 || page == 4) ? 64 : 32);
                }
                if (result != kResultSuccess)
                    d.TMStrongAccess(session, FStateBuf);
            } else if (family == 0x09) {
                // A serial adapter's own ID chip answers: no logger in the reader.
            } else if (family == 0x01) {
                // The USB adapter's ID chip: look for other loggers on the bus.
                d.TMFamilySearchSetup(session, FStateBuf, 0x41);
                d.TMNext(session, FStateBuf);
                FROM[0] = 0;
                d.TMRom(session, FStateBuf, FROM);
                const int other = FROM[0] & 0x7F;
                another = other == 0x41 || other == 0x53;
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
        const TmexResult r = d.TMExtendedReadPage(session, FStateBuf, page, buffer + 32 * (page - firstPage), 0);
        if (r > 0) {
            result = kResultSuccess;
            if (firstPage == kFirstLogPage) {
                FIng = page;
                const int percent = static_cast<int>(std::lround(100.0 * (page - firstPage + 1) / (lastPage - firstPage + 1)));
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
    const auto lsb = static_cast<std::uint8_t>(address & 0xFF);
    const auto msb = static_cast<std::uint8_t>(address >> 8);
    std::array<std::uint8_t, 4 + 33> frame{};
    frame[0] = 0x0F;
    frame[1] = lsb;
    frame[2] = msb;
    std::memcpy(&frame[3], data, static_cast<std::size_t>(n));
    BlockTransfer(frame.data(), 3 + n);
    r = d.TMAccess(session, FStateBuf);
    if (r != 1)
        return r;
    frame.fill(0xFF);
    frame[0] = 0xAA;
    r = BlockTransfer(frame.data(), 4 + n);
    bool same = frame[1] == lsb && frame[2] == msb && frame[3] == ((address + n - 1) & 0x1F);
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
    frame[0] = 0x55;
    frame[1] = static_cast<std::uint8_t>(address & 0xFF);
    frame[2] = static_cast<std::uint8_t>(address >> 8);
    frame[3] = static_cast<std::uint8_t>((address + n - 1) & 0x1F);
    const TmexResult copied = BlockTransfer(frame.data(), static_cast<int>(frame.size()));
    if (copied != 1)
        return copied;
    return frame.back() == 0x55 || frame.back() == 0xAA ? kResultSuccess : kResultNoDs1921;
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
    case 0: address = 0x000; n = 32; CopyText(s.MeasID, 0, data.data(), 32); break;
    case 1: address = 0x020; n = 32; CopyText(s.Memo1, 0, data.data(), 32); break;
    case 2: address = 0x040; n = 32; CopyText(s.Memo1, 32, data.data(), 32); break;
    case 3: address = 0x060; n = 32; CopyText(s.Memo2, 0, data.data(), 32); break;
    case 4: address = 0x080; n = 32; CopyText(s.Memo2, 32, data.data(), 32); break;
    case 5:
        address = 0x0A0;
        n = 16;
        std::memcpy(data.data(), kPassWordMark, 9);
        CopyText(s.PassWord, 0, data.data() + 9, 4);
        break;
    case 6: {
        address = 0x200;
        n = 13;
        const DateTimeFields f = DecodeDateTime(PcNow() + 30.0 / kMSecsPerDay);
        data[0] = ToBcd(f.Second);
        data[1] = ToBcd(f.Minute);
        data[2] = ToBcd(f.Hour);
        data[3] = static_cast<std::uint8_t>(f.DayOfWeek);
        data[4] = ToBcd(f.Day);
        data[5] = static_cast<std::uint8_t>(ToBcd(f.Month) | (f.Year > 1999 ? 0x80 : 0));
        data[6] = ToBcd(f.Year % 100);
        data[10] = 0x01;
        data[11] = s.TempLowB;
        data[12] = s.TempHighB;
        break;
    }
    case 7: {
        address = 0x20E;
        n = 7;
        const std::uint16_t delay = StartDelayMinutes(s.StartTime, PcNow());
        data[0] = ControlByte(s.RollOver, s.TempLowSet, s.TempHighSet);
        data[4] = static_cast<std::uint8_t>(delay & 0xFF);
        data[5] = static_cast<std::uint8_t>(delay >> 8);
        break;
    }
    case 8:
        address = 0x20D;
        n = 1;
        data[0] = static_cast<std::uint8_t>(std::clamp(s.Interval, 1, 255));
        break;
    case 9:
    case 10: {
        address = step == 9 ? 0x0C0 : 0x0E0;
        n = 13;
        const TDateTime now = PcNow();
        const auto record = MakeDateRecord(now, TimeZoneBiasMinutes(LocalDateTimeToUnix(now)) / kMinutesPerDay);
        std::copy(record.begin(), record.end(), data.begin());
        break;
    }
    case 11:
        address = 0x100;
        n = 8;
        data[0] = FLastMaxMin.MaxTempB;
        data[4] = FLastMaxMin.MinTempB;
        break;
    case 12:
        address = 0x20E;
        n = 1;
        data[0] = static_cast<std::uint8_t>(ControlByte(FRollOver, FTempLowSet, FTempHighSet) | 0x80);
        break;
    case 13: address = 0x20D; n = 1; break;
    case 30: address = 0x100; n = 8; break;
    default: break;
    }
    TmexResult result = WriteScratchpad(session, address, data.data(), n);
    if (result == kResultSuccess)
        result = CopyScratchpad(session, address, n);
    driver_->TMEndSession(session);
    return result;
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
        std::uint8_t enable[] = {0x0F, 0x0E, 0x02, 0x40};
        result = BlockTransfer(enable, 4);
    }
    if (result == 1)
        result = d.TMAccess(session, FStateBuf);
    if (result == 1) {
        std::uint8_t copy[] = {0x55, 0x0E, 0x02, 0x0E, 0xFF};
        result = BlockTransfer(copy, 5);
        if (result == 1 && (copy[4] >> 4) != 0x5 && (copy[4] >> 4) != 0xA)
            result = kResultVerifyFailed;
    }
    if (result == 1)
        result = d.TMAccess(session, FStateBuf);
    if (result == 1) {
        // ... and Clear Memory right in the next access.
        result = d.TMTouchByte(session, 0x3C) == 0x3C ? kResultSuccess : kResultVerifyFailed;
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
    std::array<std::uint8_t, 32> status{};
    TmexResult result = ReadPages(kRegisterPage, kRegisterPage, status.data());
    if (result != kResultSuccess)
        return result;
    if ((status[0x14] & 0x40) == 0)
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
        const int lastPage = std::min(kFirstLogPage - 1 + (FMissionCnt + 31) / 32, kLastLogPage);
        result = ReadPages(kFirstLogPage, lastPage, FBuffer.data() + kLogOffset);
        if (result != kResultSuccess)
            return result;
        result = GetThermochronInformation(0, FBuffer.data());
        if (result != kResultSuccess || TerminateRequested())
            break;
        const auto ruiseki = static_cast<std::int32_t>(Read24(&FBuffer[29]));
        if (ruiseki == FRuisekiCnt)
            break;
        // A sample was logged while the log was read: read it again, up to
        // the page the new mission count reaches.
        FRuisekiCnt = ruiseki;
        FMissionCnt = static_cast<std::int32_t>(Read24(&FBuffer[26]));
    }
    if (result == kResultSuccess)
        Send(kMsgDownload, FBuffer.data(), FBuffer.size());
    return result;
}

} // namespace ondrel
