#include "logger/usb/Ds2490.h"

#include <algorithm>

namespace ondrel::ds2490 {

Command ControlCommand(std::uint16_t code)
{
    return {kControlCmd, code, 0};
}

Command ModeCommand(std::uint16_t code, std::uint16_t setting)
{
    return {kModeCmd, code, setting};
}

Command SetSpeed(Speed speed)
{
    return ModeCommand(kMod1WireSpeed, static_cast<std::uint16_t>(speed));
}

Command Reset(Speed speed)
{
    return {kCommCmd, static_cast<std::uint16_t>(kComm1WireReset | kFlagF | kFlagIm | kFlagSe),
            static_cast<std::uint16_t>(speed)};
}

Command BitIo(bool bit, bool strongPullUp)
{
    std::uint16_t value = kCommBitIo | kFlagIm;
    if (bit)
        value |= kFlagD;
    if (strongPullUp)
        value |= kFlagSpu;
    return {kCommCmd, value, 0};
}

Command ByteIo(std::uint8_t byte, bool strongPullUp)
{
    return {kCommCmd, static_cast<std::uint16_t>(kCommByteIo | kFlagIm | (strongPullUp ? kFlagSpu : 0)), byte};
}

Command BlockIo(std::uint16_t length, bool resetFirst, bool strongPullUp)
{
    std::uint16_t value = kCommBlockIo | kFlagIm;
    if (resetFirst)
        value |= kFlagRst;
    if (strongPullUp)
        value |= kFlagSpu;
    return {kCommCmd, value, length};
}

Command Pulse()
{
    return {kCommCmd, static_cast<std::uint16_t>(kCommPulse | kFlagF | kFlagIm), 0};
}

std::uint8_t PullUpDurationCode(std::uint32_t microseconds)
{
    const std::uint32_t units = (microseconds + 15999) / 16000;
    return static_cast<std::uint8_t>(std::clamp<std::uint32_t>(units, 1, 254));
}

Command SearchAccess(std::uint8_t devices, std::uint8_t searchCommand, bool resetFirst)
{
    std::uint16_t value = kCommSearchAccess | kFlagIm | kFlagSm | kFlagF | kFlagRts;
    if (resetFirst)
        value |= kFlagRst;
    return {kCommCmd, value, static_cast<std::uint16_t>((devices << 8) | searchCommand)};
}

Speed SpeedOf(BusSpeed speed, bool flexible)
{
    if (speed == BusSpeed::Overdrive)
        return Speed::Overdrive;
    return flexible ? Speed::Flexible : Speed::Regular;
}

SearchAnswer DecodeSearchAnswer(std::span<const std::uint8_t> ep3, std::uint8_t devices)
{
    SearchAnswer answer;
    const std::size_t groups = ep3.size() / 8;
    for (std::size_t g = 0; g < groups && g <= devices; ++g) {
        std::array<std::uint8_t, 8> rom;
        std::copy_n(ep3.begin() + static_cast<std::ptrdiff_t>(g * 8), 8, rom.begin());
        if (g < devices)
            answer.roms.push_back(rom);
        else
            answer.nextStart = rom; // the discrepancy information (RTS)
    }
    return answer;
}

std::uint8_t Status::errorBits() const
{
    std::uint8_t bits = 0;
    for (std::uint8_t r : results)
        if (r != kResultDetect)
            bits |= r;
    return bits;
}

std::optional<Status> DecodeStatus(std::span<const std::uint8_t> packet)
{
    if (packet.size() < kStatusSize)
        return std::nullopt;
    Status s;
    s.enableFlags = packet[0];
    s.speed = packet[1];
    s.pullUpDuration = packet[2];
    s.progPulseDuration = packet[3];
    s.slewRate = packet[4];
    s.write1LowTime = packet[5];
    s.dsow0Recovery = packet[6];
    s.deviceStatus = packet[8];
    s.commCommand = static_cast<std::uint16_t>(packet[9] | (packet[10] << 8));
    s.commBufferBytes = packet[11];
    s.dataOutBytes = packet[12];
    s.dataInBytes = packet[13];
    const std::size_t n = std::min(packet.size() - kStatusSize, kMaxResults);
    s.results.assign(packet.begin() + kStatusSize, packet.begin() + static_cast<std::ptrdiff_t>(kStatusSize + n));
    return s;
}

std::vector<std::uint8_t> EncodeStatus(const Status& s)
{
    const std::size_t n = std::min(s.results.size(), kMaxResults);
    std::vector<std::uint8_t> p(kStatusSize + n, 0);
    p[0] = s.enableFlags;
    p[1] = s.speed;
    p[2] = s.pullUpDuration;
    p[3] = s.progPulseDuration;
    p[4] = s.slewRate;
    p[5] = s.write1LowTime;
    p[6] = s.dsow0Recovery;
    p[8] = s.deviceStatus;
    p[9] = static_cast<std::uint8_t>(s.commCommand & 0xFF);
    p[10] = static_cast<std::uint8_t>(s.commCommand >> 8);
    p[11] = s.commBufferBytes;
    p[12] = s.dataOutBytes;
    p[13] = s.dataInBytes;
    std::copy_n(s.results.begin(), n, p.begin() + kStatusSize);
    return p;
}

BusReset ResetOutcome(std::uint8_t errorBits)
{
    // A short wins over everything: the line stayed low, so nothing else
    // the adapter saw means anything.
    if (errorBits & kResultSh)
        return BusReset::Short;
    if (errorBits & kResultNrs)
        return BusReset::NoPresence;
    return BusReset::Presence; // with or without the alarming presence pulse
}

} // namespace ondrel::ds2490
