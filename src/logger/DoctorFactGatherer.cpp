#include "logger/DoctorFactGatherer.h"

#include "shell/SerialPorts.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ondrel {

namespace fs = std::filesystem;

namespace {

std::string FirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

int ToInt(const std::string& text)
{
    try {
        return std::stoi(text);
    } catch (...) {
        return 0;
    }
}

// The driver bound to one of the device's interfaces ("1-1.2:1.0/driver").
std::string InterfaceDriver(const fs::path& usbDevices, const std::string& device)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(usbDevices, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(device + ":"))
            continue;
        const fs::path link = entry.path() / "driver";
        if (fs::is_symlink(link, ec))
            return fs::read_symlink(link, ec).filename().string();
    }
    return {};
}

std::vector<UsbAdapterFact> UsbAdapters(const DoctorRoots& roots)
{
    std::vector<UsbAdapterFact> out;
    const fs::path usbDevices = fs::path(roots.sys) / "bus/usb/devices";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(usbDevices, ec)) {
        const fs::path dir = entry.path();
        if (Lower(FirstLine(dir / "idVendor")) != kDs2490VendorId
            || Lower(FirstLine(dir / "idProduct")) != kDs2490ProductId)
            continue;
        UsbAdapterFact a;
        a.sysName = dir.filename().string();
        a.busNumber = ToInt(FirstLine(dir / "busnum"));
        a.deviceNumber = ToInt(FirstLine(dir / "devnum"));
        a.kernelDriver = InterfaceDriver(usbDevices, a.sysName);
        char node[32];
        std::snprintf(node, sizeof node, "bus/usb/%03d/%03d", a.busNumber, a.deviceNumber);
        const std::string path = (fs::path(roots.dev) / node).string();
        a.nodeExists = fs::exists(path, ec);
        a.mayOpen = a.nodeExists && roots.mayReadWrite(path);
        out.push_back(std::move(a));
    }
    std::sort(out.begin(), out.end(), [](const UsbAdapterFact& x, const UsbAdapterFact& y) {
        return std::pair(x.busNumber, x.deviceNumber) < std::pair(y.busNumber, y.deviceNumber);
    });
    return out;
}

bool RuleCoversAdapter(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string l = Lower(line);
        if (!l.starts_with("#") && l.find(kDs2490VendorId) != std::string::npos
            && l.find(kDs2490ProductId) != std::string::npos)
            return true;
    }
    return false;
}

std::string UdevRule(const DoctorRoots& roots)
{
    for (const std::string& dir : roots.udevRuleDirs) {
        std::error_code ec;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.path().extension() == ".rules")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files)
            if (RuleCoversAdapter(f))
                return f.string();
    }
    return {};
}

bool ProcessHasGroup(gid_t gid)
{
    if (getegid() == gid)
        return true;
    const int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(n, 0)));
    const int got = getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

bool UserListedInGroup(gid_t gid)
{
    const passwd* pw = getpwuid(geteuid());
    if (!pw)
        return false;
    int n = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) < 0) {
        groups.resize(static_cast<std::size_t>(n));
        if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) < 0)
            return false;
    }
    return std::find(groups.begin(), groups.begin() + n, gid) != groups.begin() + n;
}

std::vector<SerialPortFact> SerialPorts(const DoctorRoots& roots)
{
    // Every mapped device the kernel lists with hardware behind its name;
    // unlike the environment window's list, not cut at 21.
    std::vector<SerialPortFact> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(roots.sys) / "class/tty", ec)) {
        const std::string name = entry.path().filename().string();
        const std::optional<int> number = SerialPortNumber(name);
        std::error_code ec2;
        if (!number || !fs::exists(entry.path() / "device", ec2))
            continue;
        SerialPortFact p;
        p.number = *number;
        p.device = (fs::path(roots.dev) / name).string();
        struct stat st {};
        if (::stat(p.device.c_str(), &st) != 0) {
            p.openError = ENOENT;
        } else {
            p.openError = roots.openSerial(p.device);
            p.opens = p.openError == 0;
            if (const group* g = getgrgid(st.st_gid))
                p.group = g->gr_name;
            p.inGroupNow = ProcessHasGroup(st.st_gid);
            p.inGroupListed = UserListedInGroup(st.st_gid);
        }
        out.push_back(std::move(p));
    }
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.number < y.number; });
    return out;
}

std::string RomText(const RomCode& rom)
{
    std::string text;
    for (int i = 7; i >= 0; --i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", rom[static_cast<std::size_t>(i)]);
        text += hex;
    }
    return text;
}

} // namespace

std::string CurrentUserName()
{
    const passwd* pw = getpwuid(geteuid());
    return pw ? std::string(pw->pw_name) : std::string();
}

DoctorFacts GatherDoctorFacts(const DoctorRoots& given)
{
    DoctorRoots roots = given;
    if (!roots.mayReadWrite)
        roots.mayReadWrite = [](const std::string& path) { return ::access(path.c_str(), R_OK | W_OK) == 0; };
    if (!roots.openSerial)
        roots.openSerial = [](const std::string& path) {
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return errno;
            ::close(fd);
            return 0;
        };
    DoctorFacts facts;
    facts.usbAdapters = UsbAdapters(roots);
    std::error_code ec;
    facts.ds2490ModuleLoaded = fs::exists(fs::path(roots.sys) / "module/ds2490", ec);
    facts.w1ModuleLoaded = fs::exists(fs::path(roots.sys) / "module/wire", ec);
    facts.udevRule = UdevRule(roots);
    facts.serialPorts = SerialPorts(roots);
    return facts;
}

PortProbe ProbePort(const std::string& portText, TmexDriverOptions options)
{
    PortProbe p;
    p.portText = portText;
    TmexDriverLoad load = LoadTmexDriver(portText, std::move(options));
    p.load = load.result;
    p.loadMessage = load.message;
    if (!load.driver || load.result != kResultSuccess)
        return p;
    TmexDriver& d = *load.driver;
    const TmexSession session =
        d.TMExtendedStartSession(1, portText == "usb" ? kPortTypeUsb : kPortTypeSerial, nullptr);
    p.session = session < 1 ? static_cast<TmexResult>(session) : kResultSuccess;
    if (session < 1)
        return p;
    p.presence = d.TMTouchReset(session) == kResultSuccess;
    TmexStateBuffer state;
    for (int i = 0; p.presence && i < 16 && d.TMNext(session, state) == kResultSuccess; ++i) {
        TmexRom rom{};
        d.TMRom(session, state, rom);
        RomCode code{};
        for (std::size_t b = 0; b < code.size(); ++b)
            code[b] = static_cast<std::uint8_t>(rom[b]);
        p.roms.push_back(RomText(code));
    }
    d.TMEndSession(session);
    return p;
}

DoctorFacts CheckConnection(const std::string& portText, bool probe, const DoctorRoots& roots)
{
    DoctorFacts facts = GatherDoctorFacts(roots);
    facts.userName = CurrentUserName();
    facts.configuredPort = portText;
    if (probe)
        facts.probe = ProbePort(portText);
    return facts;
}

} // namespace ondrel
