#include "logger/sim/Ds1921Device.h"

#include "logger/OneWireCrc.h"
#include "shell/DateTime.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel {

namespace {

constexpr std::array<Ds1921ModelInfo, 7> kModels{{
    {Ds1921Model::G, "G", 0x000, 0.5, -40.0},
    {Ds1921Model::H, "H", 0x4F2, 0.125, 14.5},
    {Ds1921Model::Z, "Z", 0x3B2, 0.125, -5.5},
    {Ds1921Model::L50, "L50", 0x064, 0.5, -40.0},
    {Ds1921Model::L51, "L51", 0x34C, 0.5, -40.0},
    {Ds1921Model::L52, "L52", 0x254, 0.5, -40.0},
    {Ds1921Model::L53, "L53", 0x15C, 0.5, -40.0},
}};

constexpr std::uint8_t kWriteScratchpad = 0x0F;
constexpr std::uint8_t kReadScratchpad = 0xAA;
constexpr std::uint8_t kCopyScratchpad = 0x55;
constexpr std::uint8_t kReadMemory = 0xF0;
constexpr std::uint8_t kReadMemoryCrc = 0xA5;
constexpr std::uint8_t kClearMemory = 0x3C;
constexpr std::uint8_t kConvertTemperature = 0x44;
constexpr std::uint8_t kPartialFlag = 0x20;
constexpr std::uint8_t kAuthorisedFlag = 0x80;
constexpr std::int64_t kSecondsPerDay = 86'400;

int FromBcd(std::uint8_t v)
{
    return (v >> 4) * 10 + (v & 0x0F);
}
std::uint8_t ToBcd(int v)
{
    return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}

std::int64_t ToSeconds(TDateTime t)
{
    return std::llround(t * static_cast<double>(kSecondsPerDay));
}
TDateTime ToDateTime(std::int64_t seconds)
{
    return static_cast<double>(seconds) / static_cast<double>(kSecondsPerDay);
}

// An hour register in either mode: bit 6 set is 12-hour mode with PM in bit 5.
int HourFromByte(std::uint8_t v)
{
    if (v & 0x40)
        return FromBcd(v & 0x1F) % 12 + ((v & 0x20) ? 12 : 0);
    return FromBcd(v & 0x3F);
}

// Minute, hour, date, month (century in bit 7), year; the mission time stamp.
std::optional<std::int64_t> StampMinutes(const std::uint8_t* p)
{
    const int year = FromBcd(p[4]) + ((p[3] & 0x80) ? 2000 : 1900);
    const auto t = TryEncodeDateTime(year, FromBcd(p[3] & 0x1F), FromBcd(p[2] & 0x3F), HourFromByte(p[1]),
                                     FromBcd(p[0] & 0x7F), 0, 0);
    if (!t)
        return std::nullopt;
    return ToSeconds(*t) / 60;
}

} // namespace

const Ds1921ModelInfo& ModelInfo(Ds1921Model model)
{
    return kModels[static_cast<std::size_t>(model)];
}

std::optional<Ds1921Model> ModelFromName(std::string_view name)
{
    for (const auto& m : kModels)
        if (m.name == name)
            return m.model;
    return std::nullopt;
}

std::optional<Ds1921Model> ModelFromRom(const RomCode& rom)
{
    if (rom[0] != 0x21)
        return std::nullopt;
    const unsigned code = (rom[6] * 256u + rom[5]) / 16u;
    for (const auto& m : kModels)
        if (m.rangeCode == code)
            return m.model;
    return std::nullopt;
}

RomCode MakeDs1921Rom(Ds1921Model model, std::uint64_t serial)
{
    RomCode rom{};
    rom[0] = 0x21;
    for (int i = 0; i < 4; ++i)
        rom[static_cast<std::size_t>(1 + i)] = static_cast<std::uint8_t>(serial >> (8 * i));
    const unsigned code = ModelInfo(model).rangeCode;
    rom[5] = static_cast<std::uint8_t>(((code & 0x0F) << 4) | ((serial >> 32) & 0x0F));
    rom[6] = static_cast<std::uint8_t>(code >> 4);
    rom[7] = Crc8(std::span<const std::uint8_t>(rom.data(), 7));
    return rom;
}

