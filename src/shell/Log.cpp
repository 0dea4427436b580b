/*
 * Appends timestamped lines to the log file under one mutex, opening, writing and closing the file
 * for each line. LogWrite depends on the settings' log switch and on a 30-minute period. The
 * period starts at construction and restarts in LogSystemInfo or RestartLimit. When it runs out,
 * LogWrite writes a final line, turns the switch off and stores the settings after releasing the
 * lock. writeLine catches every error and keeps only the latest in lastError_.
 */
#include "shell/Log.h"

#include "shell/DateTime.h"
#include "shell/Settings.h"
#include "shell/SystemInfo.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace ondrel {

namespace {

// Thirty minutes as a fraction of a day, the unit in which now_() values are compared with
// startTime_.
constexpr double kLogLimitDays = 30.0 / 1440.0;

std::string SystemError(const char* what, const std::string& file)
{
    return std::string(what) + " " + file + ": " + std::strerror(errno);
}

} // namespace

Log::Log(std::string logFile, Settings* settings)
    : file_(std::move(logFile)), settings_(settings), now_([] { return Now(); })
{
    startTime_ = now_();
    if (file_.empty())
        return; // Off(): nothing is written, nothing to describe
    computerName_ = ComputerName();
    userName_ = UserName();
    std::string name;
    GetExeInfo(name, productVersion_);
}

Log& Log::Off()
{
    // A function-local static, so every caller shares one instance; its empty file name makes
    // writeLine return at once.
    static Log off("", nullptr);
    return off;
}

bool Log::Enabled() const
{
    std::lock_guard lock(mutex_);
    return !file_.empty() && settings_ && settings_->LogSwitch();
}

void Log::LogWrite(std::string_view text)
{
    bool limitReached = false;
    {
        std::lock_guard lock(mutex_);
        if (!settings_ || !settings_->LogSwitch())
            return;
        if (now_() > startTime_ + kLogLimitDays) {
            writeLine("stop logging for limit 30 min");
            // Turning the switch off makes later LogWrite calls return early, so the stop line is
            // written once.
            settings_->SetValue(kProcessingAnalysis, 0);
            limitReached = true;
        } else {
            writeLine(text);
        }
    }
    // Stored outside the lock: storing the settings logs through this object.
    if (limitReached) {
        try {
            settings_->IniAccess(true);
        } catch (...) {
            // The switch is off in memory either way; the file keeps its value.
        }
    }
}

void Log::LogWriteAlways(std::string_view text)
{
    std::lock_guard lock(mutex_);
    writeLine(text);
}

void Log::writeLine(std::string_view text)
{
    if (file_.empty())
        return;
    // Logging must never stop the program: contain every failure here.
    try {
        appendLine(text);
    } catch (const std::exception& e) {
        lastError_ = e.what();
    } catch (...) {
        lastError_ = "unknown error";
    }
}

void Log::appendLine(std::string_view text)
{
    // The file is deleted just before the next line, so it restarts with that line. A failed
    // delete is recorded, but the line is still appended.
    if (deletePending_) {
        deletePending_ = false;
        if (::unlink(file_.c_str()) != 0 && errno != ENOENT)
            lastError_ = SystemError("cannot delete", file_);
    }

    std::string line = FormatDateTime("yyyy/mm/dd hh:nn:ss", now_());
    line += ' ';
    line += text;
    line += "\r\n";

    int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        lastError_ = SystemError("cannot open", file_);
        return;
    }
    // One write per line: lines of concurrent writers never interleave.
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        // A write interrupted by a signal is retried, and a short write continues with the rest of
        // the line.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            lastError_ = SystemError("cannot write", file_);
            break;
        }
        p += n;
        left -= std::size_t(n);
    }
    // A close error is recorded only when the whole line was written, so an earlier write error
    // stays in lastError_.
    if (::close(fd) != 0 && left == 0)
        lastError_ = SystemError("cannot close", file_);
}

void Log::LogSystemInfo()
{
    std::string computer, user;
    {
        std::lock_guard lock(mutex_);
        startTime_ = now_();
        computer = computerName_;
        user = userName_;
    }
    // The names are copied under the lock and logged after it is released, because LogWrite takes
    // the same non-recursive mutex.
    LogWrite("ComputerName=" + computer);
    LogWrite("UserName=" + user);
    LogWrite("OS=" + GetOSName());

    std::string name, version;
    GetExeInfo(name, version);
    {
        std::lock_guard lock(mutex_);
        productVersion_ = version;
    }
    LogWrite("ProductName=" + name + " " + "jp");
    LogWrite("Version=" + version);
}

void Log::RestartLimit()
{
    std::lock_guard lock(mutex_);
    startTime_ = now_();
}

void Log::SetDeletePending(bool pending)
{
    std::lock_guard lock(mutex_);
    deletePending_ = pending;
}

bool Log::DeletePending() const
{
    std::lock_guard lock(mutex_);
    return deletePending_;
}

std::string Log::LastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::string Log::ProductVersion() const
{
    std::lock_guard lock(mutex_);
    return productVersion_;
}

void Log::SetClockForTest(std::function<TDateTime()> now)
{
    std::lock_guard lock(mutex_);
    // An empty function restores the system clock, so now_ is never left empty.
    now_ = now ? std::move(now) : std::function<TDateTime()>([] { return Now(); });
}

} // namespace ondrel
