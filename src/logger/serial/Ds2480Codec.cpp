#include "logger/serial/Ds2480Codec.h"

namespace ondrel::ds2480 {

namespace {

constexpr std::uint8_t kCommunication = 0x81;
constexpr std::uint8_t kFunctionBit = 0x00;
constexpr std::uint8_t kFunctionSearch = 0x20;
constexpr std::uint8_t kFunctionReset = 0x40;
constexpr std::uint8_t kFunctionPulse = 0x60;
constexpr std::uint8_t kBitOne = 0x10;
constexpr std::uint8_t kSearchOn = 0x10;
constexpr std::uint8_t kPulseSpeedBits = 0x0C;
constexpr std::uint8_t kStrongPullUpBit = 0x02;

constexpr std::uint8_t SpeedBits(Speed s)
{
    return static_cast<std::uint8_t>(s);
}

// SPUD durations in microseconds, value codes 0..5.
constexpr std::int64_t kPullUpMicros[] = {16'400, 65'500, 131'000, 262'000, 524'000, 1'048'000};

constexpr int kBauds[] = {9600, 19200, 57600, 115200};

} // namespace

std::uint8_t ResetCommand(Speed speed)
{
    return static_cast<std::uint8_t>(kCommunication | kFunctionReset | SpeedBits(speed));
}

std::uint8_t BitCommand(bool bit, Speed speed, bool strongPullUp)
{
    return static_cast<std::uint8_t>(kCommunication | kFunctionBit | (bit ? kBitOne : 0) | SpeedBits(speed)
                                     | (strongPullUp ? kStrongPullUpBit : 0));
}

std::uint8_t SearchAcceleratorCommand(bool on, Speed speed)
{
    return static_cast<std::uint8_t>(kCommunication | kFunctionSearch | (on ? kSearchOn : 0) | SpeedBits(speed));
}

std::uint8_t PulseCommand(bool armAfterEveryByte)
{
    return static_cast<std::uint8_t>(kCommunication | kFunctionPulse | kPulseSpeedBits
                                     | (armAfterEveryByte ? kStrongPullUpBit : 0));
}

std::uint8_t ConfigWrite(Param param, std::uint8_t value)
{
    return static_cast<std::uint8_t>((static_cast<std::uint8_t>(param) & 7) << 4 | (value & 7) << 1 | 1);
}

std::uint8_t ConfigRead(Param param)
{
    return static_cast<std::uint8_t>((static_cast<std::uint8_t>(param) & 7) << 1 | 1);
}

ResetAnswer DecodeReset(std::uint8_t answer)
{
    // Bits 7-6 set and the DS2480B's chip id 3 in bits 4-2; bit 5 (the
    // programming voltage) may be either.
    if ((answer & 0xDC) != 0xCC)
        return ResetAnswer::Garbled;
    switch (answer & 0x03) {
    case 0: return ResetAnswer::Short;
    case 1: return ResetAnswer::Presence;
    case 2: return ResetAnswer::AlarmingPresence;
    default: break;
    }
    return ResetAnswer::NoPresence;
}

bool ProgrammingVoltage(std::uint8_t resetAnswer)
{
    return (resetAnswer & 0x20) != 0;
}

int DecodeBit(std::uint8_t command, std::uint8_t answer)
{
    if ((answer & 0xFC) != (command & 0xFC))
        return -1;
    switch (answer & 0x03) {
    case 0: return 0;
    case 3: return 1;
    default: break;
    }
    return -1;
}

bool ConfigWriteAnswerOk(std::uint8_t command, std::uint8_t answer)
{
    return answer == (command & 0xFE);
}

std::optional<std::uint8_t> DecodeConfigRead(std::uint8_t answer)
{
    if ((answer & 0xF1) != 0)
        return std::nullopt;
    return static_cast<std::uint8_t>((answer >> 1) & 7);
}

bool PulseAnswerOk(std::uint8_t answer)
{
    return (answer & 0xE0) == 0xE0;
}

std::optional<std::uint8_t> BaudCode(int baud)
{
    for (std::uint8_t code = 0; code < 4; ++code)
        if (kBauds[code] == baud)
            return code;
    return std::nullopt;
}

int BaudOfCode(std::uint8_t code)
{
    return kBauds[code & 3]; // codes 4-7 repeat 0-3
}

std::uint8_t PullUpCode(std::chrono::microseconds duration)
{
    for (std::uint8_t code = 0; code < 6; ++code)
        if (duration.count() <= kPullUpMicros[code])
            return code;
    return kPullUpInfinite;
}

std::chrono::microseconds PullUpDuration(std::uint8_t code)
{
    return std::chrono::microseconds(code < 6 ? kPullUpMicros[code] : 0);
}

void AppendData(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data)
{
    for (std::uint8_t b : data) {
        out.push_back(b);
        if (b == kCommandMode)
            out.push_back(b);
    }
}

void ModeTracker::toCommand(std::vector<std::uint8_t>& out)
{
    if (mode_ != Mode::Command)
        out.push_back(kCommandMode);
    mode_ = Mode::Command;
}

void ModeTracker::toData(std::vector<std::uint8_t>& out)
{
    if (mode_ != Mode::Data)
        out.push_back(kDataMode);
    mode_ = Mode::Data;
}

std::array<std::uint8_t, 16> EncodeSearch(const RomBits& directions)
{
    std::array<std::uint8_t, 16> out{};
    for (int n = 0; n < 64; ++n) {
        if ((directions[n / 8] >> (n % 8)) & 1) {
            const int bit = 2 * n + 1;
            out[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
        }
    }
    return out;
}

SearchPassBits DecodeSearch(std::span<const std::uint8_t, 16> answer)
{
    SearchPassBits pass;
    for (int n = 0; n < 64; ++n) {
        const int d = 2 * n, r = 2 * n + 1;
        if ((answer[d / 8] >> (d % 8)) & 1)
            pass.discrepancies[n / 8] |= static_cast<std::uint8_t>(1u << (n % 8));
        if ((answer[r / 8] >> (r % 8)) & 1)
            pass.rom[n / 8] |= static_cast<std::uint8_t>(1u << (n % 8));
    }
    pass.failed = (answer[15] & 0xC0) == 0xC0;
    return pass;
}

std::vector<std::uint8_t> CalibrationCheck(const CalibrationOptions& options)
{
    std::vector<std::uint8_t> out;
    if (options.flexible) {
        out.push_back(ConfigWrite(Param::SlewRate, options.slewRate));
        out.push_back(ConfigWrite(Param::Write1Low, options.write1Low));
        out.push_back(ConfigWrite(Param::SampleOffset, options.sampleOffset));
    }
    out.push_back(ConfigRead(Param::BaudRate));
    out.push_back(BitCommand(true, options.flexible ? Speed::Flexible : Speed::Standard));
    return out;
}

bool CalibrationAnswersOk(const CalibrationOptions& options, std::span<const std::uint8_t> sent,
                          std::span<const std::uint8_t> answers)
{
    if (sent.size() != answers.size() || sent.size() < 2)
        return false;
    const std::size_t n = sent.size();
    for (std::size_t i = 0; i + 2 < n; ++i)
        if (!ConfigWriteAnswerOk(sent[i], answers[i]))
            return false;
    const auto baud = DecodeConfigRead(answers[n - 2]);
    if (!baud || BaudOfCode(*baud) != kCalibrationBaud)
        return false;
    return DecodeBit(sent[n - 1], answers[n - 1]) >= 0;
}

} // namespace ondrel::ds2480
