#pragma once
// One fuzz target per reader of outside bytes. Each file in targets/ defines
// its body with ONDREL_FUZZ_TARGET(Name); the libFuzzer build makes it the
// program's LLVMFuzzerTestOneInput, the normal build registers it with the
// corpus replay (fuzz_replay), so every committed input runs in the suite.
//
// A target returns 0. A fault is a crash, a sanitizer report, an uncaught
// exception or a broken round trip (FUZZ_CHECK aborts).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ondrel::fuzz {

using TargetFunction = int (*)(const std::uint8_t* data, std::size_t size);

// Registers a target under its name (the folder of its corpus).
bool Register(const char* name, TargetFunction run);

// A private folder for targets that need files (made once, kept per process).
const std::string& ScratchFolder();

// A QGuiApplication on the offscreen platform, for targets that draw text.
void EnsureGuiApplication();

[[noreturn]] inline void CheckFailed(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
    std::abort();
}

} // namespace ondrel::fuzz

#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::ondrel::fuzz::CheckFailed(#cond, __FILE__, __LINE__);                                                    \
    } while (0)

#ifdef ONDREL_LIBFUZZER
#define ONDREL_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#else
#define ONDREL_FUZZ_TARGET(name)                                                                                       \
    static int name##Fuzz(const std::uint8_t* data, std::size_t size);                                                 \
    [[maybe_unused]] static const bool name##Registered = ::ondrel::fuzz::Register(#name, name##Fuzz);                 \
    static int name##Fuzz(const std::uint8_t* data, std::size_t size)
#endif
