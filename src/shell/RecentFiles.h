#pragma once
// The ten most recently used measurement files, index 0 the newest, kept in
// the settings file ([履歴] "No.0" … "No.9"). The File menu shows entry i as
// "&i path" so that Alt+digit picks it.

#include "shell/Settings.h"

#include <array>
#include <string>

namespace ondrel {

class RecentFiles {
public:
    // Reads "No.0" … "No.9" (default empty).
    void Load(const Settings& settings);

    // Puts path at the top; the former entries follow in their order without
    // path (exact comparison), ten at most. All ten keys are rewritten, so a
    // list that got shorter leaves no stale entry behind in the file.
    void Update(const std::string& path, Settings& settings);

    const std::string& At(int i) const { return items_.at(i); }
    bool InUse(int i) const { return !items_.at(i).empty(); }

    // "&" + i + " " + path, or "" for an empty entry.
    std::string Caption(int i) const;
    // The path a menu caption shows: the caption without its first three
    // characters ("&3 /a/b.thm" -> "/a/b.thm").
    static std::string PathFromCaption(const std::string& caption);

private:
    std::array<std::string, kRecentFileCount> items_;
};

} // namespace ondrel
