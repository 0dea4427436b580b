#include "logger/ByteTrace.h"

#include "logger/Ds1921Protocol.h"

namespace ondrel {

namespace {

using namespace ds1921;

constexpr std::uint8_t kReadMemory = 0xF0;

bool InPassWordRecord(std::uint16_t address)
{
    return address >= kPassWordAddress && address < kPassWordAddress + kPageSize;
}

const char* ResetText(LinkStatus s)
{
    switch (s) {
    case LinkStatus::Ok: return "presence";
    case LinkStatus::NoPresence: return "no presence";
    default: return "adapter error";
    }
}

void AppendHex(std::string& line, std::uint8_t b, bool masked)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    line += ' ';
    if (masked) {
        line += "**";
        return;
    }
    line += kDigits[b >> 4];
    line += kDigits[b & 0x0F];
}

} // namespace

void ByteTrace::traceReset(LinkStatus status)
{
    phase_ = Phase::RomCommand;
    sink_(std::string("1-Wire reset: ") + ResetText(status));
}

void ByteTrace::traceTransfer(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> received)
{
    std::string out = "1-Wire >";
    std::string in = "1-Wire <";
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const bool masked = step(sent[i], received[i]);
        AppendHex(out, sent[i], masked);
        AppendHex(in, received[i], masked);
    }
    sink_(out);
    sink_(in);
}

bool ByteTrace::step(std::uint8_t sent, std::uint8_t received)
{
    switch (phase_) {
    case Phase::RomCommand:
        // The overdrive variants select the same way, only faster after it.
        if (sent == OneWireLink::kMatchRom || sent == OneWireLink::kReadRom
            || sent == OneWireLink::kOverdriveMatchRom) {
            phase_ = Phase::Rom;
            romLeft_ = 8;
        } else if (sent == OneWireLink::kSkipRom || sent == OneWireLink::kSearchRom
                   || sent == OneWireLink::kOverdriveSkipRom) {
            // A search selects its device through time slots, not bytes.
            phase_ = Phase::Function;
        } else {
            phase_ = Phase::Other;
        }
        return false;
    case Phase::Rom:
        if (--romLeft_ == 0)
            phase_ = Phase::Function;
        return false;
    case Phase::Function:
        function_ = sent;
        phase_ = (sent == kWriteScratchpad || sent == kReadScratchpad || sent == kCopyScratchpad || sent == kReadMemory
                  || sent == OneWireLink::kReadMemoryCrc)
                     ? Phase::AddressLow
                     : Phase::Other;
        return false;
    case Phase::AddressLow:
        // Read Scratchpad: the device sends the target address back.
        address_ = function_ == kReadScratchpad ? received : sent;
        phase_ = Phase::AddressHigh;
        return false;
    case Phase::AddressHigh:
        address_ = static_cast<std::uint16_t>(address_ | (function_ == kReadScratchpad ? received : sent) << 8);
        phase_ = (function_ == kReadScratchpad || function_ == kCopyScratchpad) ? Phase::Status : Phase::Payload;
        crcMasked_ = false;
        return false;
    case Phase::Status: phase_ = function_ == kCopyScratchpad ? Phase::Other : Phase::Payload; return false;
    case Phase::Payload: {
        const bool masked = InPassWordRecord(address_);
        crcMasked_ = crcMasked_ || masked;
        ++address_;
        // The scratchpad and each page of a CRC read end in a CRC-16.
        const bool atEnd = (address_ % kPageSize) == 0;
        if (atEnd && (function_ == kReadScratchpad || function_ == OneWireLink::kReadMemoryCrc)) {
            phase_ = Phase::Crc;
            crcLeft_ = 2;
        }
        return masked;
    }
    case Phase::Crc: {
        const bool masked = crcMasked_;
        if (--crcLeft_ == 0) {
            // Read Memory with CRC runs on into the next page.
            phase_ = function_ == OneWireLink::kReadMemoryCrc ? Phase::Payload : Phase::Other;
            crcMasked_ = false;
        }
        return masked;
    }
    case Phase::Other: return false;
    }
    return false;
}

} // namespace ondrel
