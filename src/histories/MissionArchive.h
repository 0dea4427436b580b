#pragma once
// Where a mission start keeps the samples it would otherwise clear: the
// download history tells whether a logger's mission was downloaded up to its
// present sample count; if not, the downloaded record goes to a measurement
// file under archive/<ROM>/ in the data folder, named from the mission's
// start (yyyymmdd-hhnn.thm, "(2)" and on when taken), and gets the usual
// download-history entry. The window and the command line both hand these
// two functions to the start (logger/MissionControl's ArchiveHooks).

#include "shell/IoResult.h"
#include "shell/OndrelConst.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ondrel {

class Log;
class OndrelPaths;
class TDMDownloadHistory;

class MissionArchive {
public:
    // tempUnit: the display unit of the download-history statistics.
    MissionArchive(const OndrelPaths& paths, TDMDownloadHistory& downloads, int tempUnit, Log* log);
    MissionArchive(std::string archiveFolder, TDMDownloadHistory& downloads, int tempUnit, Log* log);

    static std::string FolderOf(const OndrelPaths& paths); // <data folder>/archive

    // An entry for this ROM and mission start whose device count reaches
    // ruisekiCnt. An entry that cannot be read counts as missing.
    bool Downloaded(const std::string& romStr, TDateTime missionStart, std::int32_t ruisekiCnt) const;
    // The measurement file and the download-history entry of `record`.
    WrittenFile Save(const TOndrelAll& record);

    std::function<bool(const std::string&, TDateTime, std::int32_t)> DownloadedFn() const
    {
        return [this](const std::string& rom, TDateTime start, std::int32_t n) { return Downloaded(rom, start, n); };
    }
    std::function<WrittenFile(const TOndrelAll&)> SaverFn()
    {
        return [this](const TOndrelAll& record) { return Save(record); };
    }

private:
    std::string folder_;
    TDMDownloadHistory& downloads_;
    int tempUnit_;
    Log* log_;
};

} // namespace ondrel
