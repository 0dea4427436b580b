#pragma once
// The logger the download benchmarks read: a full log of 2100 samples, so
// every page of it crosses the wire.

#include "logger/sim/Ds1921Device.h"
#include "logger/sim/SimStateFile.h"

#include <cstddef>
#include <cstdint>

namespace ondrel::bench {

inline constexpr std::int64_t kNow = 1709251230;

inline SimState FullLogger()
{
    SimState s = NewSimState(Ds1921Model::G, 0xC0FFEE, kNow);
    for (int i = 0; i < Ds1921Device::kLogSize; ++i)
        s.memory[static_cast<std::size_t>(Ds1921Device::kLog + i)] = static_cast<std::uint8_t>(100 + i % 40);
    s.memory[Ds1921Device::kMissionCounter] = 0x34; // 2100 samples
    s.memory[Ds1921Device::kMissionCounter + 1] = 0x08;
    return s;
}

} // namespace ondrel::bench
