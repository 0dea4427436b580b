// Randomized logger sessions (download, start, stop, status) on the simulated
// bus with one fault each: the logger leaves the bus after N bytes, a byte
// is read back with bits flipped, a block comes back short, a second logger
// appears, the clock jumps. After every session:
//   - the result is one of the program's result codes;
//   - a download history entry exists only for an accepted download;
//   - an accepted download holds the logger's log byte for byte;
//   - the logger's memory that the operation does not write is unchanged.
//   bus_fault_soak [SESSIONS [SEED]]   (1000 and 20261213 by default)
// Prints the count of each outcome; any failed check ends with status 1.
#include "histories/DownloadHistoryStore.h"
#include "logger/DownloadSession.h"
#include "logger/LoggerModels.h"
#include "logger/OndrelTmexMonitor.h"
#include "logger/sim/Ds1921Device.h"
#include "logger/sim/SimMission.h"
#include "logger/sim/SimStateFile.h"
#include "logger/sim/SimTmexDriver.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>

using namespace ondrel;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kT0 = 1709251230; // 2024-03-01 09:00:30 in Tokyo

const std::set<TmexResult> kResultCodes = {
    kResultSuccess,       kResultPortBusy,     kResultNoDs1921,  kResultNoDevice,   kResultVerifyFailed,
    kResultDriverMissing, kTmexInvalidSession, kTmexBadArgument, kTmexAdapterError, kResultStopAbandoned};

enum class Op { Download, Start, Stop, Status };
enum class Fault { None, Removed, BitFlip, ShortBlock, SecondLogger, ClockJump };
const char* OpName(Op op)
{
    static const char* names[] = {"download", "start", "stop", "status"};
    return names[static_cast<int>(op)];
}
const char* FaultName(Fault f)
{
    static const char* names[] = {"none", "removed", "bit-flip", "short-block", "second-logger", "clock-jump"};
    return names[static_cast<int>(f)];
}

struct Handler : DownloadHandler {
    TFormOndrelTmex& monitor;
    bool stopAnswer;
    Handler(TFormOndrelTmex& m, bool stop) : monitor(m), stopAnswer(stop) {}
    bool AskStop() override { return stopAnswer; }
    bool StopProc() override { return monitor.StopMission() == kResultSuccess; }
    void ProgressBarDisp(const std::string&) override {}
    void ProgressBarOff(int) override {}
    void ShowFailure(const std::string&) override {}
    void HistoryFailed(const IoResult&) override {}
};

int failures = 0;

void Fail(int session, const char* op, const char* fault, const std::string& what)
{
    ++failures;
    std::fprintf(stderr, "session %d (%s, %s): %s\n", session, op, fault, what.c_str());
}

bool SameBytes(const Ds1921Device::Memory& a, const Ds1921Device::Memory& b, std::size_t from, std::size_t to)
{
    return std::equal(a.begin() + static_cast<std::ptrdiff_t>(from), a.begin() + static_cast<std::ptrdiff_t>(to),
                      b.begin() + static_cast<std::ptrdiff_t>(from));
}

} // namespace