double TemperatureProfile::at(std::int64_t unixSeconds) const
{
    if (periodMinutes <= 0.0)
        return base;
    const double minutes = static_cast<double>(unixSeconds) / 60.0;
    return base + amplitude * std::sin(2.0 * std::numbers::pi * std::fmod(minutes, periodMinutes) / periodMinutes);
}

Ds1921Device::Ds1921Device(const RomCode& rom, const Memory& memory, std::int64_t validAt, TemperatureProfile profile)
    : SimulatedDevice(rom), model_(ModelFromRom(rom).value_or(Ds1921Model::G)), mem_(memory), profile_(profile),
      host_(validAt)
{
    // Conversions complete at once here, so the busy flag never shows.
    mem_[kStatus] |= kTcb;
    loadClockFromRegisters();
}

std::uint8_t Ds1921Device::temperatureByte(double celsius) const
{
    const auto& m = ModelInfo(model_);
    const double steps = std::round((celsius - m.zero) / m.resolution);
    // The 0.5 °C models end at FAh (+85 °C), which leaves them 63 histogram
    // bins; the 0.125 °C models use all 256 codes and 64 bins.
    const double top = m.resolution >= 0.5 ? 250.0 : 255.0;
    return static_cast<std::uint8_t>(std::clamp(steps, 0.0, top));
}

std::uint8_t Ds1921Device::readByte(std::uint32_t a) const
{
    const bool reserved = a >= kMemorySize || a == 0x20F || a == 0x210 || (a >= 0x280 && a < kHistogram)
                          || (a >= 0x880 && a < kLog) || a >= kLog + static_cast<std::uint32_t>(kLogSize);
    return reserved ? 0x00 : mem_[a];
}

std::uint32_t Ds1921Device::read24(std::uint16_t a) const
{
    return mem_[a] | (mem_[a + 1u] << 8) | (static_cast<std::uint32_t>(mem_[a + 2u]) << 16);
}

void Ds1921Device::write24(std::uint16_t a, std::uint32_t v)
{
    mem_[a] = static_cast<std::uint8_t>(v);
    mem_[a + 1u] = static_cast<std::uint8_t>(v >> 8);
    mem_[a + 2u] = static_cast<std::uint8_t>(v >> 16);
}

// ---- clock -----------------------------------------------------------------

void Ds1921Device::loadClockFromRegisters()
{
    const std::uint8_t* c = &mem_[kClock];
    hour12_ = (c[2] & 0x40) != 0;
    const int hour = HourFromByte(c[2]);
    const int year = FromBcd(c[6]) + ((c[5] & 0x80) ? 2000 : 1900);
    const auto t = TryEncodeDateTime(year, FromBcd(c[5] & 0x1F), FromBcd(c[4] & 0x3F), hour, FromBcd(c[1] & 0x7F),
                                     FromBcd(c[0] & 0x7F), 0);
    if (!t) {
        // Registers that make no date: the oscillator counts from 2000-01-01.
        rtc_ = ToSeconds(*TryEncodeDate(2000, 1, 1));
        dowOffset_ = 0;
        storeClockRegisters();
        return;
    }
    rtc_ = ToSeconds(*t);
    const int written = c[3] & 0x07;
    dowOffset_ = written == 0 ? 0 : ((written - DecodeDateTime(*t).DayOfWeek) % 7 + 7) % 7;
}

void Ds1921Device::storeClockRegisters()
{
    const DateTimeFields f = DecodeDateTime(ToDateTime(rtc_));
    std::uint8_t* c = &mem_[kClock];
    c[0] = ToBcd(f.Second);
    c[1] = ToBcd(f.Minute);
    c[2] = hourByte(f.Hour);
    c[3] = static_cast<std::uint8_t>((f.DayOfWeek - 1 + dowOffset_) % 7 + 1);
    c[4] = ToBcd(f.Day);
    c[5] = static_cast<std::uint8_t>(ToBcd(f.Month) | (f.Year >= 2000 ? 0x80 : 0));
    c[6] = ToBcd(f.Year % 100);
}

