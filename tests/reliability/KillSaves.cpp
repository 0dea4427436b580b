// Crash-safe saves: the programs are killed (SIGKILL) at random moments while
// they write each kind of file they write, and after every kill the target
// is either the old file intact or the new one complete:
//   measurement file  ondrel-cli convert NEW.thm TARGET.thm (TARGET held the old file)
//   history entry     ondrel-cli download (with its .thm and the logger's state)
//   logger state      ondrel-cli status on a simulated logger (written back)
//   Ondrel.ini        ondrel at start (the settings it stores on its first showing)
//   CSV file          ondrel-cli export-csv NEW.thm -o TARGET.csv
//   workbook          ondrel-cli export-xlsx NEW.thm -o TARGET.xlsx
// After the kills, one complete run of each leaves no temporary file behind.
//   kill_saves [RUNS_PER_KIND]   (70 by default; some runs end before their kill)
#include "histories/DownloadHistoryStore.h"
#include "histories/MeasurementFile.h"
#include "logger/sim/SimMission.h"
#include "logger/sim/SimStateFile.h"
#include "shell/AtomicFile.h"
#include "shell/DateTime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace ondrel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

fs::path root;
int failures = 0;

void Fail(const std::string& what)
{
    ++failures;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& p, const std::string& bytes)
{
    if (!WriteFileAtomically(p.string(), bytes).ok)
        Fail("cannot write " + p.string());
}

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<std::string> env = {"ONDREL_HOME=" + (root / "home").string(),
                                    "QT_QPA_PLATFORM=offscreen",
                                    "XDG_RUNTIME_DIR=" + (root / "run").string(),
                                    "TZ=Asia/Tokyo",
                                    "LC_ALL=C.UTF-8",
                                    "HOME=" + root.string()};
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        env.push_back(std::string("ASAN_OPTIONS=") + asan);
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs to the end; the time it took.
Clock::duration RunToEnd(const std::vector<std::string>& args)
{
    const auto start = Clock::now();
    const pid_t pid = Spawn(args);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail(args[0] + " " + args[1] + " did not succeed");
    return Clock::now() - start;
}

// Starts, waits `delay`, kills. True when the kill came before the end.
bool KillAfter(const std::vector<std::string>& args, Clock::duration delay)
{
    const pid_t pid = Spawn(args);
    std::this_thread::sleep_for(delay);
    const bool killed = ::kill(pid, SIGKILL) == 0;
    int status = 0;
    waitpid(pid, &status, 0);
    return killed && WIFSIGNALED(status);
}

int CountTemporaries()
{
    static const std::regex pattern(R"(\..*\.tmp[0-9a-f]{8})");
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        n += std::regex_match(e.path().filename().string(), pattern);
    return n;
}

struct Kind {
    std::string name;
    std::vector<std::string> command;
    std::function<void()> reset;        // the old state before a run
    std::function<std::string()> check; // "old", "new" or a failure text
};

// A zip archive that was written to its end: the end-of-central-directory
// record closes the file and its directory ends right before it.
bool CompleteZip(const std::string& bytes)
{
    constexpr std::size_t kEocd = 22;
    if (bytes.size() < kEocd || bytes.compare(0, 4, "PK\x03\x04") != 0)
        return false;
    const std::size_t at = bytes.size() - kEocd;
    if (bytes.compare(at, 4, "PK\x05\x06") != 0)
        return false;
    const auto u32 = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]))
               | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8
               | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2])) << 16
               | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 24;
    };
    return std::size_t{u32(at + 12)} + u32(at + 16) == at; // directory size + offset
}

} // namespace

