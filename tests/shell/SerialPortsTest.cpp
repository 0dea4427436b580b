// Serial-port numbering and the list of present ports.
#include "shell/SerialPorts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ondrel {
namespace {

namespace fs = std::filesystem;

TEST(SerialPorts, NumberMappingTable)
{
    struct Case {
        const char* device;
        std::optional<int> number;
    };
    const Case cases[] = {
        {"ttyS0", 1},
        {"ttyS39", 40},
        {"ttyS40", std::nullopt},
        {"ttyUSB0", 41},
        {"ttyUSB29", 70},
        {"ttyUSB30", std::nullopt},
        {"ttyACM0", 71},
        {"ttyACM29", 100},
        {"ttyACM30", std::nullopt},
        {"ttyS", std::nullopt},
        {"ttyS01", std::nullopt},
        {"ttyS-1", std::nullopt},
        {"ttyUSB1x", std::nullopt},
        {"tty0", std::nullopt},
        {"console", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SerialPortNumber(c.device), c.number) << c.device;
        if (c.number) {
            EXPECT_EQ(SerialDeviceName(*c.number), c.device);
        }
    }
    for (int n : {0, 101, -3})
        EXPECT_EQ(SerialDeviceName(n), "") << n;
    EXPECT_EQ(SerialDevicePath(44), "/dev/ttyUSB3");
}

class SerialPortListTest : public ::testing::Test {
protected:
    void addTty(const std::string& name, bool withDevice)
    {
        fs::create_directories(fs::path(dir.path().toStdString()) / name);
        if (withDevice)
            fs::create_directories(fs::path(dir.path().toStdString()) / name / "device");
    }
    QTemporaryDir dir;
};

TEST_F(SerialPortListTest, ListsPresentDevicesInPortOrder)
{
    addTty("ttyUSB0", true);
    addTty("ttyS2", true);
    addTty("ttyS0", true);
    addTty("ttyACM1", true);
    addTty("tty1", true);     // a virtual console
    addTty("ttyS5", false);   // no hardware behind it
    addTty("ttyUSB31", true); // outside the mapping
    const auto ports = ListSerialPorts(dir.path().toStdString());
    std::vector<std::string> names;
    for (const auto& p : ports)
        names.push_back(p.device);
    EXPECT_EQ(names, (std::vector<std::string>{"ttyS0", "ttyS2", "ttyUSB0", "ttyACM1"}));
    EXPECT_EQ(ports[2].number, 41);
}

TEST_F(SerialPortListTest, KeepsTheLowestTwentyOne)
{
    for (int i = 0; i < 25; ++i)
        addTty("ttyS" + std::to_string(i), true);
    const auto ports = ListSerialPorts(dir.path().toStdString());
    ASSERT_EQ(ports.size(), static_cast<std::size_t>(kMaxListedSerialPorts));
    EXPECT_EQ(ports.front().number, 1);
    EXPECT_EQ(ports.back().number, 21);
}

TEST(SerialPorts, MissingFolderGivesNoPorts)
{
    EXPECT_TRUE(ListSerialPorts("/nonexistent/sys/class/tty").empty());
}

} // namespace
} // namespace ondrel
