#pragma once
// What the program reports about the machine it runs on: the system's name
// and version, the product's name and version, computer and user names.

#include "shell/OndrelConst.h"

#include <string>

namespace ondrel {

// Platform identifiers of the Windows version query, as recorded in old logs
// and used by the mapping below.
inline constexpr int kPlatformWin32s = 0;
inline constexpr int kPlatformWin9x = 1;
inline constexpr int kPlatformNT = 2;

// Windows version numbers to TOSType; combinations not in the table give
// OS_Unknown.
TOSType OSTypeFromVersion(int major, int minor, int platform);
// "WinNT", "Win2000", … "Next Win10", "Unknown", plus " " + servicePack when
// that is not empty.
std::string OSTypeName(TOSType type, const std::string& servicePack = {});

// This system is never one of the Windows versions above: OS_Unknown.
TOSType GetOSType();
// Kernel name and release from uname, e.g. "Linux 6.1.0-18-amd64";
// "Unknown" when uname fails.
std::string GetOSName();

// "Ondrel" and the four-part version of this build.
void GetExeInfo(std::string& productName, std::string& productVersion);

// At most 255 characters each; empty when the system does not tell.
std::string ComputerName();
std::string UserName();

} // namespace ondrel
