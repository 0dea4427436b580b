#pragma once
// Gathers the connection check's facts on Linux without libusb: USB adapters
// from sysfs, the kernel's own 1-Wire modules, the udev rule, the serial
// devices with their owning group, and a reset plus ROM search on the
// configured port through the TMEX-shaped driver. The root folders and the
// permission checks can be replaced, so tests run it on a fake tree.

#include "logger/AdapterDoctor.h"
#include "logger/TmexDriver.h"

#include <functional>
#include <string>
#include <vector>

namespace ondrel {

struct DoctorRoots {
    std::string sys = "/sys";
    std::string dev = "/dev";
    std::vector<std::string> udevRuleDirs = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                                             "/lib/udev/rules.d"};
    // Whether this user may read and write the file; null: access(2).
    std::function<bool(const std::string& path)> mayReadWrite;
    // Opens and closes a serial device: 0 or the errno; null: open(2)
    // without becoming its controlling terminal, not waiting for carrier.
    std::function<int(const std::string& path)> openSerial;
};

// Everything but the probe; userName and configuredPort are the caller's.
DoctorFacts GatherDoctorFacts(const DoctorRoots& roots = {});

// Loads the driver of portText, opens a session, resets the bus and lists
// every ROM a search finds (at most 16). The port is used only for this.
PortProbe ProbePort(const std::string& portText, TmexDriverOptions options = {});

// The login name of this process's user ("" when unknown).
std::string CurrentUserName();

// All of it for the configured port: the facts, this user's name and, with
// probe, the reset and search on the port.
DoctorFacts CheckConnection(const std::string& portText, bool probe, const DoctorRoots& roots = {});

} // namespace ondrel
