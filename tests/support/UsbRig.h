#pragma once
// The USB backend end to end without hardware: simulated DS1921 loggers on a
// simulated bus behind an emulated DS2490, reached through the real USB
// driver (UsbTmexDriver over Ds2490Bus), with the hand-clocked session
// monitor of MonitorRig on top when a test wants one.
#include "support/EmulatedDs2490.h"
#include "support/MonitorRig.h"

#include "logger/OndrelTmexMonitor.h"
#include "logger/sim/SimMission.h"
#include "logger/usb/UsbTmexDriver.h"
#include "shell/DateTime.h"

#include <atomic>
#include <memory>
#include <vector>

namespace ondrel::test {

struct UsbRig : HandClockRig {
    std::shared_ptr<SimulatedBus> bus;
    std::shared_ptr<EmulatedDs2490> adapter;
    std::vector<std::shared_ptr<Ds1921Device>> loggers;
    UsbTmexDriver* driver = nullptr; // the monitor's, owned by its worker

    // The adapter's own ID chip (family 0x01) sits on its bus, as on the
    // real one, unless idChip is false.
    explicit UsbRig(const std::vector<SimState>& states = {NewSimState(Ds1921Model::G, 0x123456789, kT0)},
                    bool idChip = true)
    {
        bus = std::make_shared<SimulatedBus>([clock = ms] { return clock->load() / 1000; });
        for (const SimState& s : states) {
            loggers.push_back(MakeDevice(s));
            bus->attach(loggers.back());
        }
        if (idChip) {
            RomCode rom{0x01, 0x49, 0x90, 0x24, 0x00, 0x00, 0x00, 0};
            rom[7] = Crc8(std::span<const std::uint8_t>(rom.data(), 7));
            bus->attach(std::make_shared<SimulatedDevice>(rom));
        }
        adapter = std::make_shared<EmulatedDs2490>(bus);
    }

    UsbOpener Opener() const
    {
        return [a = adapter] { return a->Open(); };
    }
    // A driver of the test's own (no monitor).
    std::unique_ptr<UsbTmexDriver> MakeDriver(Ds2490BusOptions options = {}) const
    {
        return std::make_unique<UsbTmexDriver>(Opener(), options);
    }
    // The session monitor over the USB driver; its first poll has run.
    TFormOndrelTmex& StartMonitor(ByteTraceSink trace = {})
    {
        HandClockMonitorExtras extras;
        extras.trace = std::move(trace);
        monitor = HandClockMonitor(
            [this] {
                TmexDriverLoad load = LoadUsbDriver(Opener());
                driver = static_cast<UsbTmexDriver*>(load.driver.get());
                return load;
            },
            ms, std::move(extras));
        return *monitor;
    }

    // Only while the worker is idle (between blocking calls).
    const Ds1921Device::Memory& mem(std::size_t logger = 0) const { return loggers.at(logger)->memory(); }
};

} // namespace ondrel::test
