#pragma once
// The settings history: every mission set-up that was written to a logger
// successfully, one 224-byte TSokuteiJouken per ".cfg" file in OndrelCfg,
// named from the time it was stored and the logger's ID number. At most 300
// entries; index 0 is the oldest.
//
// The set-up's PassWord is stored in clear in its file (the file format has
// always done so); it never goes to the diagnostic log.

#include "histories/HistoryFileList.h"

#include <string>
#include <string_view>
#include <vector>

namespace ondrel {

class Log;
class OndrelPaths;
class Settings;

class TDMHistory : public HistoryFileList {
public:
    TDMHistory(const OndrelPaths& paths, Log* log, HistoryOpenMode mode = HistoryOpenMode::Maintain);
    TDMHistory(std::string folder, Log* log, HistoryOpenMode mode = HistoryOpenMode::Maintain);

    // Entry idx (0 = oldest); an idx outside the list leaves the record unchanged.
    IoResult GetSokuteiJouken(int idx, TSokuteiJouken& SokuteiJouken) const;
    // Stores a set-up under the logger's ID number (16 characters; another
    // length is stored and listed now but not seen at the next start).
    IoResult PutSokuteiJouken(std::string_view OndrelID, const TSokuteiJouken& SokuteiJouken);
    // The measurement names of the entries that can be read, oldest first
    // (for making a new name unique).
    std::vector<std::string> MeasIDNames() const;
    // Entry idx, or every entry for -1.
    void DeleteSokuteiJouken(int idx);
};

// The one-time copy of an older installation's settings history (OndrelCfg
// next to the program file) into the settings-history folder, run once per
// settings file (COPY_FLG in [OLD_HISTORY]). Existing files are never
// replaced. Call it as the last start-up step, before any window exists.
void OldHistoryCopy(const OndrelPaths& paths, Settings& settings, Log* log);

} // namespace ondrel
