#pragma once
// The diagnostic log (Ondrel.log): UTF-8 with CR LF, one line per entry,
// "yyyy/mm/dd hh:nn:ss text". LogWrite writes only while the log switch is on
// and for at most 30 minutes after LogStartTime; LogWriteAlways writes in any
// case. Writing never throws: a log that cannot be written is skipped, and the
// failure is remembered for LastError().
//
// One Log object exists per process (created with the folder tree); it is
// passed to whoever logs. Calls are serialised internally so the CLI and
// tests may log from any thread, but the GUI logs from its main thread only.

#include "shell/OndrelConst.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace ondrel {

class Settings;

class Log {
public:
    // logFile: full path of Ondrel.log. settings: the environment settings
    // whose index 4 is the log switch (may be null: switch off, nothing stored).
    Log(std::string logFile, Settings* settings);

    void LogWrite(std::string_view text);
    void LogWriteAlways(std::string_view text);
    // name=value lines of the design's log style.
    void LogValue(std::string_view name, std::string_view value) { LogWrite(std::string(name) + "=" + std::string(value)); }

    // The system-information block; also starts a new 30-minute period.
    void LogSystemInfo();

    void RestartLimit();                 // LogStartTime = now
    void SetDeletePending(bool pending); // delete the file before the next line
    bool DeletePending() const;

    const std::string& FileName() const { return file_; }
    std::string LastError() const;

    // Tests move the clock used for the 30-minute limit and time stamps.
    void SetClockForTest(std::function<TDateTime()> now);

private:
    void writeLine(std::string_view text);

    mutable std::mutex mutex_;
    std::string file_;
    Settings* settings_;
    TDateTime startTime_;
    bool deletePending_ = false;
    std::string lastError_;
    std::function<TDateTime()> now_;
};

} // namespace ondrel
