#include "shell/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrel {
namespace {

std::string ErrnoText(const char* what, int err)
{
    return std::string(what) + ": " + std::strerror(err);
}

int CreateTemporary(const std::filesystem::path& target, unsigned mode, std::string& tmpPath, std::string& reason)
{
    std::filesystem::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    const std::string stem = "." + target.filename().string() + ".tmp";
    std::random_device rd;
    std::mt19937 gen(rd());
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(gen()));
        tmpPath = (dir / (stem + suffix)).string();
        const int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            // Marks the file as being written: RemoveStaleTemporaries leaves it alone.
            ::flock(fd, LOCK_EX);
            return fd;
        }
        if (errno != EEXIST) {
            reason = ErrnoText("create temporary file", errno);
            return -1;
        }
    }
    reason = "create temporary file: no free name";
    return -1;
}

constexpr std::string_view kTmpMark = ".tmp";
constexpr std::size_t kSuffixLength = 8;

// ".<target>.tmp" and eight lower-case hex digits; the target's name when
// the file is one.
std::optional<std::string> TemporaryTarget(std::string_view name)
{
    if (name.size() < 1 + 1 + kTmpMark.size() + kSuffixLength || name[0] != '.')
        return std::nullopt;
    const std::string_view suffix = name.substr(name.size() - kSuffixLength);
    if (!std::all_of(suffix.begin(), suffix.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'); }))
        return std::nullopt;
    const std::string_view rest = name.substr(1, name.size() - 1 - kSuffixLength);
    if (!rest.ends_with(kTmpMark))
        return std::nullopt;
    return std::string(rest.substr(0, rest.size() - kTmpMark.size()));
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::string& reason)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            reason = ErrnoText("write", n < 0 ? errno : EIO);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int RemoveStaleTemporaries(const std::string& folder, const std::string& targetName)
{
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        const std::optional<std::string> target = TemporaryTarget(name);
        if (!target || (!targetName.empty() && *target != targetName))
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Unlocked: its writer is gone (a lock dies with its process).
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::unlink(entry.path().c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

int CreateLockedTemporary(const std::string& path, unsigned mode, std::string& tmpPath, std::string& reason)
{
    const std::filesystem::path target(path);
    RemoveStaleTemporaries(target.parent_path().empty() ? std::string(".") : target.parent_path().string(),
                           target.filename().string());
    return CreateTemporary(target, mode, tmpPath, reason);
}

IoResult WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> data, unsigned newFileMode)
{
    IoResult result = IoResult::Failure({}); // ok only once the target has its new bytes
    const std::filesystem::path target(path);
    std::string tmpPath;
    const int fd = CreateLockedTemporary(path, newFileMode, tmpPath, result.reason);
    if (fd < 0)
        return result;

    // Replacing a file keeps its permissions.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);

    bool ok = WriteAll(fd, data.data(), data.size(), result.reason);
    if (ok && ::fsync(fd) != 0) {
        result.reason = ErrnoText("fsync", errno);
        ok = false;
    }
    if (ok && ::rename(tmpPath.c_str(), path.c_str()) != 0) {
        result.reason = ErrnoText("rename", errno);
        ok = false;
    }
    if (!ok)
        ::unlink(tmpPath.c_str());
    // Closed only now: the lock marks the temporary as live until it has its
    // name. The bytes reached the disk at fsync, so close cannot lose them.
    ::close(fd);
    if (!ok)
        return result;

    // Make the rename itself durable; a folder that cannot be synced is no failure.
    const std::string dir = target.parent_path().empty() ? std::string(".") : target.parent_path().string();
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    result.ok = true;
    return result;
}

} // namespace ondrel
