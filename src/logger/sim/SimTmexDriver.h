#pragma once
// The simulated backend: DS1921s on one SimulatedBus behind the same link
// driver as the adapters, each logger's state kept in a state file of its
// own between sessions ("sim:FILE" one logger, "sim:DIR" every state file
// of the folder).

#include "logger/LinkTmexDriver.h"
#include "logger/sim/Ds1921Device.h"
#include "logger/sim/SimStateFile.h"
#include "logger/sim/SimulatedBus.h"

#include <vector>

namespace ondrel {

// One logger of the bus and the file it is saved to (empty: never saved).
struct SimLoggerFile {
    std::string file;
    SimState state;
};

class SimTmexDriver : public LinkTmexDriver {
public:
    // stateFile: where the logger is saved after a session that changed it
    // (empty: never saved). clock: Unix seconds, null for the system clock.
    SimTmexDriver(std::string stateFile, const SimState& state, SimulatedBus::Clock clock = {});
    // Several loggers on the one bus, in the order given.
    explicit SimTmexDriver(const std::vector<SimLoggerFile>& loggers, SimulatedBus::Clock clock = {});
    ~SimTmexDriver() override;

    SimulatedBus& bus() { return *simBus_; }
    // The first logger (the only one of a single-file bus).
    Ds1921Device& logger() { return *loggers_.front().device; }
    std::size_t loggerCount() const { return loggers_.size(); }
    Ds1921Device& logger(std::size_t i) { return *loggers_.at(i).device; }
    // Fault injection: another program holds the port.
    void setPortHeld(bool held) { held_ = held; }
    const std::string& lastSaveError() const { return saveError_; }

protected:
    void sessionEnded() override;
    bool portHeld() const override { return held_; }

private:
    SimTmexDriver(const std::vector<SimLoggerFile>& loggers, std::unique_ptr<SimulatedBus> bus);
    void save();

    struct Slot {
        std::string file;
        std::shared_ptr<Ds1921Device> device;
        std::uint64_t savedChanges = 0;
    };
    SimulatedBus* simBus_;
    std::vector<Slot> loggers_;
    bool held_ = false;
    std::string saveError_;
};

// The state files of a folder, sorted by name: every "*.json" that parses
// as a simulated logger. Files that do not, and a second logger with a ROM
// already on the bus, are left out with a line each in `skipped`.
std::vector<SimLoggerFile> LoadSimFolder(const std::string& folder, std::vector<std::string>& skipped);

} // namespace ondrel
