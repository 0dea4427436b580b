#pragma once
// The outcome of a file or I/O operation, one shape for every layer: a
// flag, the text the user sees and the technical cause for the log. A lower
// layer that cannot word the user's message leaves it empty; the caller
// that knows the file's role fills it in.

#include <string>
#include <utility>

namespace ondrel {

struct IoResult {
    bool ok = true;
    std::string message; // for the user when !ok (may be left to the caller)
    std::string reason;  // technical cause ("write: No space left on device")

    static IoResult Success() { return {}; }
    static IoResult Failure(std::string reason, std::string message = {})
    {
        return {false, std::move(message), std::move(reason)};
    }
};

// A file written under a name that may differ from the one asked for (a
// free name such as "name (2).xlsx").
struct WrittenFile : IoResult {
    std::string path;

    static WrittenFile Failure(std::string reason) { return {IoResult::Failure(std::move(reason)), {}}; }
};

} // namespace ondrel
