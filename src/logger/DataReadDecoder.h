#pragma once
// Decoding of a download: the session monitor's mirror of the logger plus the
// worker's 2112-byte download buffer become one TOndrelAll. Nothing here
// talks to the logger, waits or reads the clock: the blocking download call
// of the monitor gathers the inputs and hands them over, so every download
// becomes a record in exactly this one place.
//
// What the monitor provides (DataReadMirror), read after the download's own
// information read has refreshed the mirror:
//   ROMStr        the logger's ROM as 16 upper-case hex digits
//   KataBan       model name (LoggerModels.h); it selects the byte conversion
//   MissionTime   mission start as mirrored from the register page
//   SokuteiJouken the conditions now in the logger: MeasID, Memo1, Memo2,
//                 TempHigh, TempLow, Interval, TempHighSet, TempLowSet,
//                 RollOver are taken from it (PassWord is not used)
//   RuisekiCnt    the device sample counter
//   ProgramDate, ProgramOffset, FirstDate, FirstOffset
//                 the programming-date and first-use-date records
//   LastMaxTemp, LastMinTemp
//                 lifetime maximum and minimum in °C
// The mission sample counter is taken from the buffer (register page at
// bytes 0–31, counter at bytes 26–28), not from the mirror.

#include "shell/OndrelConst.h"

#include "logger/Ds1921Protocol.h"

#include <cstdint>
#include <span>
#include <string>

namespace ondrel {

class Log;

struct DataReadMirror {
    std::string ROMStr;
    std::string KataBan;
    TDateTime MissionTime = 0;
    TSokuteiJouken SokuteiJouken{};
    std::int32_t RuisekiCnt = 0;
    TDateTime ProgramDate = 0;
    double ProgramOffset = 0;
    TDateTime FirstDate = 0;
    double FirstOffset = 0;
    double LastMaxTemp = 0;
    double LastMinTemp = 0;
};

// The circumstances of the download.
struct DataReadContext {
    TDateTime pcNow = 0;         // the PC's local time when the result came (seconds are dropped)
    double timeZoneBiasDays = 0; // UTC minus local time, as a fraction of a day
    std::string productVersion;  // DataReadAppVer
    bool isRunning = false;      // the logger was measuring when the download was asked for
};

// Mission sample counter of a register page (bytes 26–28, least significant first).
std::int32_t MissionCountOfBuffer(std::span<const std::uint8_t> buffer);

// Fills `record` (cleared first) and returns 1; any other result leaves
// `record` untouched: -1 when the buffer is not 2112 bytes or the model is
// not supported.
std::int16_t DecodeDataRead(const DataReadMirror& mirror, std::span<const std::uint8_t> buffer,
                            const DataReadContext& context, TOndrelAll& record, Log* log = nullptr);

} // namespace ondrel
