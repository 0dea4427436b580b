#pragma once
// The simulated logger's state file, JSON that tests and users write by hand:
// {"format": "ondrel-sim-ds1921/1",
//  "rom": "<16 hex digits: the 8 ROM bytes in bus order, family 21 first, CRC-8 last>",
//  "memory": "<16384 hex digits: 0x0000..0x1FFF as Read Memory returns it>",
//  "saved_at": "<local time yyyy-mm-ddThh:nn:ss at which that memory was valid>",
//  "temperature": {"base": 21.5, "amplitude": 3.0, "period_minutes": 1440}}
// "temperature" may be left out (those values are then used).

#include "logger/sim/Ds1921Device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ondrel {

inline constexpr std::string_view kSimStateFormat = "ondrel-sim-ds1921/1";

struct SimState {
    RomCode rom{};
    Ds1921Device::Memory memory{};
    std::int64_t savedAt = 0; // Unix seconds
    TemperatureProfile temperature;
};

// Parsing refuses (false, error says why) a wrong format tag, bad hex, wrong
// lengths, a ROM whose CRC-8 fails or whose family is not 0x21, and a time
// that is no valid local time.
bool ParseSimState(std::string_view json, SimState& out, std::string& error);
bool LoadSimState(const std::string& path, SimState& out, std::string& error);
std::string SerializeSimState(const SimState& state);
// Written to a temporary file and renamed, so a failed save keeps the old file.
bool SaveSimState(const std::string& path, const SimState& state, std::string& error);

// A fresh logger: memory cleared (status MEMCLR), the clock running at
// the local time of now, counters 0, the lifetime maximum and minimum bytes
// of general memory at 0x55.
SimState NewSimState(Ds1921Model model, std::uint64_t serial, std::int64_t nowUnix);

// The device as the state describes it, valid at savedAt; the bus brings
// its clock up to the present at the first reset.
std::shared_ptr<Ds1921Device> MakeDevice(const SimState& state);
SimState CaptureState(const Ds1921Device& device);

} // namespace ondrel
