// The connection check's facts from a fake sysfs and /dev tree, and the
// probe on a simulated logger.
#include "support/SimRig.h"

#include "logger/DoctorFactGatherer.h"
#include "logger/sim/SimStateFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace ondrel {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

void UsbDevice(const fs::path& sys, const std::string& name, const char* vendor, const char* product, int bus, int dev,
               const char* driver)
{
    const fs::path d = sys / "bus/usb/devices" / name;
    Write(d / "idVendor", std::string(vendor) + "\n");
    Write(d / "idProduct", std::string(product) + "\n");
    Write(d / "busnum", std::to_string(bus) + "\n");
    Write(d / "devnum", std::to_string(dev) + "\n");
    const fs::path iface = sys / "bus/usb/devices" / (name + ":1.0");
    fs::create_directories(iface);
    if (driver) {
        fs::create_directories(sys / "bus/usb/drivers" / driver);
        fs::create_directory_symlink(sys / "bus/usb/drivers" / driver, iface / "driver");
    }
}

TEST(DoctorFactGatherer, ReadsAdaptersModulesRuleAndSerialPortsFromTheTree)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path sys = root / "sys", dev = root / "dev";
    UsbDevice(sys, "1-1.2", "04fa", "2490", 1, 4, "ds2490");
    UsbDevice(sys, "2-3", "04FA", "2490", 2, 17, nullptr);
    UsbDevice(sys, "1-1.3", "046d", "c52b", 1, 5, nullptr); // a mouse
    Write(dev / "bus/usb/001/004", "");
    Write(dev / "bus/usb/002/017", "");
    fs::create_directories(sys / "module/ds2490");
    fs::create_directories(sys / "module/wire");
    Write(root / "etc/rules/50-other.rules", "# 04fa 2490 in a comment only\n");
    Write(root / "lib/rules/60-ondrel-ds2490.rules",
          "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"04fa\", ATTR{idProduct}==\"2490\", GROUP=\"plugdev\"\n");
    for (const char* tty : {"ttyS0", "ttyUSB0", "ttyACM1"})
        fs::create_directories(sys / "class/tty" / tty / "device");
    fs::create_directories(sys / "class/tty/tty1");    // a console: no device, not a port
    fs::create_directories(sys / "class/tty/ttyUSB9"); // listed without hardware
    Write(dev / "ttyUSB0", "");
    Write(dev / "ttyACM1", "");

    DoctorRoots roots;
    roots.sys = sys.string();
    roots.dev = dev.string();
    roots.udevRuleDirs = {(root / "etc/rules").string(), (root / "lib/rules").string()};
    roots.mayReadWrite = [&](const std::string& path) { return path == (dev / "bus/usb/002/017").string(); };
    roots.openSerial = [&](const std::string& path) { return path.ends_with("ttyUSB0") ? 0 : EACCES; };
    const DoctorFacts f = GatherDoctorFacts(roots);

    ASSERT_EQ(f.usbAdapters.size(), 2u);
    EXPECT_EQ(f.usbAdapters[0].sysName, "1-1.2");
    EXPECT_EQ(f.usbAdapters[0].NodePath(), "/dev/bus/usb/001/004");
    EXPECT_EQ(f.usbAdapters[0].kernelDriver, "ds2490");
    EXPECT_TRUE(f.usbAdapters[0].nodeExists);
    EXPECT_FALSE(f.usbAdapters[0].mayOpen);
    EXPECT_EQ(f.usbAdapters[1].busNumber, 2);
    EXPECT_EQ(f.usbAdapters[1].deviceNumber, 17);
    EXPECT_EQ(f.usbAdapters[1].kernelDriver, "");
    EXPECT_TRUE(f.usbAdapters[1].mayOpen);
    EXPECT_TRUE(f.ds2490ModuleLoaded);
    EXPECT_TRUE(f.w1ModuleLoaded);
    EXPECT_EQ(f.udevRule, (root / "lib/rules/60-ondrel-ds2490.rules").string());

    ASSERT_EQ(f.serialPorts.size(), 3u);
    EXPECT_EQ(f.serialPorts[0].device, (dev / "ttyS0").string());
    EXPECT_EQ(f.serialPorts[0].openError, ENOENT); // no device node
    EXPECT_EQ(f.serialPorts[1].number, 41);
    EXPECT_TRUE(f.serialPorts[1].opens);
    EXPECT_EQ(f.serialPorts[2].number, 72);
    EXPECT_EQ(f.serialPorts[2].openError, EACCES);
    EXPECT_FALSE(f.serialPorts[2].group.empty()); // the group of the file's owner

    // An empty tree: nothing found, nothing invented.
    DoctorRoots empty;
    empty.sys = (root / "none").string();
    empty.dev = (root / "none").string();
    empty.udevRuleDirs = {};
    const DoctorFacts none = GatherDoctorFacts(empty);
    EXPECT_TRUE(none.usbAdapters.empty());
    EXPECT_TRUE(none.serialPorts.empty());
    EXPECT_FALSE(none.ds2490ModuleLoaded);
    EXPECT_EQ(none.udevRule, "");
}

TEST(DoctorFactGatherer, ProbeResetsAndListsTheRoms)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("logger.sim").toStdString();
    ASSERT_TRUE(SaveSimState(file, NewSimState(Ds1921Model::G, 0x123456789, test::kT0)).ok);
    const PortProbe p = ProbePort("sim:" + file);
    EXPECT_EQ(p.load, kResultSuccess);
    EXPECT_EQ(p.session, kResultSuccess);
    EXPECT_TRUE(p.presence);
    ASSERT_EQ(p.roms.size(), 1u);
    EXPECT_TRUE(p.roms[0].ends_with("00012345678921")) << p.roms[0];

    const PortProbe unknown = ProbePort("bogus");
    EXPECT_EQ(unknown.load, kResultDriverMissing);
    EXPECT_FALSE(unknown.loadMessage.empty());
}

} // namespace
} // namespace ondrel
