#pragma once
// The connection check ("接続診断"): what was found about the 1-Wire
// adapters, their access rights and the configured port (DoctorFacts), and
// the pure judgement of those facts (Diagnose). Every problem comes with one
// line of cause and one line of fix. The facts are gathered by
// DoctorFactGatherer; the command line and the environment window only show
// the findings.

#include "logger/TmexResult.h"

#include <optional>
#include <string>
#include <vector>

namespace ondrel {

// USB 1-Wire adapter (DS2490 bridge).
inline constexpr const char* kDs2490VendorId = "04fa";
inline constexpr const char* kDs2490ProductId = "2490";
// The rule the package installs, and where a hand install puts it.
inline constexpr const char* kUdevRuleName = "60-ondrel-ds2490.rules";
inline constexpr const char* kUdevRuleGroup = "plugdev";

struct UsbAdapterFact {
    std::string sysName; // "1-1.2" under /sys/bus/usb/devices
    int busNumber = 0;   // /dev/bus/usb/BBB/DDD
    int deviceNumber = 0;
    std::string kernelDriver; // driver bound to an interface ("ds2490"), empty: none
    bool nodeExists = false;  // the device node is there
    bool mayOpen = false;     // this user may read and write it

    std::string NodePath() const; // "/dev/bus/usb/001/004"
};

struct SerialPortFact {
    int number = 0;     // the settings' port number
    std::string device; // "/dev/ttyUSB0"
    bool opens = false;
    int openError = 0;          // errno of a failed open
    std::string group;          // group that owns the device
    bool inGroupNow = false;    // this process has that group
    bool inGroupListed = false; // the group database lists the user in it
};

// A reset and a ROM search on the configured port.
struct PortProbe {
    std::string portText;                   // "usb", "serial:/dev/ttyUSB0", "sim:FILE"
    TmexResult load = kResultDriverMissing; // of LoadTmexDriver
    std::string loadMessage;                // why it did not load, or the driver's note
    TmexResult session = kResultNoDevice;   // the session start: > 0 opened
    bool presence = false;                  // a device answered the reset
    std::vector<std::string> roms;          // ROM ids found, "3B00012345678921" (family last)
};

// What a running session monitor sees on its port: the window asks it
// instead of probing a port the monitor holds.
struct SessionView {
    std::string portText;
    bool driverLoaded = true;
    std::string rom; // the logger seen by the last poll, empty: none
};

struct DoctorFacts {
    std::string userName;
    std::string configuredPort; // port text of the setting or --port
    std::vector<UsbAdapterFact> usbAdapters;
    bool ds2490ModuleLoaded = false; // the kernel's own driver for the adapter
    bool w1ModuleLoaded = false;     // the kernel's 1-Wire bus core
    std::string udevRule;            // the rule file that covers 04fa:2490, empty: none
    std::vector<SerialPortFact> serialPorts;
    std::optional<PortProbe> probe;
    std::optional<SessionView> session;
};

struct Finding {
    bool problem = false;
    std::string subject; // what was looked at
    std::string detail;  // what was found
    std::string cause;   // problems: one line
    std::string fix;     // problems: one line
};

std::vector<Finding> Diagnose(const DoctorFacts& facts);
bool HasProblem(const std::vector<Finding>& findings);

// "[OK] subject: detail" lines; a problem adds its cause and fix lines.
std::string FindingsText(const std::vector<Finding>& findings);
std::string FindingsJson(const DoctorFacts& facts, const std::vector<Finding>& findings);

} // namespace ondrel
