#include "BuildInfo.h"
#include "shell/SystemInfo.h"

#include <gtest/gtest.h>

#include <regex>

using namespace ondrel;

namespace {

TEST(SystemInfo, WindowsVersionTable)
{
    struct Case {
        int major, minor, platform;
        TOSType type;
        const char* name;
    };
    const Case cases[] = {
        {3, 51, kPlatformNT, OS_WinNT351, "WinNT"},
        {4, 0, kPlatformWin9x, OS_Win95, "Win95"},
        {4, 10, kPlatformWin9x, OS_Win98, "Win98"},
        {4, 90, kPlatformWin9x, OS_WinME, "WinME"},
        {4, 0, kPlatformNT, OS_WinNT40, "WinNT"},
        {5, 0, kPlatformNT, OS_Win2000, "Win2000"},
        {5, 1, kPlatformNT, OS_WinXP, "WinXP"},
        {6, 0, kPlatformNT, OS_Vista, "Vista"},
        {6, 1, kPlatformNT, OS_Win7, "Win7"},
        {6, 2, kPlatformNT, OS_Win8, "Win8"},
        {6, 3, kPlatformNT, OS_Win8_1, "Win8.1"},
        {6, 4, kPlatformNT, OS_Win10, "Win10"},
        {10, 0, kPlatformNT, OS_Win10, "Win10"}, // Windows 11 reports 10.0 too
        {10, 1, kPlatformNT, OS_Next_Win10, "Next Win10"},
        // Combinations outside the table.
        {4, 0, kPlatformWin32s, OS_Unknown, "Unknown"},
        {4, 20, kPlatformWin9x, OS_Unknown, "Unknown"},
        {5, 2, kPlatformNT, OS_Unknown, "Unknown"},
        {6, 5, kPlatformNT, OS_Unknown, "Unknown"},
        {10, 2, kPlatformNT, OS_Unknown, "Unknown"},
        {11, 0, kPlatformNT, OS_Unknown, "Unknown"},
        {0, 0, kPlatformNT, OS_Unknown, "Unknown"},
    };
    for (const auto& c : cases) {
        TOSType t = OSTypeFromVersion(c.major, c.minor, c.platform);
        EXPECT_EQ(t, c.type) << c.major << "." << c.minor << " platform " << c.platform;
        EXPECT_EQ(OSTypeName(t), c.name);
    }
    EXPECT_EQ(OSTypeName(OS_WinXP, "Service Pack 3"), "WinXP Service Pack 3");
    EXPECT_EQ(OSTypeName(OS_Unknown, ""), "Unknown");
}

TEST(SystemInfo, ThisSystem)
{
    EXPECT_EQ(GetOSType(), OS_Unknown);
    EXPECT_TRUE(std::regex_match(GetOSName(), std::regex(R"(Linux \d+\.\d+\S*)"))) << GetOSName();

    std::string name = "stale", version = "stale";
    GetExeInfo(name, version);
    EXPECT_EQ(name, "Ondrel");
    EXPECT_EQ(version, ONDREL_VERSION_TEXT);
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << version;

    for (const std::string& s : {ComputerName(), UserName()}) {
        EXPECT_FALSE(s.empty());
        EXPECT_LE(s.size(), 255u);
    }
}

} // namespace
