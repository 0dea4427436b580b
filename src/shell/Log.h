#pragma once
// The diagnostic log (Ondrel.log): UTF-8 with CR LF, one line per entry,
// "yyyy/mm/dd hh:nn:ss text". LogWrite writes only while the log switch is on
// and for at most 30 minutes after LogStartTime; LogWriteAlways writes in any
// case. Writing never throws: a log that cannot be written is skipped, and the
// failure is remembered for LastError(). The file is opened and closed for
// every line so that other programs can read it while we run.
//
// The log is handed to support staff: never pass it the mission password or
// any other secret, not even inside a record dump or an error text.
//
// One Log object exists per process (created with the folder tree); it is
// passed to whoever logs. Where none was given, LogOf() hands out Log::Off(),
// a log that writes nothing, so that no code tests for a missing log. Calls are serialised internally so the CLI and
// tests may log from any thread, but the GUI logs from its main thread only.

#include "shell/OndrelConst.h"

#include <concepts>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace ondrel {

class Settings;

// Booleans appear in the log as True or False.
inline const char* BoolText(bool b)
{
    return b ? "True" : "False";
}

class Log {
public:
    // logFile: full path of Ondrel.log. settings: the environment settings
    // whose index 4 is the log switch (may be null: switch off, nothing stored).
    // Starts the 30-minute period and reads computer and user names.
    Log(std::string logFile, Settings* settings);

    void LogWrite(std::string_view text);
    void LogWriteAlways(std::string_view text);
    // name=value lines.
    void LogValue(std::string_view name, std::string_view value)
    {
        LogWrite(std::string(name) + "=" + std::string(value));
    }
    // Exactly bool: a string literal must not turn into "True".
    template <typename B>
    requires std::same_as<B, bool>
    void LogValue(std::string_view name, B value) { LogValue(name, std::string_view(BoolText(value))); }

    // The system-information block; also starts a new 30-minute period.
    void LogSystemInfo();

    void RestartLimit();                 // LogStartTime = now
    void SetDeletePending(bool pending); // delete the file before the next line
    bool DeletePending() const;

    // The log that writes nothing (its file name is empty).
    static Log& Off();
    // Whether LogWrite stores lines now (switch on, a file).
    bool Enabled() const;

    const std::string& FileName() const { return file_; }
    std::string LastError() const;

    // The product version as written by LogSystemInfo (goes into downloads).
    std::string ProductVersion() const;

    // Tests move the clock used for the 30-minute limit and time stamps.
    // The current period keeps its start; call RestartLimit to begin one on
    // the new clock.
    void SetClockForTest(std::function<TDateTime()> now);

private:
    void writeLine(std::string_view text);  // mutex_ held
    void appendLine(std::string_view text); // mutex_ held; may throw

    mutable std::mutex mutex_;
    std::string file_;
    Settings* settings_;
    TDateTime startTime_;
    bool deletePending_ = false;
    std::string lastError_;
    std::function<TDateTime()> now_;
    std::string computerName_;
    std::string userName_;
    std::string productVersion_;
};

inline Log& LogOf(Log* log)
{
    return log ? *log : Log::Off();
}

// The "<name> begin" line now and "<name> end" when the scope is left, on
// every path out of it.
class LogScope {
public:
    LogScope(Log* log, std::string name) : log_(LogOf(log)), name_(std::move(name)) { log_.LogWrite(name_ + " begin"); }
    ~LogScope() { log_.LogWrite(name_ + " end"); }
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;

private:
    Log& log_;
    std::string name_;
};

} // namespace ondrel
