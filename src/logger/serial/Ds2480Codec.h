#pragma once
// The DS2480B serial 1-Wire line driver's protocol as pure functions: the
// bytes a host sends for each 1-Wire action and the reading of the bytes the
// adapter answers. No I/O here; Ds2480Bus does the talking.
//
// The adapter has two modes. In command mode every byte is a command: a
// communication command (reset, single bit, search accelerator on/off,
// pulse) or a configuration command (write or read one parameter). In data
// mode every byte is a byte to touch on the 1-Wire bus, answered by the byte
// read back, except E3h: E3h switches to command mode, so a data byte E3h is
// sent twice (and answered once). E1h in command mode switches to data mode.
//
// Datasheet points this file relies on (see the notes of the serial backend):
//   - after power-on or a break the adapter is in command mode at 9600 baud,
//     8N1, and takes the first byte (a reset command, C1h) to calibrate its
//     time base; that byte makes no 1-Wire activity and gets no answer;
//   - communication command: bit 7 = 1, bits 6-5 function (00 single bit,
//     01 search accelerator, 10 reset, 11 pulse), bit 4 bit value / search
//     on / 12 V pulse, bits 3-2 speed (00 standard, 01 flexible, 10
//     overdrive; 11 for the pulse command), bit 1 strong pull-up after a
//     single bit (arm after every byte for the pulse command), bit 0 = 1;
//   - reset answer: bits 7-6 = 11, bit 5 = programming voltage present,
//     bits 4-2 = chip id 011, bits 1-0: 00 short, 01 presence, 10 alarming
//     presence, 11 no presence (CDh is a plain presence);
//   - single bit answer: bits 7-2 echo the command, bits 1-0 both the level
//     read;
//   - configuration: write 0ppp vvv1, answered 0ppp vvv0; read 0000 ppp1,
//     answered 0000 vvv0;
//   - search accelerator: 16 data bytes out, bit 2n+1 of the stream the
//     branch to take at ROM bit n where devices disagree; 16 back, bit 2n the
//     discrepancy flag and bit 2n+1 the branch taken; r'63 = d63 = 1 is a
//     failed pass (nobody answered); the on/off commands get no answer;
//   - pulse (strong pull-up to 5 V) answer at its end: bits 7-5 = 111;
//     F1h ends a pulse of infinite duration and gets no answer of its own.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ondrel::ds2480 {

inline constexpr std::uint8_t kDataMode = 0xE1;
inline constexpr std::uint8_t kCommandMode = 0xE3;
inline constexpr std::uint8_t kStopPulse = 0xF1;
// The reset command at standard speed: the calibration ("timing") byte.
inline constexpr std::uint8_t kTimingByte = 0xC1;
inline constexpr int kCalibrationBaud = 9600;

// Speed bits of a communication command.
enum class Speed : std::uint8_t { Standard = 0x00, Flexible = 0x04, Overdrive = 0x08 };

// Configuration parameter codes (bits 6-4 of a configuration command).
enum class Param : std::uint8_t {
    SlewRate = 1,     // PDSRC: pull-down slew rate (flexible speed)
    ProgPulse = 2,    // PPD: 12 V programming pulse duration
    StrongPullUp = 3, // SPUD: strong pull-up duration
    Write1Low = 4,    // W1LT: write-1 low time (flexible speed)
    SampleOffset = 5, // DSO/W0RT: data sample offset and write-0 recovery (flexible)
    Load = 6,         // LOAD: load sensor threshold
    BaudRate = 7,     // RBR: RS-232 baud rate
};

// Value codes (three bits) of the parameters we set.
inline constexpr std::uint8_t kSlew1p37VPerUs = 3;  // 15, 2.2, 1.65, 1.37, 1.1, 0.83, 0.7, 0.55 V/µs
inline constexpr std::uint8_t kWrite1Low10us = 2;   // 8 .. 15 µs
inline constexpr std::uint8_t kSampleOffset8us = 5; // 3 .. 10 µs
inline constexpr std::uint8_t kPullUpInfinite = 7;  // value 6 must not be used

// ---- command mode ------------------------------------------------------------

