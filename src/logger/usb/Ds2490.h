#pragma once
// The DS2490 USB 1-Wire bridge's protocol, pure: the vendor control requests
// that command it and the status packet its interrupt endpoint sends. Nothing
// here touches a device; the bus (Ds2490Bus) and the emulated adapter of the
// tests both speak through these names.

#include "logger/OneWireBus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ondrel::ds2490 {

inline constexpr std::uint16_t kVendorId = 0x04FA;
inline constexpr std::uint16_t kProductId = 0x2490;
inline constexpr int kInterface = 0;
inline constexpr int kAltSetting = 3;              // 64-byte bulk pipes, 1 ms interrupt polling
inline constexpr std::uint8_t kEpStatus = 0x81;    // EP1 interrupt in
inline constexpr std::uint8_t kEpDataOut = 0x02;   // EP2 bulk out
inline constexpr std::uint8_t kEpDataIn = 0x83;    // EP3 bulk in
inline constexpr std::size_t kFifoSize = 128;      // EP2 and EP3 FIFOs
inline constexpr std::uint8_t kRequestType = 0x40; // vendor, host to device

// bRequest of the vendor requests.
enum Request : std::uint8_t { kControlCmd = 0x00, kCommCmd = 0x01, kModeCmd = 0x02, kTestCmd = 0x03 };

// CONTROL commands (wValue; wIndex 0).
inline constexpr std::uint16_t kCtlResetDevice = 0x0000;
inline constexpr std::uint16_t kCtlStartExe = 0x0001;
inline constexpr std::uint16_t kCtlResumeExe = 0x0002;
inline constexpr std::uint16_t kCtlHaltExeIdle = 0x0003;
inline constexpr std::uint16_t kCtlHaltExeDone = 0x0004;
inline constexpr std::uint16_t kCtlFlushCommCmds = 0x0007;
inline constexpr std::uint16_t kCtlFlushRcvBuffer = 0x0008;
inline constexpr std::uint16_t kCtlFlushXmtBuffer = 0x0009;

// MODE commands (wValue; the setting in wIndex).
inline constexpr std::uint16_t kModPulseEnable = 0x0000; // wIndex: kPulseSpue | kPulsePrge
inline constexpr std::uint16_t kModSpeedChangeEnable = 0x0001;
inline constexpr std::uint16_t kMod1WireSpeed = 0x0002;
inline constexpr std::uint16_t kModStrongPullUpDuration = 0x0003; // × 16 ms, 0 infinite
inline constexpr std::uint16_t kModPulldownSlewRate = 0x0004;
inline constexpr std::uint16_t kModProgPulseDuration = 0x0005;
inline constexpr std::uint16_t kModWrite1LowTime = 0x0006;
inline constexpr std::uint16_t kModDsow0Trec = 0x0007;
inline constexpr std::uint16_t kPulseSpue = 0x0002; // strong pull-up to 5 V enabled
inline constexpr std::uint16_t kPulsePrge = 0x0001; // 12 V programming pulse enabled

// 1-Wire speed codes (MODE 1-WIRE SPEED, 1-WIRE RESET parameter).
enum class Speed : std::uint8_t { Regular = 0, Flexible = 1, Overdrive = 2 };

// COMM command codes (low bits of wValue) and their embedded flags.
inline constexpr std::uint16_t kCommSetDuration = 0x0012;
inline constexpr std::uint16_t kCommBitIo = 0x0020;
inline constexpr std::uint16_t kCommPulse = 0x0030;
inline constexpr std::uint16_t kComm1WireReset = 0x0042;
inline constexpr std::uint16_t kCommByteIo = 0x0052;
inline constexpr std::uint16_t kCommMatchAccess = 0x0064;
inline constexpr std::uint16_t kCommBlockIo = 0x0074;
inline constexpr std::uint16_t kCommSearchAccess = 0x00F4;
inline constexpr std::uint16_t kCommCodeMask = 0x00F6; // the command without IM and the D/SE/SM bit

inline constexpr std::uint16_t kFlagIm = 0x0001;  // execute immediately
inline constexpr std::uint16_t kFlagD = 0x0008;   // bit I/O: the bit written
inline constexpr std::uint16_t kFlagSe = 0x0008;  // reset: apply the speed parameter
inline constexpr std::uint16_t kFlagSm = 0x0008;  // search: search (1) or access the first (0)
inline constexpr std::uint16_t kFlagRst = 0x0100; // 1-Wire reset before the command
inline constexpr std::uint16_t kFlagIcp = 0x0200; // part of a macro: no result feedback
inline constexpr std::uint16_t kFlagNtf = 0x0400; // result feedback also without an error
inline constexpr std::uint16_t kFlagF = 0x0800;   // clear the buffers after an error
inline constexpr std::uint16_t kFlagSpu = 0x1000; // strong pull-up after the command
inline constexpr std::uint16_t kFlagCib = 0x4000; // bit I/O: pull-up only when a 0 was read
inline constexpr std::uint16_t kFlagRts = 0x4000; // search: return the discrepancy information

