// Ondrel.ini as any editor or damaged disk may leave it: every setting the
// program reads, then one rewrite, which must keep the file readable and
// store exactly what was written.
#include "FuzzTarget.h"

#include "shell/IniFile.h"
#include "shell/Settings.h"

#include <filesystem>
#include <fstream>

ONDREL_FUZZ_TARGET(SettingsFile)
{
    using namespace ondrel;
    const std::string path = ondrel::fuzz::ScratchFolder() + "/Ondrel.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    Settings settings(path);
    settings.IniAccess(false);
    for (int i = 0; i < kRecentFileCount; ++i)
        (void)settings.RecentFile(i);
    (void)settings.ExcelLastFile();
    (void)settings.OldHistoryCopyFlag();
    (void)settings.PortName();

    const auto ini = IniFile::Open(path);
    FUZZ_CHECK(ini);
    FUZZ_CHECK(ini->WriteString("FUZZ", "Written", "値 1"));
    FUZZ_CHECK(ini->ReadString("FUZZ", "Written", "") == "値 1");
    FUZZ_CHECK(ini->WriteInteger("ENVIRON", "TEMP_UNIT", 1));
    FUZZ_CHECK(ini->ReadInteger("ENVIRON", "TEMP_UNIT", 0) == 1);
    return 0;
}
