/*
 * Keeps the file names of one history folder, each file holding one fixed-size record, in a list
 * sorted by name. Names begin with a yyyymmddhhnnss timestamp, so index 0 is the oldest. The
 * constructor scans and trims the folder. WriteEntry writes a file atomically and then appends its
 * name, and DeleteEntry removes files together with their list entries. Trim caps the list at
 * kHistoryLimit by dropping the oldest entries. In Maintain mode the dropped files are also
 * deleted; in other modes they only leave the list.
 */
#include "histories/HistoryFileList.h"

#include "shell/AtomicFile.h"
#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/OndrelCommon.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrel {
namespace fs = std::filesystem;

namespace {

// ASCII-only folding that does not depend on the locale.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// The owner's read and write bits (and search bit on a folder) that the
// program needs; a file or folder made read-only by hand is repaired
// silently, as the history has always done.
void RepairPermissions(const std::string& path, bool folder)
{
    struct stat st {};
    // A path that cannot be stat'ed is left alone, and the open or remove that follows reports the
    // failure.
    if (::stat(path.c_str(), &st) != 0)
        return;
    const mode_t need = folder ? S_IRWXU : (S_IRUSR | S_IWUSR);
    if ((st.st_mode & need) != need)
        ::chmod(path.c_str(), (st.st_mode & 07777) | need);
}

// An id becomes part of a file name: nothing in it may lead out of the folder.
std::string FileNameId(std::string_view id)
{
    std::string clean;
    for (const char c : id)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            clean += c;
    return SanitizeFileName(clean);
}

} // namespace

bool IsHistoryFileName(std::string_view name, std::string_view extension)
{
    // The layout is a 14-character timestamp, '_' at 14, a 16-character id, '.' at 31, then the
    // extension compared case-insensitively. A three-letter extension such as Tdd matches only
    // when kHistoryNameLength is 35.
    return name.size() == kHistoryNameLength && extension.size() + 1 + 14 + 1 + 16 == kHistoryNameLength
           && name[14] == '_' && name[31] == '.' && EqualsNoCase(name.substr(32), extension);
}

HistoryFileList::HistoryFileList(std::string folder, std::string extension, std::size_t recordSize, std::string logName,
                                 Log* log, HistoryOpenMode mode)
    : folder_(std::move(folder)), extension_(std::move(extension)), recordSize_(recordSize),
      logName_(std::move(logName)), log_(log), mode_(mode), now_([] { return Now(); })
{
    const LogScope scope(log_, logName_ + ".DataModuleCreate");
    std::error_code ec;
    // A missing or unreadable folder ends the scan quietly, leaving the names collected so far, or
    // an empty list.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // Directories and other non-regular entries with a matching name are skipped.
        if (IsHistoryFileName(name, extension_) && it->is_regular_file(typeError))
            FHistory.push_back(name);
    }
    std::sort(FHistory.begin(), FHistory.end());
    LogLine("Count=" + std::to_string(FHistory.size()));
    Trim();
}

std::string HistoryFileList::PathOf(int idx) const
{
    if (idx < 0 || idx >= Count())
        return {};
    return (fs::path(folder_) / FHistory[static_cast<std::size_t>(idx)]).string();
}

IoResult HistoryFileList::ReadEntry(int idx, void* record, const char* method) const
{
    IoResult status;
    if (idx < 0 || idx >= Count())
        return status;
    const LogScope scope(log_, logName_ + "." + method);
    const std::string path = PathOf(idx);
    RepairPermissions(folder_, true);
    RepairPermissions(path, false);

    std::vector<std::uint8_t> bytes(recordSize_);
    std::string reason;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("open: ") + std::strerror(errno);
    } else {
        std::size_t filled = 0;
        // Loops because read may return fewer bytes than asked. A file longer than one record is
        // read only up to the record size.
        while (filled < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                reason = std::string("read: ") + std::strerror(errno);
                break;
            }
            if (n == 0) {
                reason = "read: the file is shorter than one record";
                break;
            }
            filled += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    if (!reason.empty()) {
        status.ok = false;
        status.message = kHistoryReadFailedMessage;
        status.reason = path + ": " + reason;
        LogAlways(logName_ + "." + method + " " + status.reason);
        return status;
    }
    // The caller's record is written only after a complete read, so a failure leaves it unchanged.
    std::memcpy(record, bytes.data(), recordSize_);
    return status;
}

IoResult HistoryFileList::WriteEntry(std::string_view id, const void* record, const char* method)
{
    const LogScope scope(log_, logName_ + "." + method);
    IoResult status;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    RepairPermissions(folder_, true);

    // now_ is the injectable clock. Two writes within the same second with the same id produce the
    // same name.
    const std::string name = FormatDateTime("yyyymmddhhnnss", now_()) + "_" + FileNameId(id) + "." + extension_;
    const std::string path = (fs::path(folder_) / name).string();
    LogLine("s=" + path);
    const IoResult written = WriteFileAtomically(
        path, std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(record), recordSize_), 0644);
    if (!written.ok) {
        status.ok = false;
        status.message = kHistoryWriteFailedMessage;
        status.reason = path + ": " + written.reason;
        LogAlways(logName_ + "." + method + " " + status.reason);
        return status;
    }
    // A second entry within the same second replaced the file: listing the
    // name twice would show one file as two entries, and deleting one of
    // them would leave the other unreadable.
    if (std::find(FHistory.begin(), FHistory.end(), name) == FHistory.end())
        FHistory.push_back(name);
    Trim();
    return status;
}

void HistoryFileList::DeleteEntry(int idx, const char* method)
{
    const LogScope scope(log_, logName_ + "." + method);
    // -1 removes every entry, and any other out-of-range index does nothing.
    if (idx == -1) {
        for (const std::string& name : FHistory)
            RemoveFile(name);
        FHistory.clear();
    } else if (idx >= 0 && idx < Count()) {
        // The entry leaves the list even when the file could not be removed; RemoveFile only logs
        // that failure.
        RemoveFile(FHistory[static_cast<std::size_t>(idx)]);
        FHistory.erase(FHistory.begin() + idx);
    }
}

void HistoryFileList::Trim()
{
    // Drops from the front, which is the oldest entry because of the timestamp ordering.
    while (Count() > kHistoryLimit) {
        if (mode_ == HistoryOpenMode::Maintain)
            RemoveFile(FHistory.front());
        FHistory.erase(FHistory.begin());
    }
}

void HistoryFileList::RemoveFile(const std::string& name) const
{
    const std::string path = (fs::path(folder_) / name).string();
    RepairPermissions(folder_, true);
    std::error_code ec;
    // With the error_code overload, a file that is already gone is not an error, so only real
    // failures are logged.
    fs::remove(path, ec);
    if (ec)
        LogAlways(logName_ + " delete " + path + ": " + ec.message());
}

void HistoryFileList::LogLine(const std::string& text) const
{
    LogOf(log_).LogWrite(text);
}

void HistoryFileList::LogAlways(const std::string& text) const
{
    LogOf(log_).LogWriteAlways(text);
}

} // namespace ondrel
