#pragma once
// The byte trace of the 1-Wire link as text: one line per reset and one per
// transfer, "1-Wire > 0F A0 00 …" for the bytes sent and "1-Wire < …" for the
// bytes received, in hex. The logger's password record (page 5) never
// reaches a line: its bytes, and the CRC that would betray them, show as
// "**" whichever way they cross (written, read back from the scratchpad,
// read from memory).

#include "logger/OneWireLink.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ondrel {

// Where the trace lines go (the diagnostic log, standard error, a test).
using ByteTraceSink = std::function<void(std::string_view line)>;

class ByteTrace final : public LinkTracer {
public:
    explicit ByteTrace(ByteTraceSink sink) : sink_(std::move(sink)) {}

    void traceReset(LinkStatus status) override;
    void traceTransfer(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> received) override;

private:
    // Follows the frame after a reset: ROM command and ROM, memory command,
    // target address, payload; true when this byte is to be masked.
    bool step(std::uint8_t sent, std::uint8_t received);

    enum class Phase { RomCommand, Rom, Function, AddressLow, AddressHigh, Status, Payload, Crc, Other };

    ByteTraceSink sink_;
    Phase phase_ = Phase::Other;
    int romLeft_ = 0;
    std::uint8_t function_ = 0;
    std::uint16_t address_ = 0;
    int crcLeft_ = 0;
    bool crcMasked_ = false;
};

} // namespace ondrel
