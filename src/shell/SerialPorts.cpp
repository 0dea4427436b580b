#include "shell/SerialPorts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>

namespace ondrel {

namespace {

struct DeviceRange {
    std::string_view prefix;
    int first; // port number of index 0
    int count;
};

// Longer prefixes first: "ttyS" must not swallow "ttyUSB".
constexpr std::array<DeviceRange, 3> kRanges{{
    {"ttyUSB", 41, 30},
    {"ttyACM", 71, 30},
    {"ttyS", 1, 40},
}};

} // namespace

std::optional<int> SerialPortNumber(std::string_view device)
{
    for (const auto& r : kRanges) {
        if (!device.starts_with(r.prefix))
            continue;
        const std::string_view digits = device.substr(r.prefix.size());
        if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0'))
            return std::nullopt;
        int index = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (ec != std::errc{} || end != digits.data() + digits.size())
            return std::nullopt;
        if (index < 0 || index >= r.count)
            return std::nullopt;
        return r.first + index;
    }
    return std::nullopt;
}

std::string SerialDeviceName(int number)
{
    for (const auto& r : kRanges)
        if (number >= r.first && number < r.first + r.count)
            return std::string(r.prefix) + std::to_string(number - r.first);
    return {};
}

std::string SerialDevicePath(int number)
{
    const std::string name = SerialDeviceName(number);
    return name.empty() ? std::string() : "/dev/" + name;
}

std::vector<SerialPort> ListSerialPorts(const std::string& sysClassTty)
{
    namespace fs = std::filesystem;
    std::vector<SerialPort> ports;
    std::error_code ec;
    fs::directory_iterator it(sysClassTty, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto number = SerialPortNumber(name);
        if (!number)
            continue;
        std::error_code ec2;
        if (!fs::exists(it->path() / "device", ec2))
            continue; // a virtual tty, no hardware
        ports.push_back({*number, name});
    }
    std::sort(ports.begin(), ports.end(), [](const SerialPort& a, const SerialPort& b) { return a.number < b.number; });
    ports.erase(std::unique(ports.begin(), ports.end(),
                            [](const SerialPort& a, const SerialPort& b) { return a.number == b.number; }),
                ports.end());
    if (ports.size() > static_cast<std::size_t>(kMaxListedSerialPorts))
        ports.resize(kMaxListedSerialPorts);
    return ports;
}

} // namespace ondrel
