// Temporaries of atomic writes: a killed writer's leftovers are removed, a
// live writer's (locked) temporary and files of other names are kept.
#include "shell/AtomicFile.h"
#include "shell/Environment.h"
#include "support/ShellServicesFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ondrel {
namespace {

namespace fs = std::filesystem;

// Creates or truncates the file with a short body, enough to leave a name on disk for the removal
// to find; the content is never checked.
void Touch(const fs::path& p)
{
    std::ofstream(p) << "partial";
}

// Each test takes its working directory from the fixture's Home().
class StaleTemporaries : public test::TempHomeTest {};

TEST_F(StaleTemporaries, OnlyUnlockedFilesOfThePatternGo)
{
    const fs::path dir = fs::path(Home()) / "d";
    fs::create_directories(dir);
    // Of these, only the first two are removed below; the third has a character after its eight
    // hex digits, so it doesn't match the pattern and stays.
    const char* stale[] = {".a.thm.tmp0123abcd", ".Ondrel.ini.tmpffffffff", "..tmp00000000x"};
    const char* kept[] = {"a.thm.tmp0123abcd",  // no leading dot
                          ".a.thm.tmp0123abc",  // seven digits
                          ".a.thm.tmp0123ABCD", // upper case is not ours
                          ".a.thm.tmpX0123abcd", "a.thm", ".hidden"};
    for (const char* n : stale)
        Touch(dir / n);
    for (const char* n : kept)
        Touch(dir / n);
    // A writer still at work holds its temporary locked.
    Touch(dir / ".live.thm.tmp11112222");
    const int fd = ::open((dir / ".live.thm.tmp11112222").c_str(), O_RDONLY);
    // An exclusive flock held through fd keeps this temporary in place: RemoveStaleTemporaries is
    // expected to leave a locked file alone until the lock is released.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    // With a target name given, only that target's temporaries count: one stale name of a.thm
    // goes, and the other target's name waits for the next call.
    EXPECT_EQ(RemoveStaleTemporaries(dir.string(), "a.thm"), 1) << "only the named target's";
    EXPECT_FALSE(fs::exists(dir / ".a.thm.tmp0123abcd"));
    EXPECT_EQ(RemoveStaleTemporaries(dir.string()), 1); // "..tmp00000000x" is not of the pattern
    EXPECT_FALSE(fs::exists(dir / ".Ondrel.ini.tmpffffffff"));
    EXPECT_TRUE(fs::exists(dir / "..tmp00000000x"));
    for (const char* n : kept)
        EXPECT_TRUE(fs::exists(dir / n)) << n;
    EXPECT_TRUE(fs::exists(dir / ".live.thm.tmp11112222"));
    ::close(fd);
    // Once close releases the lock, this is the only file of the pattern left, so exactly one is
    // removed.
    EXPECT_EQ(RemoveStaleTemporaries(dir.string()), 1) << "its writer is gone";
}

TEST_F(StaleTemporaries, AWriteAndAStartCleanUp)
{
    const fs::path dir = fs::path(Home()) / "d";
    fs::create_directories(dir);
    Touch(dir / ".x.thm.tmp00000001");
    // A successful atomic write to x.thm also removes the leftover temporary of that same target.
    ASSERT_TRUE(WriteFileAtomically((dir / "x.thm").string(), std::string("new")).ok);
    EXPECT_FALSE(fs::exists(dir / ".x.thm.tmp00000001"));

    std::string error;
    auto env = OndrelEnvironment::Create(&error);
    ASSERT_TRUE(env) << error;
    const std::string folders[] = {env->paths().ProgramDataFolder(), env->paths().SettingsHistoryFolder(),
                                   env->paths().DownloadHistoryFolder()};
    // The environment is dropped before the files are planted, so they exist when the next Create
    // runs, and that start is expected to sweep all three folders.
    env.reset();
    for (const std::string& f : folders)
        Touch(fs::path(f) / ".y.tmp0000abcd");
    env = OndrelEnvironment::Create(&error);
    ASSERT_TRUE(env) << error;
    for (const std::string& f : folders)
        EXPECT_FALSE(fs::exists(fs::path(f) / ".y.tmp0000abcd")) << f;
}

} // namespace
} // namespace ondrel
