#pragma once
// The DS1921 as the host sees it, in one place: the memory map the program
// uses, the register page, the command bytes, and the decoders and encoders
// of the clock, the counters and the date records. The worker, the session
// monitor and the download decoder read and write the logger only through
// these names. (The simulated logger keeps its own table on purpose: it
// plays the hardware and must not share the host's mistakes.)

#include "shell/DateTime.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ondrel {

namespace ds1921 {

inline constexpr std::uint8_t kFamilyCode = 0x21;
// ID chips of the adapters, and other loggers that may sit in the reader.
inline constexpr std::uint8_t kSerialAdapterIdFamily = 0x09;
inline constexpr std::uint8_t kUsbAdapterIdFamily = 0x01;
inline constexpr std::uint8_t kOtherLoggerFamilyA = 0x41;
inline constexpr std::uint8_t kOtherLoggerFamilyB = 0x53;

// ---- memory map (32-byte pages, page n at 32·n) --------------------------------
inline constexpr int kPageSize = 32;
inline constexpr std::uint16_t kNameAddress = 0x000;        // page 0: MeasID
inline constexpr std::uint16_t kMemo1Address = 0x020;       // pages 1-2
inline constexpr std::uint16_t kMemo2Address = 0x060;       // pages 3-4
inline constexpr std::uint16_t kPassWordAddress = 0x0A0;    // page 5: "PassWord:" + 4 bytes
inline constexpr std::uint16_t kProgramDateAddress = 0x0C0; // page 6: date record
inline constexpr std::uint16_t kFirstDateAddress = 0x0E0;   // page 7: date record
inline constexpr std::uint16_t kLastMaxMinAddress = 0x100;  // page 8: lifetime max, min bytes
inline constexpr std::uint16_t kRegisterAddress = 0x200;    // page 16
inline constexpr int kNamePage = 0;
inline constexpr int kMemo1Page = 2; // the page whose read shows the whole memo 1
inline constexpr int kMemo2Page = 4;
inline constexpr int kPassWordPage = 5;
inline constexpr int kProgramDatePage = 6;
inline constexpr int kFirstDatePage = 7;
inline constexpr int kLastMaxMinPage = 8;
inline constexpr int kRegisterPage = 16;
inline constexpr int kFirstLogPage = 128; // 0x1000: the temperature log
inline constexpr int kLastLogPage = 191;  // 0x17FF
inline constexpr int kLogBytes = (kLastLogPage - kFirstLogPage + 1) * kPageSize;

// The password record: the mark and the password after it.
inline constexpr char kPassWordMark[] = "PassWord:";
inline constexpr std::size_t kPassWordMarkLength = 9;
inline constexpr std::size_t kPassWordLength = 4;
inline constexpr std::size_t kPassWordRecordLength = 16; // as written (mark, password, zeros)

// Within the last-max/min page.
inline constexpr std::size_t kLastMaxOffset = 0;
inline constexpr std::size_t kLastMinOffset = 4;
inline constexpr std::size_t kLastMaxMinLength = 8;

// The 13-byte date record: clock fields of the date (6), of the time-zone
// bias (6), and its sign (1 the bias is subtracted, 2 added).
inline constexpr std::size_t kDateRecordLength = 13;
using DateRecord = std::array<std::uint8_t, kDateRecordLength>;

// ---- register page (offsets from kRegisterAddress) ------------------------------
inline constexpr std::uint8_t kRegSeconds = 0x00; // 0x00-0x06: clock, BCD
inline constexpr std::uint8_t kRegMinutes = 0x01;
inline constexpr std::uint8_t kRegHours = 0x02;
inline constexpr std::uint8_t kRegDayOfWeek = 0x03;
inline constexpr std::uint8_t kRegDate = 0x04;
inline constexpr std::uint8_t kRegMonth = 0x05; // bit 7: century
inline constexpr std::uint8_t kRegYear = 0x06;
inline constexpr std::uint8_t kRegDayAlarm = 0x0A; // 0x07-0x0A: clock alarm
inline constexpr std::uint8_t kRegLowThreshold = 0x0B;
inline constexpr std::uint8_t kRegHighThreshold = 0x0C;
inline constexpr std::uint8_t kRegSampleRate = 0x0D;
inline constexpr std::uint8_t kRegControl = 0x0E;
inline constexpr std::uint8_t kRegStartDelay = 0x12; // 16 bits, minutes
inline constexpr std::uint8_t kRegStatus = 0x14;
inline constexpr std::uint8_t kRegMissionTime = 0x15;    // minutes, hours, date, month, year
inline constexpr std::uint8_t kRegMissionCounter = 0x1A; // 24 bits
inline constexpr std::uint8_t kRegDeviceCounter = 0x1D;  // 24 bits
inline constexpr std::size_t kClockLength = 7;           // seconds … year

// Control register bits.
inline constexpr std::uint8_t kControlClockHalt = 0x80;   // oscillator stopped
inline constexpr std::uint8_t kControlMemoryClear = 0x40; // enables Clear Memory
inline constexpr std::uint8_t kControlRollOver = 0x08;
inline constexpr std::uint8_t kControlLowAlarm = 0x04;
inline constexpr std::uint8_t kControlHighAlarm = 0x02;
// Status register bits.
inline constexpr std::uint8_t kStatusMemoryCleared = 0x40;
inline constexpr std::uint8_t kStatusMissionRunning = 0x20;
// Hours register: 12-hour mode and its PM / tens bits.
inline constexpr std::uint8_t kHours12 = 0x40;
inline constexpr std::uint8_t kHoursPm = 0x20;
inline constexpr std::uint8_t kHoursTen12 = 0x10;
inline constexpr std::uint8_t kCenturyBit = 0x80;

// ---- command bytes -----------------------------------------------------------
inline constexpr std::uint8_t kWriteScratchpad = 0x0F;
inline constexpr std::uint8_t kReadScratchpad = 0xAA;
inline constexpr std::uint8_t kCopyScratchpad = 0x55;
inline constexpr std::uint8_t kClearMemory = 0x3C;
// The bytes a finished copy reads back (alternating ones and zeros).
inline constexpr std::uint8_t kCopyDoneA = 0xAA;
inline constexpr std::uint8_t kCopyDoneB = 0x55;
inline constexpr std::size_t kScratchpadLength = 32;

// Register bytes that read back what was written: not the running clock,
// the reserved bytes, the read-only status, stamp and counters.
inline constexpr bool StableRegister(int offset)
{
    return (offset > kRegYear && offset <= kRegControl) || (offset >= kRegStartDelay && offset < kRegStatus);
}

inline constexpr std::uint8_t AddressLow(std::uint16_t address)
{
    return static_cast<std::uint8_t>(address & 0xFF);
}
inline constexpr std::uint8_t AddressHigh(std::uint16_t address)
{
    return static_cast<std::uint8_t>(address >> 8);
}
// The ending-offset byte of a scratchpad write of n bytes at address.
inline constexpr std::uint8_t EndingOffset(std::uint16_t address, int n)
{
    return static_cast<std::uint8_t>((address + n - 1) & (kScratchpadLength - 1));
}
inline constexpr bool CopyDone(std::uint8_t b)
{
    return b == kCopyDoneA || b == kCopyDoneB;
}

} // namespace ds1921

