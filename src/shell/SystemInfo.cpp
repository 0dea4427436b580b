#include "shell/SystemInfo.h"

#include "BuildInfo.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <vector>

namespace ondrel {

namespace {

constexpr std::size_t kMaxNameLength = 255;

std::string Limited(std::string s)
{
    if (s.size() <= kMaxNameLength)
        return s;
    // Cut at a character boundary: never leave half a UTF-8 sequence.
    std::size_t n = kMaxNameLength;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
    return s;
}

} // namespace

TOSType OSTypeFromVersion(int major, int minor, int platform)
{
    constexpr int kAny = -1;
    struct Row {
        int major, minor, platform;
        TOSType type;
    };
    static constexpr Row kTable[] = {
        {3, kAny, kAny, OS_WinNT351},
        {4, 0, kPlatformWin9x, OS_Win95},
        {4, 10, kPlatformWin9x, OS_Win98},
        {4, 90, kPlatformWin9x, OS_WinME},
        {4, kAny, kPlatformNT, OS_WinNT40},
        {5, 0, kAny, OS_Win2000},
        {5, 1, kAny, OS_WinXP},
        {6, 0, kAny, OS_Vista},
        {6, 1, kAny, OS_Win7},
        {6, 2, kAny, OS_Win8},
        {6, 3, kAny, OS_Win8_1},
        {6, 4, kAny, OS_Win10},
        {10, 0, kAny, OS_Win10},
        {10, 1, kAny, OS_Next_Win10},
    };
    for (const Row& r : kTable) {
        if (r.major == major && (r.minor == kAny || r.minor == minor) && (r.platform == kAny || r.platform == platform))
            return r.type;
    }
    return OS_Unknown;
}

std::string OSTypeName(TOSType type, const std::string& servicePack)
{
    const char* name = "Unknown";
    switch (type) {
    case OS_WinNT351:
    case OS_WinNT40: name = "WinNT"; break;
    case OS_Win2000: name = "Win2000"; break;
    case OS_WinXP: name = "WinXP"; break;
    case OS_Win95: name = "Win95"; break;
    case OS_Win98: name = "Win98"; break;
    case OS_WinME: name = "WinME"; break;
    case OS_Vista: name = "Vista"; break;
    case OS_Win7: name = "Win7"; break;
    case OS_Win8: name = "Win8"; break;
    case OS_Win8_1: name = "Win8.1"; break;
    case OS_Win10: name = "Win10"; break;
    case OS_Next_Win10: name = "Next Win10"; break;
    case OS_Unknown: break;
    }
    return servicePack.empty() ? std::string(name) : std::string(name) + " " + servicePack;
}

TOSType GetOSType()
{
    return OS_Unknown;
}

std::string GetOSName()
{
    struct utsname u {};
    if (::uname(&u) != 0)
        return "Unknown";
    return std::string(u.sysname) + " " + u.release;
}

void GetExeInfo(std::string& productName, std::string& productVersion)
{
    productName = ONDREL_PRODUCT_NAME;
    productVersion = ONDREL_VERSION_TEXT;
}

std::string ComputerName()
{
    char name[kMaxNameLength + 2] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return Limited(name);
}

std::string UserName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? std::size_t(size) : 16384);
    struct passwd pw {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !result->pw_name)
        return {};
    return Limited(result->pw_name);
}

} // namespace ondrel
