#include "logger/sim/SimTmexDriver.h"

#include "logger/TmexBackends.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace ondrel {

namespace {

std::int64_t SystemSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

SimTmexDriver::SimTmexDriver(std::string stateFile, const SimState& state, SimulatedBus::Clock clock)
    : SimTmexDriver(std::vector<SimLoggerFile>{{std::move(stateFile), state}}, std::move(clock))
{}

SimTmexDriver::SimTmexDriver(const std::vector<SimLoggerFile>& loggers, SimulatedBus::Clock clock)
    : SimTmexDriver(loggers,
                    std::make_unique<SimulatedBus>(clock ? std::move(clock) : SimulatedBus::Clock(SystemSeconds)))
{}

SimTmexDriver::SimTmexDriver(const std::vector<SimLoggerFile>& loggers, std::unique_ptr<SimulatedBus> bus)
    : LinkTmexDriver(std::move(bus))
{
    // The base owns the bus; keep a typed handle for the fault hooks.
    simBus_ = static_cast<SimulatedBus*>(&transport());
    for (const SimLoggerFile& l : loggers) {
        loggers_.push_back({l.file, MakeDevice(l.state), 0});
        simBus_->attach(loggers_.back().device);
    }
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
    saveError_.clear();
    for (Slot& slot : loggers_) {
        if (slot.file.empty() || slot.device->changeCount() == slot.savedChanges)
            continue;
        const IoResult saved = SaveSimState(slot.file, CaptureState(*slot.device));
        if (saved.ok)
            slot.savedChanges = slot.device->changeCount();
        else
            saveError_ = saved.reason;
    }
}

std::vector<SimLoggerFile> LoadSimFolder(const std::string& folder, std::vector<std::string>& skipped)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json" && it->is_regular_file(ec))
            names.push_back(it->path().string());
    std::sort(names.begin(), names.end());
    std::vector<SimLoggerFile> loggers;
    for (const std::string& name : names) {
        SimLoggerFile l{name, {}};
        if (const IoResult loaded = LoadSimState(name, l.state); !loaded.ok) {
            skipped.push_back(name + ": " + loaded.reason);
            continue;
        }
        // Two devices with one ROM would answer the search as one.
        if (std::any_of(loggers.begin(), loggers.end(),
                        [&](const SimLoggerFile& o) { return o.state.rom == l.state.rom; })) {
            skipped.push_back(name + ": its ROM is already on the bus");
            continue;
        }
        loggers.push_back(std::move(l));
    }
    return loggers;
}

TmexDriverLoad LoadSimulatedBackend(std::string_view stateFile, TmexDriverOptions& options)
{
    TmexDriverLoad load;
    const std::string path(stateFile);
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_directory(path, ec)) {
        std::vector<std::string> skipped;
        std::vector<SimLoggerFile> loggers = LoadSimFolder(path, skipped);
        std::string notes;
        for (const std::string& s : skipped)
            notes += (notes.empty() ? "" : "; ") + s;
        if (loggers.empty()) {
            load.message = "no simulated logger in " + path + (notes.empty() ? "" : " (" + notes + ")");
            return load;
        }
        load.driver = std::make_unique<SimTmexDriver>(loggers, std::move(options.clock));
        load.result = kResultSuccess;
        if (!notes.empty())
            load.message = "simulated loggers left out: " + notes;
        return load;
    }
    SimState state;
    const IoResult loaded = path.empty() ? IoResult::Failure("no state file given") : LoadSimState(path, state);
    if (!loaded.ok) {
        load.message = "simulated logger not loaded: " + loaded.reason;
        return load;
    }
    load.driver = std::make_unique<SimTmexDriver>(path, state, std::move(options.clock));
    load.result = kResultSuccess;
    return load;
}

} // namespace ondrel