std::uint8_t Ds1921Device::hourByte(int hour) const
{
    if (!hour12_)
        return ToBcd(hour);
    const int h = hour % 12 == 0 ? 12 : hour % 12;
    return static_cast<std::uint8_t>(0x40 | (hour >= 12 ? 0x20 : 0) | ToBcd(h));
}

// The clock alarm: every field whose mask bit (bit 7) is clear must match
// the clock; all four masked alarms once a second. A match sets TAF.
void Ds1921Device::checkClockAlarm(std::int64_t from, std::int64_t to)
{
    if ((mem_[kStatus] & kTaf) || to <= from)
        return;
    const std::uint8_t* a = &mem_[kClockAlarm];
    const bool secs = !(a[0] & 0x80), mins = !(a[1] & 0x80), hours = !(a[2] & 0x80), days = !(a[3] & 0x80);
    const std::int64_t step = secs ? 1 : mins ? 60 : hours ? 3600 : days ? kSecondsPerDay : 1;
    // The pattern repeats weekly: one week of candidates decides it.
    const std::int64_t last = std::min(to, from + 7 * kSecondsPerDay + step);
    std::int64_t day = -1;
    int dow = 0;
    for (std::int64_t t = (from / step + 1) * step; t <= last; t += step) {
        if (secs && ToBcd(static_cast<int>(t % 60)) != (a[0] & 0x7F))
            continue;
        if (mins && ToBcd(static_cast<int>(t / 60 % 60)) != (a[1] & 0x7F))
            continue;
        if (hours && (hourByte(static_cast<int>(t / 3600 % 24)) & 0x7F) != (a[2] & 0x7F))
            continue;
        if (days) {
            if (t / kSecondsPerDay != day) {
                day = t / kSecondsPerDay;
                dow = (DecodeDateTime(ToDateTime(t)).DayOfWeek - 1 + dowOffset_) % 7 + 1;
            }
            if (dow != (a[3] & 0x07))
                continue;
        }
        mem_[kStatus] |= kTaf;
        return;
    }
}

void Ds1921Device::advanceTo(std::int64_t unixSeconds)
{
    if (unixSeconds <= host_)
        return;
    const std::int64_t delta = unixSeconds - host_;
    if (!(mem_[kControl] & kEosc)) {
        const std::int64_t from = rtc_;
        // Only a running mission cares about the minutes in between.
        if (mem_[kStatus] & kMip) {
            for (std::int64_t b = (from / 60 + 1) * 60; b <= from + delta; b += 60) {
                minuteTick(b, host_ + (b - from));
                if (!(mem_[kStatus] & kMip))
                    break;
            }
        }
        rtc_ = from + delta;
        storeClockRegisters();
        checkClockAlarm(from, rtc_);
    }
    host_ = unixSeconds;
}

// ---- mission ---------------------------------------------------------------

void Ds1921Device::minuteTick(std::int64_t rtc, std::int64_t host)
{
    const unsigned delay = mem_[kStartDelay] | (mem_[kStartDelay + 1] << 8);
    if (delay > 0) {
        mem_[kStartDelay] = static_cast<std::uint8_t>((delay - 1) & 0xFF);
        mem_[kStartDelay + 1] = static_cast<std::uint8_t>((delay - 1) >> 8);
        return;
    }
    const int rate = mem_[kSampleRate];
    if (rate == 0)
        return;
    if (missionSamples() == 0) {
        takeSample(rtc, host);
        return;
    }
    const auto first = StampMinutes(&mem_[kMissionStamp]);
    if (first && (rtc / 60 - *first) % rate == 0)
        takeSample(rtc, host);
}