int main(int argc, char** argv)
{
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 1000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 20261213u;
    const fs::path root = fs::temp_directory_path() / ("ondrel-soak-" + std::to_string(::getpid()));
    std::map<std::string, int> counts;

    for (int i = 0; i < sessions; ++i) {
        std::mt19937 rng(seed + static_cast<unsigned>(i)); // each session replays alone
        const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const Op op = static_cast<Op>(pick(4));
        const Fault fault = static_cast<Fault>(pick(6));

        const HandClock ms = std::make_shared<std::atomic<std::int64_t>>(kT0 * 1000);
        SimTmexDriver* driver = nullptr;
        auto monitor = HandClockMonitor(NewSimState(Ds1921Model::G, 0x13579 + i, kT0), {}, ms, {.driver = &driver});
        TFormOndrelTmex& m = *monitor;
        const auto now = [&ms] { return UnixToLocalDateTime(ms->load()); };

        // Half the loggers run a mission (no roll-over, so log slot n is sample n).
        const bool mission = pick(2) == 0;
        if (mission && m.GetThermochronInformation(true) == kResultSuccess) {
            TSokuteiJouken s{};
            StoreString(s.MeasID, "soak " + std::to_string(i));
            StoreString(s.Memo1, "試験");
            s.StartTime = now();
            s.Interval = 1 + pick(3);
            s.TempHighB = 200;
            s.TempLowB = 20;
            if (m.StartMission(s) != kResultSuccess)
                Fail(i, "set-up", "none", "the mission did not start");
            *ms += std::int64_t(pick(3000)) * 60'000;
        }
        m.GetThermochronInformation(true);

        const fs::path historyFolder = root / std::to_string(i);
        fs::create_directories(historyFolder);
        TDMDownloadHistory history(historyFolder.string(), nullptr);
        history.SetClockForTest(now);

        SimulatedBus& bus = driver->bus();
        switch (fault) {
        case Fault::None: break;
        case Fault::Removed:
            bus.removeDeviceAfterBytes(&driver->logger(), static_cast<std::uint64_t>(pick(3000)));
            break;
        case Fault::BitFlip:
            bus.corruptByteAt(static_cast<std::uint64_t>(pick(2500)), static_cast<std::uint8_t>(1u << pick(8)));
            break;
        case Fault::ShortBlock: bus.truncateNextBlock(static_cast<std::size_t>(pick(32))); break;
        case Fault::SecondLogger: bus.attach(MakeDevice(NewSimState(Ds1921Model::H, 0xABCDE + i, kT0))); break;
        case Fault::ClockJump: *ms += (std::int64_t(pick(20 * 24 * 60)) - 10 * 24 * 60) * 60'000; break;
        }
        const Ds1921Device::Memory before = driver->logger().memory();

        TmexResult result = kResultNoDevice;
        bool accepted = false;
        auto record = std::make_unique<TOndrelAll>();
        switch (op) {
        case Op::Download: {
            DownloadSessionOptions options;
            options.productVersion = "soak";
            options.clock.now = now;
            options.clock.timeZoneBias = [] { return -9.0 / 24; };
            DownloadSession session(m, history.Appender(0), options);
            Handler handler(m, pick(2) == 0);
            const DownloadOutcome outcome = session.Run(*record, handler);
            result = outcome.result;
            accepted = outcome.Obtained();
            break;
        }
        case Op::Start: {
            TSokuteiJouken s{};
            StoreString(s.MeasID, "started " + std::to_string(i));
            s.StartTime = now();
            s.Interval = 10;
            s.TempHighB = 200;
            s.TempLowB = 20;
            result = m.StartMission(s);
            break;
        }
        case Op::Stop: result = m.StopMission(); break;
        case Op::Status: result = m.GetThermochronInformation(true); break;
        }
        const Ds1921Device::Memory& after = driver->logger().memory();

        const char* opName = OpName(op);
        const char* faultName = FaultName(fault);
        ++counts[std::string(opName) + (mission ? " (mission) " : " (idle) ") + faultName + ": "
                 + (result == kResultSuccess ? "ok" : "result " + std::to_string(result))];
        if (!kResultCodes.count(result))
            Fail(i, opName, faultName, "result " + std::to_string(result) + " is no result code");

        // History entries only from accepted downloads.
        const int entries =
            static_cast<int>(std::distance(fs::directory_iterator(historyFolder), fs::directory_iterator()));
        if (entries != (accepted ? 1 : 0))
            Fail(i, opName, faultName,
                 std::to_string(entries) + " history entries after " + (accepted ? "an accepted" : "a failed")
                     + " download");

        // An accepted download is the logger's log, byte for byte.
        if (accepted) {
            const LoggerModel* model = nullptr;
            for (const LoggerModel& row : LoggerModels())
                if (ReadString(record->KataBan) == row.KataBan)
                    model = &row;
            if (!model) {
                Fail(i, opName, faultName, "no model for " + ReadString(record->KataBan));
            } else {
                const int count = std::min(record->RealMissionCnt, 2048);
                for (int s = 0; s < count; ++s) {
                    const std::uint8_t b = TempToByte(record->td[s].Temp, model->TempResolution, model->TempZero);
                    if (b != after[0x1000 + s]) {
                        Fail(i, opName, faultName, "sample " + std::to_string(s) + " differs from the logger's log");
                        break;
                    }
                }
            }
        }

        // What the operation does not write stays as it was: the text pages
        // (only a start writes them) and, but for a download's lifetime
        // max/min, the date pages.
        const std::size_t untouched = op == Op::Start ? 0 : op == Op::Download ? 0x100 : 0x200;
        if (!SameBytes(before, after, 0, untouched))
            Fail(i, opName, faultName, "the logger's memory pages changed");
        // A mission is never started with the clock stopped.
        if ((after[Ds1921Device::kStatus] & Ds1921Device::kMip) && (after[0x20E] & Ds1921Device::kEosc))
            Fail(i, opName, faultName, "a mission runs on a halted clock");

        monitor->FormClose();
    }

    std::error_code ec;
    fs::remove_all(root, ec);
    for (const auto& [outcome, n] : counts)
        std::printf("%6d  %s\n", n, outcome.c_str());
    std::printf("%d sessions, seed %u: %d checks failed\n", sessions, seed, failures);
    std::printf("%d passed, %d failed\n", failures ? 0 : 1, failures ? 1 : 0);
    return failures ? 1 : 0;
}
