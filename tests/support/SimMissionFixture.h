#pragma once
// Simulated loggers with a mission started some minutes ago, for the
// download tests: the set-up itself lives in logger/sim/SimMission.h.
#include "logger/sim/SimMission.h"

#include <chrono>

namespace ondrel::test {

using ondrel::HandClock;
using ondrel::HandClockMonitor;
using ondrel::SimMission;

inline std::int64_t UnixSecondsNow()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

inline bool WriteMissionState(const std::string& file, const SimMission& mission, std::int64_t startUnix)
{
    return WriteSimMissionState(file, mission, startUnix);
}

} // namespace ondrel::test
