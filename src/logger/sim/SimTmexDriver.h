#pragma once
// The simulated backend: a DS1921 on a SimulatedBus behind the same link
// driver as the adapters, its state kept in a state file between sessions.

#include "logger/LinkTmexDriver.h"
#include "logger/sim/Ds1921Device.h"
#include "logger/sim/SimStateFile.h"
#include "logger/sim/SimulatedBus.h"

namespace ondrel {

class SimTmexDriver : public LinkTmexDriver {
public:
    // stateFile: where the logger is saved after a session that changed it
    // (empty: never saved). clock: Unix seconds, null for the system clock.
    SimTmexDriver(std::string stateFile, const SimState& state, SimulatedBus::Clock clock = {});
    ~SimTmexDriver() override;

    SimulatedBus& bus() { return *simBus_; }
    Ds1921Device& logger() { return *logger_; }
    // Fault injection: another program holds the port.
    void setPortHeld(bool held) { held_ = held; }
    const std::string& lastSaveError() const { return saveError_; }

protected:
    void sessionEnded() override;
    bool portHeld() const override { return held_; }

private:
    SimTmexDriver(std::string stateFile, const SimState& state, std::unique_ptr<SimulatedBus> bus);
    void save();

    std::string file_;
    SimulatedBus* simBus_;
    std::shared_ptr<Ds1921Device> logger_;
    std::uint64_t savedChanges_ = 0;
    bool held_ = false;
    std::string saveError_;
};

} // namespace ondrel
