#include "shell/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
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
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            reason = ErrnoText("create temporary file", errno);
            return -1;
        }
    }
    reason = "create temporary file: no free name";
    return -1;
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

IoResult WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> data, unsigned newFileMode)
{
    IoResult result = IoResult::Failure({}); // ok only once the target has its new bytes
    const std::filesystem::path target(path);
    std::string tmpPath;
    const int fd = CreateTemporary(target, newFileMode, tmpPath, result.reason);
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
    if (::close(fd) != 0 && ok) {
        result.reason = ErrnoText("close", errno);
        ok = false;
    }
    if (ok && ::rename(tmpPath.c_str(), path.c_str()) != 0) {
        result.reason = ErrnoText("rename", errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(tmpPath.c_str());
        return result;
    }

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
