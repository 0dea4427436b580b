#include "logger/sim/SimTmexDriver.h"

#include "logger/TmexBackends.h"

#include <chrono>

namespace ondrel {

namespace {

std::int64_t SystemSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

SimTmexDriver::SimTmexDriver(std::string stateFile, const SimState& state, SimulatedBus::Clock clock)
    : SimTmexDriver(std::move(stateFile), state,
                    std::make_unique<SimulatedBus>(clock ? std::move(clock) : SimulatedBus::Clock(SystemSeconds)))
{}

SimTmexDriver::SimTmexDriver(std::string stateFile, const SimState& state, std::unique_ptr<SimulatedBus> bus)
    : LinkTmexDriver(std::move(bus)), file_(std::move(stateFile)), logger_(MakeDevice(state))
{
    // The base owns the bus; keep a typed handle for the fault hooks.
    simBus_ = static_cast<SimulatedBus*>(&transport());
    simBus_->attach(logger_);
}

SimTmexDriver::~SimTmexDriver()
{
    save();
}

void SimTmexDriver::sessionEnded()
{
    save();
}

void SimTmexDriver::save()
{
    if (file_.empty() || logger_->changeCount() == savedChanges_)
        return;
    if (SaveSimState(file_, CaptureState(*logger_), saveError_)) {
        savedChanges_ = logger_->changeCount();
        saveError_.clear();
    }
}

TmexDriverLoad LoadSimulatedBackend(std::string_view stateFile, TmexDriverOptions& options)
{
    TmexDriverLoad load;
    const std::string file(stateFile);
    SimState state;
    std::string error;
    if (file.empty() || !LoadSimState(file, state, error)) {
        load.message = "simulated logger not loaded: " + (file.empty() ? std::string("no state file given") : error);
        return load;
    }
    load.driver = std::make_unique<SimTmexDriver>(file, state, std::move(options.clock));
    load.result = kResultSuccess;
    return load;
}

} // namespace ondrel
