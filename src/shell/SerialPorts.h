#pragma once
// Serial ports as the settings know them: one integer 1..100 per port.
// Linux names its serial devices, so a fixed mapping gives each device its
// number and back:
//
//   ttyS0   .. ttyS39    ->  1 .. 40
//   ttyUSB0 .. ttyUSB29  -> 41 .. 70
//   ttyACM0 .. ttyACM29  -> 71 .. 100
//
// Devices outside these ranges have no number and are not offered.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel {

struct SerialPort {
    int number = 0;     // 1..100
    std::string device; // "ttyUSB0"
};

inline constexpr int kMaxListedSerialPorts = 21; // the list keeps at most 21
inline constexpr int kMaxShownSerialPorts = 20;  // the window shows at most 20

// "ttyUSB3" -> 44; nullopt for a name outside the mapping.
std::optional<int> SerialPortNumber(std::string_view device);
// 44 -> "ttyUSB3"; "" for a number outside 1..100.
std::string SerialDeviceName(int number);
// 44 -> "/dev/ttyUSB3"; "" for a number outside 1..100.
std::string SerialDevicePath(int number);

// The serial devices present: entries of sysClassTty (normally
// /sys/class/tty) that have a "device" entry and a name in the mapping.
// Distinct numbers in ascending order, at most kMaxListedSerialPorts.
std::vector<SerialPort> ListSerialPorts(const std::string& sysClassTty = "/sys/class/tty");

} // namespace ondrel