void Ds1921Device::takeSample(std::int64_t rtc, std::int64_t host)
{
    const std::uint8_t value = temperatureByte(profile_.at(host));
    const std::uint32_t index = missionSamples();
    if (index == 0) {
        // The stamp is the clock (without seconds) at the first sample, not
        // at the moment the mission was set: after a start delay the two
        // differ. Its hour byte is written in the clock's 12/24-hour mode.
        const DateTimeFields f = DecodeDateTime(ToDateTime(rtc));
        std::uint8_t* s = &mem_[kMissionStamp];
        s[0] = ToBcd(f.Minute);
        s[1] = hourByte(f.Hour);
        s[2] = ToBcd(f.Day);
        s[3] = static_cast<std::uint8_t>(ToBcd(f.Month) | (f.Year >= 2000 ? 0x80 : 0));
        s[4] = ToBcd(f.Year % 100);
    }
    if (mem_[kControl] & kRollOver)
        mem_[kLog + index % kLogSize] = value;
    else if (index < static_cast<std::uint32_t>(kLogSize))
        mem_[kLog + index] = value;
    const std::uint32_t counter = (index + 1) & 0xFFFFFF;
    write24(kMissionCounter, counter);
    write24(kDeviceCounter, (deviceSamples() + 1) & 0xFFFFFF);

    const std::uint16_t bin = static_cast<std::uint16_t>(kHistogram + 2 * (value >> 2));
    const unsigned count = mem_[bin] | (mem_[bin + 1] << 8);
    if (count < 0xFFFF) {
        mem_[bin] = static_cast<std::uint8_t>((count + 1) & 0xFF);
        mem_[bin + 1] = static_cast<std::uint8_t>((count + 1) >> 8);
    }
    if (value <= mem_[kLowThreshold]) {
        mem_[kStatus] |= kTlf;
        recordAlarm(kLowAlarms, counter);
    }
    if (value >= mem_[kHighThreshold]) {
        mem_[kStatus] |= kThf;
        recordAlarm(kHighAlarms, counter);
    }
}

// Each entry: the mission counter at the first sample of the excursion (3
// bytes) and its length in samples. An excursion longer than 255 samples goes
// on in a new entry; beyond twelve entries excursions are only flagged.
void Ds1921Device::recordAlarm(std::uint16_t table, std::uint32_t counter)
{
    int used = 0;
    while (used < kAlarmEntries && mem_[table + 4 * used + 3] != 0)
        ++used;
    if (used > 0) {
        const std::uint16_t last = static_cast<std::uint16_t>(table + 4 * (used - 1));
        const std::uint32_t start = read24(last);
        const std::uint8_t length = mem_[last + 3];
        if (length < 255 && start + length == counter) {
            mem_[last + 3] = static_cast<std::uint8_t>(length + 1);
            return;
        }
    }
    if (used == kAlarmEntries)
        return;
    const std::uint16_t entry = static_cast<std::uint16_t>(table + 4 * used);
    write24(entry, counter);
    mem_[entry + 3] = 1;
}

// ---- memory functions --------------------------------------------------------

void Ds1921Device::onReset(bool partialByte)
{
    if (partialByte && command_ == kWriteScratchpad)
        es_ |= kPartialFlag;
    command_ = 0;
    stream_ = Stream::None;
}

void Ds1921Device::onSelected()
{
    command_ = 0;
    argBytes_ = 0;
    stream_ = Stream::None;
}

bool Ds1921Device::alarmCondition() const
{
    const std::uint8_t c = mem_[kControl];
    const std::uint8_t s = mem_[kStatus];
    return ((c & kTls) && (s & kTlf)) || ((c & kThs) && (s & kThf)) || ((c & kTas) && (s & kTaf));
}

