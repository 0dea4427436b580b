#pragma once
// Replacing a file so that a crash or a full disk never leaves it half
// written: the bytes go to a temporary file in the target's folder, reach the
// disk, and only then take the target's name. When anything fails the
// previous file (if any) is untouched and the temporary file is removed.

#include "shell/IoResult.h"

#include <cstdint>
#include <span>
#include <string>

namespace ondrel {

// Writes `data` as the whole content of `path`. A file that is replaced keeps
// its permission bits; a new one gets `newFileMode` (less the umask). The
// temporary file's name begins with "." and ends in ".tmp" plus eight hex
// digits, so a leftover never looks like one of the program's files.
// The writer holds an exclusive lock (flock) on its temporary file until the
// rename, and first removes what a killed writer of the same target left.
IoResult WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> data, unsigned newFileMode = 0666);

// Removes the temporary files of this naming pattern in `folder` that no
// writer holds (left by a program that was killed or lost its power), only
// those of `targetName` when given. Returns how many were removed.
int RemoveStaleTemporaries(const std::string& folder, const std::string& targetName = {});

// For writers that cannot hand their bytes over at once (a library writing
// its own file): a temporary file beside `path` of the naming pattern above,
// created and locked as WriteFileAtomically does once it has removed what a
// killed writer of the same target left. The lock lasts while the returned
// descriptor is open; -1 and `reason` on failure.
int CreateLockedTemporary(const std::string& path, unsigned mode, std::string& tmpPath, std::string& reason);

inline IoResult WriteFileAtomically(const std::string& path, const std::string& data, unsigned newFileMode = 0666)
{
    return WriteFileAtomically(
        path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
        newFileMode);
}

} // namespace ondrel
