#include "logger/OneWireCrc.h"

namespace ondrel {

std::uint8_t Crc8(std::span<const std::uint8_t> data, std::uint8_t crc)
{
    for (std::uint8_t byte : data) {
        for (int i = 0; i < 8; ++i) {
            const bool mix = ((crc ^ byte) & 1) != 0;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
            byte >>= 1;
        }
    }
    return crc;
}

std::uint16_t Crc16(std::span<const std::uint8_t> data, std::uint16_t crc)
{
    for (std::uint8_t byte : data) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

} // namespace ondrel
