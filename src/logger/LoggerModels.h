#pragma once
// The DS1921 models the program supports, as one table: the model a ROM
// announces, its name and status label, the constants of its temperature
// byte and its measuring range. Every conversion of a logger byte to a
// temperature goes through ByteDataToTemp with a row of this table.

#include <cstdint>
#include <span>
#include <string_view>

namespace ondrel {

struct LoggerModel {
    int code;                 // ((ROM byte 6 × 256) + ROM byte 5) div 16
    std::string_view KataBan; // model name
    std::string_view label;   // as shown in the status panel
    double TempResolution;    // °C per step of a temperature byte
    double TempZero;          // °C of byte 0
    int TempRangeHigh;        // measuring range, °C
    int TempRangeLow;
};

std::span<const LoggerModel> LoggerModels();

// The model code of a ROM given as its eight bytes, family code first.
int LoggerModelCode(std::uint8_t romByte5, std::uint8_t romByte6);
// The row of a code; null when the model is not supported.
const LoggerModel* FindLoggerModel(int code);

// b × TempResolution + TempZero.
double ByteDataToTemp(std::uint8_t b, double tempResolution, double tempZero);

} // namespace ondrel
