#pragma once
// One backend in front of one simulated DS1921 whose clock is a hand clock,
// for the suite that runs the same logger tests over every backend
// (tests/logger/BackendSuiteTest.cpp). A backend is a row: its name and how
// to make its rig: the simulated bus itself, our serial link (DS2480B
// backend) to the emulated adapter on a real pseudo-terminal, and the USB
// link (DS2490 backend) to the emulated DS2490.

#include "support/EmulatedDs2490.h"

#include "logger/TmexBackends.h"
#include "logger/sim/PtyAdapterServer.h"
#include "logger/sim/SimMission.h"
#include "logger/sim/SimTmexDriver.h"
#include "logger/usb/UsbTmexDriver.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace ondrel::test {

class BackendRig {
public:
    virtual ~BackendRig() = default;
    // The driver for the session monitor, as LoadTmexDriver would give it.
    virtual TmexDriverLoad loadDriver() = 0;
    // Ends the backend's own activity; call it while the monitor is idle
    // after its last operation. From then on the logger may be looked at.
    virtual void finish() {}
    // The simulated logger behind the backend: only after finish().
    virtual Ds1921Device& logger() = 0;
};

struct BackendRow {
    const char* name;
    std::function<std::unique_ptr<BackendRig>(const SimState& state, HandClock ms)> make;
};

// The simulated bus: the monitor's driver is the simulated logger itself.
class SimBackendRig : public BackendRig {
public:
    SimBackendRig(const SimState& state, HandClock ms) : state_(state), ms_(std::move(ms)) {}
    TmexDriverLoad loadDriver() override
    {
        auto d = std::make_unique<SimTmexDriver>(std::string(), state_, [ms = ms_] { return ms->load() / 1000; });
        driver_ = d.get();
        return TmexDriverLoad{std::move(d), kResultSuccess, {}};
    }
    // The worker owns the driver until the monitor closes; keep the state.
    void finish() override { kept_ = MakeDevice(CaptureState(driver_->logger())); }
    Ds1921Device& logger() override { return *kept_; }

private:
    SimState state_;
    HandClock ms_;
    SimTmexDriver* driver_ = nullptr;
    std::shared_ptr<Ds1921Device> kept_;
};

// Our serial link: LoadTmexDriver("serial:PTY,OPTIONS") against the emulated
// DS2480B served on a pseudo-terminal from a thread of its own, in front of
// the simulated logger.
class SerialBackendRig : public BackendRig {
public:
    SerialBackendRig(const SimState& state, HandClock ms, std::string options = {})
        : sim_(std::string(), state, [ms] { return ms->load() / 1000; }), server_(sim_.bus()),
          options_(std::move(options))
    {
        opened_ = server_.open();
        if (opened_.ok)
            thread_ = std::thread([this] { server_.serve(); });
    }
    ~SerialBackendRig() override { finish(); }

    TmexDriverLoad loadDriver() override
    {
        TmexDriverLoad load = LoadTmexDriver("serial:" + server_.slavePath() + options_);
        if (load.driver && !load.message.empty()) // an adapter that did not come up
            load.message = "serial backend: " + load.message;
        return load;
    }
    void finish() override
    {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    Ds1921Device& logger() override { return sim_.logger(); }
    const IoResult& opened() const { return opened_; }
    PtyAdapterServer& server() { return server_; }

private:
    SimTmexDriver sim_;
    PtyAdapterServer server_;
    std::string options_;
    IoResult opened_;
    std::thread thread_;
};

// The USB link: the real USB driver (UsbTmexDriver over Ds2490Bus) against
// the emulated DS2490 (tests/support/EmulatedDs2490.h), which runs in the
// worker's thread as the driver calls it.
class UsbBackendRig : public BackendRig {
public:
    UsbBackendRig(const SimState& state, HandClock ms)
        : bus_(std::make_shared<SimulatedBus>([ms] { return ms->load() / 1000; })), logger_(MakeDevice(state))
    {
        bus_->attach(logger_);
        adapter_ = std::make_shared<EmulatedDs2490>(bus_);
    }
    TmexDriverLoad loadDriver() override
    {
        return LoadUsbDriver([a = adapter_] { return a->Open(); });
    }
    Ds1921Device& logger() override { return *logger_; }

private:
    std::shared_ptr<SimulatedBus> bus_;
    std::shared_ptr<Ds1921Device> logger_;
    std::shared_ptr<EmulatedDs2490> adapter_;
};

} // namespace ondrel::test
