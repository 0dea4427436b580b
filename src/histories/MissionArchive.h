#pragma once
// Where a mission start keeps the samples it would otherwise clear: the
// download history tells whether a logger's mission was downloaded up to its
// present sample count; if not, the downloaded record goes to a measurement
// file under archive/<ROM>/ in the data folder, named from the mission's
// start (yyyymmdd-hhnn.thm, "(2)" and on when taken), and gets the usual
// download-history entry. The window and the command line both hand it to
// the start as ArchiveHooksOf(archive, version) (logger/MissionControl).

#include "shell/IoResult.h"
#include "shell/OndrelConst.h"

#include <cstdint>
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

private:
    std::string folder_;
    TDMDownloadHistory& downloads_;
    int tempUnit_;
    Log* log_;
};

} // namespace ondrel