void Ds1921Device::onFunctionByte(std::uint8_t byte)
{
    if (command_ == 0) {
        // The memory-clear enable lasts until the next memory function
        // command of this device, whatever happens on the bus in between.
        const bool clearEnabled = (mem_[kControl] & kEmclr) != 0;
        mem_[kControl] &= static_cast<std::uint8_t>(~kEmclr);
        command_ = byte;
        argBytes_ = 0;
        switch (byte) {
        case kWriteScratchpad:
        case kCopyScratchpad:
        case kReadMemory:
        case kReadMemoryCrc: return; // arguments follow
        case kReadScratchpad: {
            // TA1 TA2 E/S, the scratchpad from the target offset, inverted
            // CRC-16 over all of it with the command in front.
            std::vector<std::uint8_t> frame;
            frame.reserve(40);
            frame.push_back(kReadScratchpad);
            frame.push_back(static_cast<std::uint8_t>(ta_ & 0xFF));
            frame.push_back(static_cast<std::uint8_t>(ta_ >> 8));
            frame.push_back(es_);
            for (std::size_t i = ta_ & 0x1F; i < scratch_.size(); ++i)
                frame.push_back(scratch_[i]);
            const auto crc = static_cast<std::uint16_t>(~Crc16(frame));
            frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
            frame.push_back(static_cast<std::uint8_t>(crc >> 8));
            send(std::vector<std::uint8_t>(frame.begin() + 1, frame.end()));
            return;
        }
        case kClearMemory:
            if (clearEnabled)
                clearMemory();
            goIdle();
            return;
        case kConvertTemperature:
            // A forced conversion counts as a sample of the device.
            if (!(mem_[kStatus] & kMip)) {
                mem_[kConversion] = temperatureByte(profile_.at(host_));
                write24(kDeviceCounter, (deviceSamples() + 1) & 0xFFFFFF);
                ++changes_;
            }
            goIdle();
            return;
        default: goIdle(); return;
        }
    }

    const int arg = argBytes_++;
    if (arg == 0) {
        address_ = byte;
        return;
    }
    if (arg == 1) {
        address_ = static_cast<std::uint16_t>(address_ | (byte << 8));
        switch (command_) {
        case kWriteScratchpad:
            ta_ = address_;
            writeFrame_ = {kWriteScratchpad, static_cast<std::uint8_t>(ta_ & 0xFF),
                           static_cast<std::uint8_t>(ta_ >> 8)};
            writeOffset_ = ta_ & 0x1F;
            es_ = static_cast<std::uint8_t>(writeOffset_ | kPartialFlag); // nothing written yet
            return;
        case kReadMemory:
            stream_ = Stream::Memory;
            streamAddress_ = address_;
            firstPage_ = true;
            send({});
            return;
        case kReadMemoryCrc:
            stream_ = Stream::MemoryCrc;
            streamAddress_ = address_;
            firstPage_ = true;
            send({});
            return;
        default: return;
        }
    }
    if (command_ == kWriteScratchpad) {
        if (writeOffset_ <= 31) {
            scratch_[static_cast<std::size_t>(writeOffset_)] = byte;
            writeFrame_.push_back(byte);
            es_ = static_cast<std::uint8_t>(writeOffset_);
            if (++writeOffset_ == 32) {
                // The scratchpad's end: the inverted CRC-16 of command,
                // address and data follows.
                const auto crc = static_cast<std::uint16_t>(~Crc16(writeFrame_));
                send({static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8)});
            }
        }
        return;
    }
    if (command_ == kCopyScratchpad && arg == 2) {
        // Authorisation: TA and E/S exactly as the scratchpad holds them, and
        // a scratchpad written in whole bytes.
        if (address_ == ta_ && byte == es_ && !(es_ & kPartialFlag)) {
            copyScratchpad();
            es_ |= kAuthorisedFlag;
            stream_ = Stream::CopyDone;
            send(std::vector<std::uint8_t>(static_cast<std::size_t>(copyBusyBytes_), 0xFF));
        } else {
            goIdle();
        }
    }
}

bool Ds1921Device::refillTx(std::deque<std::uint8_t>& queue)
{
    switch (stream_) {
    case Stream::Memory:
    case Stream::MemoryCrc: {
        // Past the end of memory the stream goes on in pages of 00h. The
        // page end is counted in 32 bits: a start at FFE0h..FFFFh must give a
        // whole page, not an empty one that wraps to address 0.
        const std::uint32_t from = streamAddress_;
        const std::uint32_t pageEnd = (from | 0x1F) + 1;
        std::vector<std::uint8_t> data;
        for (std::uint32_t a = from; a < pageEnd; ++a)
            data.push_back(readByte(a));
        queue.insert(queue.end(), data.begin(), data.end());
        if (stream_ == Stream::MemoryCrc) {
            std::uint16_t crc = 0;
            if (firstPage_) { // the first page's CRC also covers command and address
                const std::array<std::uint8_t, 3> head{kReadMemoryCrc, static_cast<std::uint8_t>(address_ & 0xFF),
                                                       static_cast<std::uint8_t>(address_ >> 8)};
                crc = Crc16(head);
            }
            crc = static_cast<std::uint16_t>(~Crc16(data, crc));
            queue.push_back(static_cast<std::uint8_t>(crc & 0xFF));
            queue.push_back(static_cast<std::uint8_t>(crc >> 8));
        }
        firstPage_ = false;
        // Every page past the end reads the same: stay on the first of them.
        streamAddress_ = std::min<std::uint32_t>(pageEnd, kMemorySize);
        return true;
    }
    case Stream::CopyDone:
        queue.insert(queue.end(), 4, 0xAA); // alternating 0/1 until reset
        return true;
    case Stream::None: break;
    }
    return false;
}

