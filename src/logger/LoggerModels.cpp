#include "logger/LoggerModels.h"

#include <array>

namespace ondrel {

namespace {

constexpr std::array<LoggerModel, 7> kModels{{
    {0, "DS1921G-F50", "DS1921G-F5#", 0.5, -40.0, 85, -40},
    {100, "DS1921L-F50", "DS1921L-F50#", 0.5, -40.0, 85, -10},
    {844, "DS1921L-F51", "DS1921L-F51#", 0.5, -40.0, 85, -20},
    {596, "DS1921L-F52", "DS1921L-F52#", 0.5, -40.0, 85, -30},
    {348, "DS1921L-F53", "DS1921L-F53#", 0.5, -40.0, 85, -40},
    {946, "DS1921Z-F5", "DS1921Z-F5#", 0.125, -5.5, 26, -5},
    {1266, "DS1921H-F5", "DS1921H-F5#", 0.125, 14.5, 46, 15},
}};

} // namespace

std::span<const LoggerModel> LoggerModels()
{
    return kModels;
}

int LoggerModelCode(std::uint8_t romByte5, std::uint8_t romByte6)
{
    return (romByte6 * 256 + romByte5) / 16;
}

const LoggerModel* FindLoggerModel(int code)
{
    for (const LoggerModel& m : kModels)
        if (m.code == code)
            return &m;
    return nullptr;
}

double ByteDataToTemp(std::uint8_t b, double tempResolution, double tempZero)
{
    return b * tempResolution + tempZero;
}

} // namespace ondrel