// The buffer of a download (command 5): the register page (the last
// information page read) and memo 2's end in its first 64 bytes, then the log.
inline constexpr std::size_t kDownloadLogOffset = 2 * ds1921::kPageSize;
inline constexpr std::size_t kDownloadBufferSize = kDownloadLogOffset + ds1921::kLogBytes; // 2112

// A 24-bit counter, least significant byte first.
std::int32_t ReadCounter24(const std::uint8_t* p);
std::uint8_t ToBcd(int value);
int FromBcd(std::uint8_t b);

// Decodes a clock field set of the logger or of a date record: an all-zero
// set gives 0, the year is BCD + 2000 below 70 else + 1900, the month its
// low seven bits, hours in 12- or 24-hour mode; an impossible date gives 0.
TDateTime DecodeLoggerClock(std::uint8_t sec, std::uint8_t min, std::uint8_t hour, std::uint8_t date,
                            std::uint8_t month, std::uint8_t year);
// The clock registers (seconds … year) that set the logger's clock to t.
std::array<std::uint8_t, ds1921::kClockLength> EncodeLoggerClock(TDateTime t);

// The 13-byte date record of `now` with the time-zone bias in days.
ds1921::DateRecord MakeDateRecord(TDateTime now, double biasDays);
// The date of a date record and its time-zone offset (days, signed); false
// when the record was never written.
bool DecodeDateRecord(const std::uint8_t* record, TDateTime& date, double& offset);

// The start delay in minutes for a mission starting at startTime.
std::uint16_t StartDelayMinutes(TDateTime startTime, TDateTime now);
// The control register of a mission's settings.
std::uint8_t ControlByte(bool rollOver, bool tempLowSet, bool tempHighSet);

// The register page as the program reads it.
struct Ds1921Registers {
    TDateTime realTime = 0;    // the logger's clock
    TDateTime missionTime = 0; // mission start (minute), 0 when none
    bool running = false;
    bool clockHalted = false;
    bool memoryCleared = false;
    std::int32_t missionCount = 0;
    std::int32_t deviceCount = 0;
    std::uint16_t startDelay = 0;
    std::uint8_t lowThreshold = 0;
    std::uint8_t highThreshold = 0;
    std::uint8_t sampleRate = 0;
    bool rollOver = false;
    bool lowAlarm = false;
    bool highAlarm = false;
};
Ds1921Registers DecodeRegisterPage(const std::uint8_t* page);

} // namespace ondrel
