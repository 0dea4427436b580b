#pragma once
// The two checksums of the 1-Wire bus, bit-reflected as they go over the wire.

#include <cstddef>
#include <cstdint>
#include <span>

namespace ondrel {

// CRC-8 of ROM codes, x^8 + x^5 + x^4 + 1, initial value 0. The CRC of a ROM's
// first seven bytes is its eighth; over all eight bytes it is 0.
std::uint8_t Crc8(std::span<const std::uint8_t> data, std::uint8_t crc = 0);

// CRC-16 of memory transfers, x^16 + x^15 + x^2 + 1, initial value 0. Devices
// send it inverted, least significant byte first.
std::uint16_t Crc16(std::span<const std::uint8_t> data, std::uint16_t crc = 0);

} // namespace ondrel