int main(int argc, char** argv)
{
    const int kills = argc > 1 ? std::atoi(argv[1]) : 70;
    const std::string bin = ONDREL_BIN_DIR;
    root = fs::temp_directory_path() / ("ondrel-kill-" + std::to_string(::getpid()));
    fs::create_directories(root / "run");
    fs::create_directories(root / "home");
    std::mt19937 rng(20261213);

    // Measurement files: an old and a new one of 2048 samples each.
    const auto oldRecord = std::make_unique<TOndrelAll>();
    auto makeSeries = [](TOndrelAll& r, double base) {
        r.RealMissionCnt = r.MissionCnt = 2048;
        r.Interval = 10;
        r.StartTime = 45000.0;
        for (int i = 0; i < 2048; ++i)
            r.td[i] = {45000.0 + i * 10 * kOneMinute, base + (i % 50) * 0.5};
        r.ViewStartTime = r.td[0].Time;
        r.ViewEndTime = r.td[2047].Time;
    };
    makeSeries(*oldRecord, 1.0);
    const auto newRecord = std::make_unique<TOndrelAll>();
    makeSeries(*newRecord, 5.0);
    const fs::path oldThm = root / "old.thm", newThm = root / "new.thm", target = root / "target.thm";
    WriteMeasurementFile(oldThm.string(), *oldRecord);
    WriteMeasurementFile(newThm.string(), *newRecord);
    const std::string oldBytes = ReadAll(oldThm), newBytes = ReadAll(newThm);

    // A simulated logger with a mission of some hours.
    const fs::path logger = root / "logger.json";
    SimMission mission;
    const std::int64_t nowUnix =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (!WriteSimMissionState(logger.string(), mission, nowUnix - 300 * 60))
        Fail("no simulated mission");
    const std::string loggerBytes = ReadAll(logger);
    const fs::path downloaded = root / "downloaded.thm";
    const fs::path tdd = root / "home" / "Zantri" / "Ondrel" / "OndrelTdd";

    // Ondrel.ini with lines of another program, which every rewrite keeps.
    const fs::path ini = root / "home" / "Zantri" / "Ondrel" / "Ondrel.ini";
    std::string iniOld = "[ENVIRON]\nLANGUAGE=0\n[KEEP]\n";
    for (int i = 0; i < 40; ++i)
        iniOld += "line" + std::to_string(i) + "=値" + std::to_string(i) + "\n";

    const std::string cli = bin + "/ondrel-cli";
    // Exports over an older export: the reference bytes of a complete run.
    const fs::path csv = root / "target.csv", xlsx = root / "target.xlsx";
    const std::string oldExport = "an older export\r\n";
    RunToEnd({cli, "export-csv", newThm.string(), "-o", csv.string()});
    const std::string csvBytes = ReadAll(csv);
    if (csvBytes.empty())
        Fail("export-csv wrote nothing");
    std::vector<Kind> kinds = {
        {"measurement file",
         {cli, "convert", newThm.string(), target.string()},
         [&] { WriteAll(target, oldBytes); },
         [&]() -> std::string {
             const std::string now = ReadAll(target);
             return now == oldBytes ? "old" : now == newBytes ? "new" : "target.thm is neither old nor new";
         }},
        {"history entry",
         {cli, "--port", "sim:" + logger.string(), "download", "-o", downloaded.string()},
         [&] {
             WriteAll(logger, loggerBytes);
             std::error_code ec;
             fs::remove(downloaded, ec);
         },
         [&]() -> std::string {
             TDMDownloadHistory history(tdd.string(), nullptr, HistoryOpenMode::ReadOnly);
             for (int i = 0; i < history.Count(); ++i) {
                 if (fs::file_size(history.PathOf(i)) != sizeof(TDownloadInfo))
                     return "history entry " + history.History()[i] + " is incomplete";
                 TDownloadInfo info{};
                 if (!history.GetDownloadInfo(i, info).ok)
                     return "history entry unreadable";
             }
             if (fs::exists(downloaded) && !ReadMeasurementFile(downloaded.string()).ok)
                 return "downloaded.thm is incomplete";
             return fs::exists(downloaded) ? "new" : "old";
         }},
        {"logger state",
         {cli, "--port", "sim:" + logger.string(), "status"},
         [&] { WriteAll(logger, loggerBytes); },
         [&]() -> std::string {
             SimState state;
             if (const IoResult loaded = LoadSimState(logger.string(), state); !loaded.ok)
                 return "logger.json is damaged: " + loaded.reason;
             return ReadAll(logger) == loggerBytes ? "old" : "new";
         }},
        {"Ondrel.ini",
         {bin + "/ondrel", "--simulate=/dev/null"},
         [&] { WriteAll(ini, iniOld); },
         [&]() -> std::string {
             const std::string now = ReadAll(ini);
             std::size_t at = 0;
             for (int i = 0; i < 40; ++i) {
                 at = now.find("line" + std::to_string(i) + "=値" + std::to_string(i) + "\n", at);
                 if (at == std::string::npos)
                     return "Ondrel.ini lost line " + std::to_string(i);
             }
             if (now.empty() || now.back() != '\n')
                 return "Ondrel.ini ends in the middle of a line";
             return now == iniOld ? "old" : "new";
         }},
        {"CSV file",
         {cli, "export-csv", newThm.string(), "-o", csv.string()},
         [&] { WriteAll(csv, oldExport); },
         [&]() -> std::string {
             const std::string now = ReadAll(csv);
             return now == oldExport ? "old" : now == csvBytes ? "new" : "target.csv is neither old nor new";
         }},
        {"workbook",
         {cli, "export-xlsx", newThm.string(), "-o", xlsx.string()},
         [&] { WriteAll(xlsx, oldExport); },
         [&]() -> std::string {
             const std::string now = ReadAll(xlsx);
             if (now == oldExport)
                 return "old";
             return CompleteZip(now) ? "new" : "target.xlsx is neither the old file nor a complete workbook";
         }},
    };

    int totalKills = 0;
    for (Kind& kind : kinds) {
        // How long a run takes (the GUI never ends: its first writes are
        // done once the settings file changed).
        kind.reset();
        Clock::duration span;
        if (kind.name == "Ondrel.ini") {
            const auto start = Clock::now();
            const pid_t pid = Spawn(kind.command);
            while (ReadAll(ini) == iniOld && Clock::now() - start < std::chrono::seconds(30))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            span = Clock::now() - start;
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        } else {
            span = RunToEnd(kind.command);
        }
        std::map<std::string, int> outcomes;
        int inFlight = 0;
        for (int k = 0; k < kills; ++k) {
            kind.reset();
            std::uniform_int_distribution<std::int64_t> at(
                0, std::chrono::duration_cast<std::chrono::microseconds>(span).count());
            if (KillAfter(kind.command, std::chrono::microseconds(at(rng))))
                ++totalKills;
            else
                ++outcomes["ended before the kill"];
            inFlight += CountTemporaries() > 0;
            const std::string seen = kind.check();
            if (seen != "old" && seen != "new")
                Fail(kind.name + ": " + seen);
            ++outcomes[seen];
        }
        std::printf("%-17s run %4lld ms, %d runs:", kind.name.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(span).count()), kills);
        for (const auto& [what, n] : outcomes)
            std::printf(" %s %d,", what.c_str(), n);
        std::printf(" a temporary left %d times\n", inFlight);
    }

    // The next complete run of each cleans what the kills left.
    for (Kind& kind : kinds) {
        kind.reset();
        if (kind.name == "Ondrel.ini") {
            const pid_t pid = Spawn(kind.command);
            const auto start = Clock::now();
            while (ReadAll(ini) == iniOld && Clock::now() - start < std::chrono::seconds(30))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ::kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        } else {
            RunToEnd(kind.command);
        }
    }
    const int left = CountTemporaries();
    if (left != 0)
        Fail(std::to_string(left) + " temporary files left after the next runs");
    std::printf("%d runs killed, %d temporaries left after the next runs, %d checks failed\n", totalKills, left,
                failures);
    std::error_code ec;
    if (failures == 0)
        fs::remove_all(root, ec);
    std::printf("%d passed, %d failed\n", failures ? 0 : 1, failures ? 1 : 0);
    return failures ? 1 : 0;
}
