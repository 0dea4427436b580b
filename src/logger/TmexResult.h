#pragma once
// Result codes of logger operations, end to end: the driver's entry points,
// the worker's commands and the session monitor all speak these 16-bit values.

#include <cstdint>

namespace ondrel {

using TmexResult = std::int16_t;

inline constexpr TmexResult kResultSuccess = 1;
// No session: another program holds the port.
inline constexpr TmexResult kResultPortBusy = 0;
// Devices answer but no DS1921 was found; a copy to memory did not complete;
// a transfer was short.
inline constexpr TmexResult kResultNoDs1921 = -1;
inline constexpr TmexResult kResultShortTransfer = -1;
// No device answered, or nothing was done yet.
inline constexpr TmexResult kResultNoDevice = -10;
// A read-back, handshake or page CRC did not match; memory was not cleared.
inline constexpr TmexResult kResultVerifyFailed = -301;
// The driver (adapter backend) is not loaded.
inline constexpr TmexResult kResultDriverMissing = -600;

// Codes of the driver itself, passed on unchanged by its callers.
inline constexpr TmexResult kTmexInvalidSession = -200; // handle not open
inline constexpr TmexResult kTmexBadArgument = -202;    // page, length or buffer out of range
inline constexpr TmexResult kTmexAdapterError = -203;   // the adapter failed or the bus is shorted

} // namespace ondrel