void Ds1921Device::writeRegister(std::uint16_t a, std::uint8_t v, bool& clockTouched, bool& rateTouched)
{
    if (a == kStatus) {
        // MIP and the alarm flags can only be cleared; the rest is read-only.
        const std::uint8_t clearable = kMip | kTlf | kThf | kTaf;
        mem_[kStatus] &= static_cast<std::uint8_t>(~(clearable & ~v));
        return;
    }
    if (a > 0x213 || a == 0x20F || a == 0x210 || a == kConversion)
        return; // read-only or reserved
    // Bits without a function read 0 from the moment they are written.
    static constexpr std::array<std::uint8_t, 0x14> kWritable{
        0x7F, 0x7F, 0x7F, 0x07, 0x3F, 0x9F, 0xFF, // clock
        0xFF, 0xFF, 0xFF, 0x87,                   // clock alarm
        0xFF, 0xFF, 0xFF, 0xDF, 0x00, 0x00, 0x00, // thresholds, rate, control
        0xFF, 0xFF};                              // start delay
    mem_[a] = static_cast<std::uint8_t>(v & kWritable[a - kClock]);
    clockTouched = clockTouched || a < 0x207;
    rateTouched = rateTouched || a == kSampleRate;
}

void Ds1921Device::copyScratchpad()
{
    const std::uint16_t base = ta_ & static_cast<std::uint16_t>(~0x1F);
    const bool missionRunning = (mem_[kStatus] & kMip) != 0;
    bool clockTouched = false, rateTouched = false, protectedHit = false;
    for (int off = ta_ & 0x1F; off <= (es_ & 0x1F); ++off) {
        const unsigned a = base + static_cast<unsigned>(off);
        const std::uint8_t v = scratch_[static_cast<std::size_t>(off)];
        if (a < kClock) {
            mem_[a] = v;
        } else if (a <= kStatus) {
            // A write into 200h..213h during a mission ends the mission and
            // still writes the bytes.
            protectedHit = protectedHit || (a <= 0x213 && missionRunning);
            writeRegister(static_cast<std::uint16_t>(a), v, clockTouched, rateTouched);
        }
    }
    if (protectedHit)
        mem_[kStatus] &= static_cast<std::uint8_t>(~kMip);
    if (clockTouched)
        loadClockFromRegisters();
    // A mission starts on a non-zero rate with memory cleared, none running,
    // missions enabled (EM = 0) and the oscillator running (EOSC = 0).
    if (rateTouched && !missionRunning && mem_[kSampleRate] != 0 && (mem_[kStatus] & kMemClr) && !(mem_[kStatus] & kMip)
        && !(mem_[kControl] & (kEm | kEosc))) {
        mem_[kStatus] = static_cast<std::uint8_t>((mem_[kStatus] | kMip) & ~kMemClr);
    }
    ++changes_;
}

void Ds1921Device::clearMemory()
{
    if (mem_[kStatus] & kMip)
        return;
    mem_[kSampleRate] = 0;
    mem_[kStartDelay] = 0;
    mem_[kStartDelay + 1] = 0;
    std::fill_n(&mem_[kMissionStamp], 5, 0);
    write24(kMissionCounter, 0);
    std::fill(mem_.begin() + kLowAlarms, mem_.begin() + 0x280, 0);
    std::fill(mem_.begin() + kHistogram, mem_.begin() + 0x880, 0);
    // The alarm flags are not memory: they are cleared by writing the status.
    mem_[kStatus] |= kMemClr;
    ++changes_;
}

} // namespace ondrel