std::uint8_t ResetCommand(Speed speed);
// bit: the level written (true = write 1, which is also a read slot);
// strongPullUp: the strong pull-up follows the slot (its own pulse answer follows).
std::uint8_t BitCommand(bool bit, Speed speed, bool strongPullUp = false);
std::uint8_t SearchAcceleratorCommand(bool on, Speed speed);
// The pulse command for a strong pull-up to 5 V (never the 12 V pulse).
std::uint8_t PulseCommand(bool armAfterEveryByte = false);
std::uint8_t ConfigWrite(Param param, std::uint8_t value);
std::uint8_t ConfigRead(Param param);

enum class ResetAnswer { Short, Presence, AlarmingPresence, NoPresence, Garbled };
ResetAnswer DecodeReset(std::uint8_t answer);
// Whether the adapter said its programming voltage is present (bit 5).
bool ProgrammingVoltage(std::uint8_t resetAnswer);

// The level a single bit command read: 0 or 1, or -1 when the answer does
// not belong to that command.
int DecodeBit(std::uint8_t command, std::uint8_t answer);
bool ConfigWriteAnswerOk(std::uint8_t command, std::uint8_t answer);
// The value code a parameter read answered, nullopt when garbled.
std::optional<std::uint8_t> DecodeConfigRead(std::uint8_t answer);
bool PulseAnswerOk(std::uint8_t answer);

// ---- baud rates --------------------------------------------------------------

// RBR value code of a baud rate (9600, 19200, 57600, 115200); nullopt otherwise.
std::optional<std::uint8_t> BaudCode(int baud);
int BaudOfCode(std::uint8_t code);

// ---- strong pull-up ----------------------------------------------------------

// The SPUD value code whose duration is the shortest one covering the
// request (16.4, 65.5, 131, 262, 524, 1048 ms); kPullUpInfinite above 1048 ms
// (the host then ends the pulse with F1h).
std::uint8_t PullUpCode(std::chrono::microseconds duration);
// Nominal duration of a value code (0 for infinite).
std::chrono::microseconds PullUpDuration(std::uint8_t code);

// ---- data mode ---------------------------------------------------------------

// Appends data bytes as they go over the serial line in data mode (every
// E3h doubled). The adapter answers one byte for each data byte.
void AppendData(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data);

// Tracks the adapter's mode while a host builds what it sends.
class ModeTracker {
public:
    enum class Mode { Command, Data };
    Mode mode() const { return mode_; }
    // Appends the escape when the adapter is not in that mode yet.
    void toCommand(std::vector<std::uint8_t>& out);
    void toData(std::vector<std::uint8_t>& out);
    // After a break or a calibration: command mode.
    void resetToCommand() { mode_ = Mode::Command; }

private:
    Mode mode_ = Mode::Command;
};

// ---- search accelerator ------------------------------------------------------

using RomBits = std::array<std::uint8_t, 8>; // bit n of the ROM: byte n/8, bit n%8

// The 16 bytes of one accelerated Search ROM pass: bit 2n+1 = directions' bit n.
std::array<std::uint8_t, 16> EncodeSearch(const RomBits& directions);

struct SearchPassBits {
    RomBits rom{};           // the branch taken at every bit
    RomBits discrepancies{}; // devices disagreed (or nobody answered) at that bit
    bool failed = false;     // r'63 = d63 = 1: nobody took part to the end
};
SearchPassBits DecodeSearch(std::span<const std::uint8_t, 16> answer);

// ---- calibration -------------------------------------------------------------

struct CalibrationOptions {
    bool flexible = true; // configure and use flexible speed
    std::uint8_t slewRate = kSlew1p37VPerUs;
    std::uint8_t write1Low = kWrite1Low10us;
    std::uint8_t sampleOffset = kSampleOffset8us;
};

// What follows the timing byte: the flexible-speed parameters (when used),
// a read of the baud rate and one write-1 slot, each answered by one byte.
std::vector<std::uint8_t> CalibrationCheck(const CalibrationOptions& options);
// Whether the answers to CalibrationCheck show a DS2480B at 9600 baud.
bool CalibrationAnswersOk(const CalibrationOptions& options, std::span<const std::uint8_t> sent,
                          std::span<const std::uint8_t> answers);

} // namespace ondrel::ds2480
