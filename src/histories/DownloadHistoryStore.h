#pragma once
// The download history: a summary (TDownloadInfo, 240 bytes) of every
// successful download, one ".Tdd" file each in OndrelTdd, named from the
// time of the download and the logger's ROM ID. At most 300 entries; index 0
// is the oldest.

#include "histories/HistoryFileList.h"

#include <functional>
#include <string>

namespace ondrel {

class Log;
class OndrelPaths;

// Statistics of a downloaded record as stored: every sample converted to the
// display unit given (0 °C, 1 °F) and rounded to a tenth (halves to even)
// before it is summed and compared. Without samples the average is 0, the
// minimum 99999.0 and the maximum -99999.0.
TDownloadInfo MakeDownloadInfo(const TOndrelAll& dt, int tempUnit);

class TDMDownloadHistory : public HistoryFileList {
public:
    TDMDownloadHistory(const OndrelPaths& paths, Log* log, HistoryOpenMode mode = HistoryOpenMode::Maintain);
    TDMDownloadHistory(std::string folder, Log* log, HistoryOpenMode mode = HistoryOpenMode::Maintain);

    // Entry idx (0 = oldest); an idx outside the list leaves the record unchanged.
    IoResult GetDownloadInfo(int idx, TDownloadInfo& DownloadInfo) const;
    // Stores the summary of a download; tempUnit is the display unit selected now.
    IoResult PutDownloadInfo(const TOndrelAll& dt, int tempUnit);
    // PutDownloadInfo with the unit bound, for a download session.
    std::function<IoResult(const TOndrelAll&)> Appender(int tempUnit)
    {
        return [this, tempUnit](const TOndrelAll& dt) { return PutDownloadInfo(dt, tempUnit); };
    }
    // Entry idx, or every entry for -1.
    void DeleteDownloadInfo(int idx);
};

} // namespace ondrel
