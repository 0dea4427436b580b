#pragma once
// What the settings history and the download history share: a folder of
// small files, one fixed-size record each, named "yyyymmddhhnnss_<id>.<ext>"
// (35 characters with a 16-character id), the sorted list of those names
// (index 0 the oldest) and the limit of 300 entries.
//
// A history file that cannot be written or read is fatal to the program.
// Nothing here ends it: the operation reports the failure with the message
// the user is to see, and the caller ends the program through its normal
// close path (so data windows holding unsaved downloads can still be saved).

#include "shell/IoResult.h"
#include "shell/OndrelConst.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel {

class Log;

inline constexpr int kHistoryLimit = 300;
inline constexpr std::size_t kHistoryNameLength = 35;

inline constexpr const char* kHistoryWriteFailedMessage = "ファイルの書き込みに失敗しました。強制終了します。";
inline constexpr const char* kHistoryReadFailedMessage = "ファイルの読み込みに失敗しました。強制終了します。";

// A history operation that fails is fatal: after its message (IoResult::message,
// shown with a warning icon) the program ends.

// Maintain: the program's own store, which removes the oldest files beyond
// the limit when it opens. ReadOnly: a look at the folder that changes
// nothing on disk (the command-line program); the list still holds only the
// newest 300 names.
enum class HistoryOpenMode { Maintain, ReadOnly };

// True for a name of the history pattern: 14 characters, "_", 16 characters,
// "." + extension (the extension compared without regard to case).
bool IsHistoryFileName(std::string_view name, std::string_view extension);

class HistoryFileList {
public:
    // folder: the history folder; extension without the dot ("cfg", "Tdd");
    // recordSize: bytes of one record; logName: the class name used in log
    // lines ("DMHistory"). Reads the folder (DataModuleCreate).
    HistoryFileList(std::string folder, std::string extension, std::size_t recordSize, std::string logName, Log* log,
                    HistoryOpenMode mode);

    const std::vector<std::string>& History() const { return FHistory; }
    int Count() const { return static_cast<int>(FHistory.size()); }
    const std::string& Folder() const { return folder_; }
    std::string PathOf(int idx) const;

    // The clock that names new files; tests set it.
    void SetClockForTest(std::function<TDateTime()> now) { now_ = std::move(now); }

protected:
    // Reads entry idx into record (recordSize bytes). An idx outside the list
    // leaves record unchanged and is no failure.
    IoResult ReadEntry(int idx, void* record, const char* method) const;
    // Stores a record under "now_id.ext", appends the name and trims.
    IoResult WriteEntry(std::string_view id, const void* record, const char* method);
    // idx = -1: every entry.
    void DeleteEntry(int idx, const char* method);

private:
    void Trim();
    void RemoveFile(const std::string& name) const;
    void LogLine(const std::string& text) const;
    void LogAlways(const std::string& text) const;

    std::string folder_;
    std::string extension_;
    std::size_t recordSize_;
    std::string logName_;
    Log* log_;
    HistoryOpenMode mode_;
    std::function<TDateTime()> now_;
    std::vector<std::string> FHistory;
};

} // namespace ondrel
