#pragma once
// A DS1921 at byte level on the simulated bus: scratchpad with its
// authorisation, Read Memory (with and without CRC), Clear Memory, the
// real-time clock in BCD, and missions (start delay, sampling, counters,
// roll-over, alarm flags and stamps, histogram). The address space
// 0x0000..0x1FFF is kept as Read Memory returns it.

#include "logger/sim/SimulatedBus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ondrel {

enum class Ds1921Model { G, H, Z, L50, L51, L52, L53 };

struct Ds1921ModelInfo {
    Ds1921Model model;
    std::string_view name;   // "G", "H", "Z", "L50" … "L53"
    std::uint16_t rangeCode; // 12 bits of ROM bytes 5 and 6
    double resolution;       // °C per step of a temperature byte
    double zero;             // °C of byte 0
};

const Ds1921ModelInfo& ModelInfo(Ds1921Model model);
std::optional<Ds1921Model> ModelFromName(std::string_view name);
// The model a DS1921 ROM announces in its range code; nullopt for another
// family or an unknown code.
std::optional<Ds1921Model> ModelFromRom(const RomCode& rom);
// A DS1921 ROM: family 0x21, the low 36 bits of serial, the model's range
// code, CRC-8.
RomCode MakeDs1921Rom(Ds1921Model model, std::uint64_t serial);

// Temperature seen by a simulated logger: base + amplitude · sin(2π t / period),
// t in minutes since 1970-01-01 00:00 UTC.
struct TemperatureProfile {
    double base = 21.5;
    double amplitude = 3.0;
    double periodMinutes = 1440.0;
    double at(std::int64_t unixSeconds) const;
};

class Ds1921Device : public SimulatedDevice {
public:
    static constexpr std::size_t kMemorySize = 0x2000;
    using Memory = std::array<std::uint8_t, kMemorySize>;

    // Register addresses.
    static constexpr std::uint16_t kClock = 0x200;
    static constexpr std::uint16_t kClockAlarm = 0x207; // seconds, minutes, hours, day; bit 7 masks
    static constexpr std::uint16_t kLowThreshold = 0x20B;
    static constexpr std::uint16_t kHighThreshold = 0x20C;
    static constexpr std::uint16_t kSampleRate = 0x20D;
    static constexpr std::uint16_t kControl = 0x20E;
    static constexpr std::uint16_t kConversion = 0x211;
    static constexpr std::uint16_t kStartDelay = 0x212;
    static constexpr std::uint16_t kStatus = 0x214;
    static constexpr std::uint16_t kMissionStamp = 0x215;
    static constexpr std::uint16_t kMissionCounter = 0x21A;
    static constexpr std::uint16_t kDeviceCounter = 0x21D;
    static constexpr std::uint16_t kLowAlarms = 0x220;
    static constexpr std::uint16_t kHighAlarms = 0x250;
    static constexpr std::uint16_t kHistogram = 0x800;
    static constexpr std::uint16_t kLog = 0x1000;
    static constexpr int kLogSize = 2048;
    static constexpr int kAlarmEntries = 12;

    // Control bits.
    static constexpr std::uint8_t kEosc = 0x80, kEmclr = 0x40, kEm = 0x10, kRollOver = 0x08;
    static constexpr std::uint8_t kTls = 0x04, kThs = 0x02, kTas = 0x01;
    // Status bits.
    static constexpr std::uint8_t kTcb = 0x80, kMemClr = 0x40, kMip = 0x20, kTlf = 0x04, kThf = 0x02, kTaf = 0x01;

    // memory: the address space valid at Unix time validAt (the clock
    // registers then hold the logger's time at that moment).
    Ds1921Device(const RomCode& rom, const Memory& memory, std::int64_t validAt, TemperatureProfile profile = {});

    // The clock runs on to unixSeconds (unless the oscillator is stopped) and
    // every sample that falls due on the way is taken. Time never runs back.
    void advanceTo(std::int64_t unixSeconds) override;

    Ds1921Model model() const { return model_; }
    const Memory& memory() const { return mem_; }
    std::int64_t validAt() const { return host_; }
    const TemperatureProfile& profile() const { return profile_; }
    // Bumped by every change the master makes (copy, clear).
    std::uint64_t changeCount() const { return changes_; }

    // The code the device logs for a temperature: saturates at the ends of
    // the model's range (FAh = +85 °C on the 0.5 °C models).
    std::uint8_t temperatureByte(double celsius) const;
    // A byte of the address space as a read returns it: reserved bytes
    // and addresses past the end read 00h.
    std::uint8_t readByte(std::uint32_t address) const;
    // Fault model: the copy of an authorised Copy Scratchpad keeps the device
    // busy for this many byte times, reading as 1s, before the alternating
    // pattern that shows it done (0: done at once).
    void setCopyBusyBytes(int bytes) { copyBusyBytes_ = bytes; }

    std::uint32_t missionSamples() const { return read24(kMissionCounter); }
    std::uint32_t deviceSamples() const { return read24(kDeviceCounter); }

protected:
    void onReset(bool partialByte) override;
    void onSelected() override;
    void onFunctionByte(std::uint8_t byte) override;
    bool alarmCondition() const override;
    bool refillTx(std::deque<std::uint8_t>& queue) override;

private:
    enum class Stream { None, Memory, MemoryCrc, CopyDone };

    void copyScratchpad();
    void clearMemory();
    void writeRegister(std::uint16_t address, std::uint8_t value, bool& clockTouched, bool& rateTouched);
    void loadClockFromRegisters();
    void storeClockRegisters();
    void minuteTick(std::int64_t rtc, std::int64_t host);
    void takeSample(std::int64_t rtc, std::int64_t host);
    void recordAlarm(std::uint16_t table, std::uint32_t counter);
    void checkClockAlarm(std::int64_t from, std::int64_t to);
    std::uint8_t hourByte(int hour) const;
    void startWriteCrc(std::uint8_t byte);
    std::uint32_t read24(std::uint16_t address) const;
    void write24(std::uint16_t address, std::uint32_t value);

    Ds1921Model model_ = Ds1921Model::G;
    Memory mem_{};
    TemperatureProfile profile_;
    std::int64_t host_ = 0; // Unix time mem_ is valid at
    std::int64_t rtc_ = 0;  // logger clock, seconds since 1899-12-30 00:00
    int dowOffset_ = 0;     // day-of-week register against the calendar
    bool hour12_ = false;
    std::uint64_t changes_ = 0;

    // Function phase.
    std::uint8_t command_ = 0;
    int argBytes_ = 0;
    std::uint16_t address_ = 0;
    std::array<std::uint8_t, 32> scratch_{};
    std::uint16_t ta_ = 0;
    std::uint8_t es_ = 0; // ending offset b4..b0, PF b5, AA b7
    int writeOffset_ = 0;
    std::vector<std::uint8_t> writeFrame_;
    int copyBusyBytes_ = 0; // command, address, data: the CRC at offset 1Fh
    Stream stream_ = Stream::None;
    std::uint32_t streamAddress_ = 0;
    bool firstPage_ = false; // the next page is the stream's first
};

} // namespace ondrel