// One vendor request without a data stage.
struct Command {
    Request request = kControlCmd;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    bool operator==(const Command&) const = default;
};

// --- encoders ---
Command ControlCommand(std::uint16_t code);
Command ModeCommand(std::uint16_t code, std::uint16_t setting);
Command SetSpeed(Speed speed);
// Reset at `speed` (SE set: the speed holds for the slots that follow).
Command Reset(Speed speed);
Command BitIo(bool bit, bool strongPullUp = false);
Command ByteIo(std::uint8_t byte, bool strongPullUp = false);
// The bytes go to EP2 first and come back on EP3; up to the FIFO size.
Command BlockIo(std::uint16_t length, bool resetFirst = false, bool strongPullUp = false);
// A strong pull-up (after MODE pulse enable and duration).
Command Pulse();
// Strong pull-up duration code for a time: 16 ms units, rounded up, 1..254
// (0 would hold it forever, 255 is reserved).
std::uint8_t PullUpDurationCode(std::uint32_t microseconds);
// Search ROM (0xF0) or Conditional Search (0xEC) for up to `devices` ROMs;
// EP2 holds the 8-byte ROM to start from. EP3 answers 8 bytes per ROM found
// and, when more devices remain, the 8-byte start of the next search.
Command SearchAccess(std::uint8_t devices, std::uint8_t searchCommand = 0xF0, bool resetFirst = true);

Speed SpeedOf(BusSpeed speed, bool flexible);

// The EP3 answer of SEARCH ACCESS: the ROMs found (family code first, as
// sent; their CRC-8 is the caller's to check) and, when more devices
// remain, the ROM to start the next search from.
struct SearchAnswer {
    std::vector<std::array<std::uint8_t, 8>> roms;
    std::optional<std::array<std::uint8_t, 8>> nextStart;
};
// Whole 8-byte groups only; more groups than `devices` + 1 are ignored.
SearchAnswer DecodeSearchAnswer(std::span<const std::uint8_t> ep3, std::uint8_t devices);

// --- the status packet (EP1) ---
inline constexpr std::size_t kStatusSize = 16;
inline constexpr std::size_t kMaxResults = 16;

// Device status flags (byte 8).
inline constexpr std::uint8_t kStatusSpua = 0x01; // strong pull-up active
inline constexpr std::uint8_t kStatusPmod = 0x08; // externally powered
inline constexpr std::uint8_t kStatusHalt = 0x10;
inline constexpr std::uint8_t kStatusIdle = 0x20;
inline constexpr std::uint8_t kStatusEp0f = 0x80; // EP0 FIFO overflowed: only a device reset helps

// Result codes after the 16 bytes: 0xA5 reports a device newly detected on
// the bus; any other value is a set of error bits.
inline constexpr std::uint8_t kResultDetect = 0xA5;
inline constexpr std::uint8_t kResultNrs = 0x01; // no presence pulse
inline constexpr std::uint8_t kResultSh = 0x02;  // 1-Wire short
inline constexpr std::uint8_t kResultApp = 0x04; // alarming presence pulse
inline constexpr std::uint8_t kResultVpp = 0x08; // 12 V expected, not seen
inline constexpr std::uint8_t kResultCmp = 0x10; // compare error
inline constexpr std::uint8_t kResultCrc = 0x20; // CRC error
inline constexpr std::uint8_t kResultRdp = 0x40; // redirected page
inline constexpr std::uint8_t kResultEos = 0x80; // search ended before the devices asked for

struct Status {
    std::uint8_t enableFlags = 0;
    std::uint8_t speed = 0;
    std::uint8_t pullUpDuration = 0;
    std::uint8_t progPulseDuration = 0;
    std::uint8_t slewRate = 0;
    std::uint8_t write1LowTime = 0;
    std::uint8_t dsow0Recovery = 0;
    std::uint8_t deviceStatus = 0;
    std::uint16_t commCommand = 0; // the command being processed (0 when idle)
    std::uint8_t commBufferBytes = 0;
    std::uint8_t dataOutBytes = 0; // EP2 FIFO
    std::uint8_t dataInBytes = 0;  // EP3 FIFO
    std::vector<std::uint8_t> results;

    bool idle() const { return (deviceStatus & kStatusIdle) != 0 && commBufferBytes == 0; }
    bool halted() const { return (deviceStatus & kStatusHalt) != 0; }
    bool pullUpActive() const { return (deviceStatus & kStatusSpua) != 0; }
    // The error bits of every result code in the packet (0xA5 excluded).
    std::uint8_t errorBits() const;
};

// A packet shorter than 16 bytes is no status; result bytes beyond 16 are
// ignored.
std::optional<Status> DecodeStatus(std::span<const std::uint8_t> packet);
std::vector<std::uint8_t> EncodeStatus(const Status& status);

// What the result codes of a reset say about the bus.
BusReset ResetOutcome(std::uint8_t errorBits);

} // namespace ondrel::ds2490
