// Logger commands: status (one full read through the worker and the session
// monitor), sim-new (a fresh simulated logger) and sim-serve (the simulated
// loggers behind an emulated serial adapter on a pseudo-terminal).
#include "CliLogger.h"

#include "logger/sim/PtyAdapterServer.h"
#include "logger/sim/SimTmexDriver.h"
#include "logger/TmexBackends.h"
#include "logger/OndrelTmexMonitor.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Environment.h"
#include "shell/Json.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <charconv>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>

namespace ondrel::cli {

namespace {

constexpr std::string_view kSimPrefix = "sim:";

std::int64_t UnixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void WriteMirror(JsonWriter& json, const TFormOndrelTmex& m)
{
    const TSokuteiJouken& s = m.SokuteiJouken();
    json.Key("ROMStr").String(m.ROMStr());
    json.Key("KataBan").String(m.KataBan());
    json.Key("Running").Bool(m.Running());
    json.Key("ClockHalting").Bool(m.ClockHalting());
    json.Key("RealTime").Number(m.RealTime());
    json.Key("MissionTime").Number(m.MissionTime());
    json.Key("MissionCnt").Integer(m.MissionCnt());
    json.Key("RuisekiCnt").Integer(m.RuisekiCnt());
    json.Key("Delay").Integer(m.Delay());
    json.Key("SokuteiJouken")
        .BeginObject()
        .Key("MeasID")
        .String(ReadString(s.MeasID))
        .Key("Memo1")
        .String(ReadString(s.Memo1))
        .Key("Memo2")
        .String(ReadString(s.Memo2))
        // Whether the mission is locked; the password itself is never shown.
        .Key("PasswordSet")
        .Bool(!ReadString(s.PassWord).empty())
        .Key("StartTime")
        .Number(s.StartTime)
        .Key("Interval")
        .Integer(s.Interval)
        .Key("RollOver")
        .Bool(s.RollOver)
        .Key("TempHigh")
        .Number(s.TempHigh)
        .Key("TempLow")
        .Number(s.TempLow)
        .Key("TempHighB")
        .Integer(s.TempHighB)
        .Key("TempLowB")
        .Integer(s.TempLowB)
        .Key("TempHighSet")
        .Bool(s.TempHighSet)
        .Key("TempLowSet")
        .Bool(s.TempLowSet)
        .Key("RuisekiCnt")
        .Integer(s.RuisekiCnt)
        .EndObject();
    json.Key("ProgramDate").Number(m.ProgramDate());
    json.Key("ProgramOffset").Number(m.ProgramOffset());
    json.Key("FirstDate").Number(m.FirstDate());
    json.Key("FirstOffset").Number(m.FirstOffset());
    json.Key("LastMaxTempB").Integer(m.LastMaxTempB());
    json.Key("LastMinTempB").Integer(m.LastMinTempB());
    json.Key("LastMaxTemp").Number(m.LastMaxTemp());
    json.Key("LastMinTemp").Number(m.LastMinTemp());
    json.Key("Return").Integer(m.Return());
    json.Key("PanelState").String(m.CurrentPanelState().text);
}

// The simulated logger's file brought up to the present, so that the file
// always shows the logger as it is now (clock, samples taken).
IoResult WriteBackSimState(const std::string& file)
{
    SimState state;
    if (IoResult loaded = LoadSimState(file, state); !loaded.ok)
        return loaded;
    const auto device = MakeDevice(state);
    device->advanceTo(UnixNow());
    return SaveSimState(file, CaptureState(*device));
}

} // namespace

CliLogger::~CliLogger()
{
    if (monitor_)
        monitor_->FormClose();
}

std::unique_ptr<CliLogger> CliLogger::Open(const CliContext& context, bool needEnvironment, int& exitCode)
{
    std::unique_ptr<CliLogger> s(new CliLogger);
    if (!context.port || needEnvironment) {
        std::string errorText;
        s->env_ = OndrelEnvironment::Create(&errorText);
        if (!s->env_) {
            PrintError(errorText);
            exitCode = kExitUnreadableFile;
            return nullptr;
        }
    }
    s->portText_ = context.port ? *context.port : PortTextOfSetting(s->env_->settings().Value(kCommPort));
    if (!QCoreApplication::instance())
        s->app_.emplace(s->argc_, s->argv_);
    OndrelTmexOptions options;
    options.portText = s->portText_;
    options.startTimer = false;
    options.byteTrace = TraceSink(context);
    s->monitor_ = std::make_unique<TFormOndrelTmex>(options, s->env_ ? &s->env_->settings() : nullptr,
                                                    s->env_ ? &s->env_->log() : nullptr);
    if (!s->monitor_->HasWorker()) {
        PrintError("プログラム起動処理に失敗しました。");
        exitCode = kExitNoLogger;
        return nullptr;
    }
    s->loaded_ = s->monitor_->DriverLoaded();
    exitCode = kExitOk;
    return s;
}

std::unique_ptr<CliLogger> CliLogger::OpenAndRead(const CliContext& context, bool needEnvironment, int& exitCode)
{
    auto session = Open(context, needEnvironment, exitCode);
    if (session && !session->ReadLogger()) {
        exitCode = kExitNoLogger;
        return nullptr;
    }
    return session;
}

bool CliLogger::ReadLogger()
{
    if (!monitor_->DriverLoaded()) {
        PrintError(monitor_->DriverMessage());
        return false;
    }
    if (monitor_->GetThermochronInformation(true) == kResultSuccess)
        return true;
    PrintError(monitor_->DriverMessage().empty() ? std::string("サーモクロンがセットされていません。")
                                                 : monitor_->DriverMessage());
    return false;
}

int CliLogger::Close()
{
    monitor_->FormClose();
    if (portText_.starts_with(kSimPrefix) && loaded_) {
        if (const IoResult written = WriteBackSimState(portText_.substr(kSimPrefix.size())); !written.ok) {
            PrintError(written.reason);
            return kExitCannotWrite;
        }
    }
    return kExitOk;
}

std::optional<std::string> ReadSecretLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

int RunStatus(const CliContext& context, const ParsedArgs&)
{
    int exitCode = kExitOk;
    const auto session = CliLogger::Open(context, false, exitCode);
    if (!session)
        return exitCode;
    TFormOndrelTmex& monitor = session->monitor();
    const bool loaded = monitor.DriverLoaded();
    if (loaded)
        monitor.GetThermochronInformation(true);
    monitor.FormClose();

    JsonWriter json;
    json.BeginObject();
    WriteMirror(json, monitor);
    json.EndObject();
    PrintOut(json.Text() + "\n");

    if (!loaded) {
        PrintError(monitor.DriverMessage());
        return context.port && context.port->starts_with(kSimPrefix) ? kExitUnreadableFile : kExitNoLogger;
    }
    if (const int closed = session->Close(); closed != kExitOk)
        return closed;
    const bool seen = monitor.Return() == kResultSuccess && !monitor.ROMStr().empty();
    if (!seen && !monitor.DriverMessage().empty())
        PrintError(monitor.DriverMessage());
    return seen ? kExitOk : kExitNoLogger;
}

int RunSimNew(const CliContext&, const ParsedArgs& args)
{
    Ds1921Model model = Ds1921Model::G;
    std::uint64_t serial = 1 + QRandomGenerator::global()->generate64() % 0xFFFFFFFFFull;
    if (const auto value = args.Value("--model")) {
        const auto m = ModelFromName(*value);
        if (!m)
            return CommandUsageError("sim-new", "unknown model " + *value + " (G, H, Z, L50, L51, L52 or L53)");
        model = *m;
    }
    if (const auto value = args.Value("--id")) {
        std::uint64_t id = 0;
        const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), id, 16);
        // The ROM holds 36 bits of serial number beside the model's range code.
        if (value->empty() || ec != std::errc() || end != value->data() + value->size() || id > 0xFFFFFFFFFull)
            return CommandUsageError("sim-new", "--id must be a hexadecimal number up to FFFFFFFFF, found " + *value);
        serial = id;
    }
    if (const IoResult saved = SaveSimState(args.positional[0], NewSimState(model, serial, UnixNow())); !saved.ok) {
        PrintError(saved.reason);
        return kExitCannotWrite;
    }
    return kExitOk;
}

namespace {

// Where SIGINT/SIGTERM ask the server to stop (its stop pipe).
int gServeStopFd = -1;

extern "C" void StopServing(int)
{
    const char b = 1;
    if (gServeStopFd >= 0) [[maybe_unused]]
        const ssize_t n = ::write(gServeStopFd, &b, 1);
}

} // namespace

int RunSimServe(const CliContext& context, const ParsedArgs& args)
{
    const std::optional<std::string> port = args.Value("--port") ? args.Value("--port") : context.port;
    if (!port || !port->starts_with(kSimPrefix))
        return CommandUsageError("sim-serve", "needs --port sim:FILE");
    std::optional<std::chrono::steady_clock::time_point> until;
    if (const auto value = args.Value("--seconds")) {
        unsigned seconds = 0;
        const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), seconds);
        if (value->empty() || ec != std::errc() || end != value->data() + value->size() || seconds == 0)
            return CommandUsageError("sim-serve", "--seconds must be a positive whole number, found " + *value);
        until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    }
    // The same loader as every other command's sim: port: whatever it puts
    // on the bus (one logger or several) is what the adapter reaches.
    TmexDriverLoad load = LoadTmexDriver(*port);
    auto* sim = dynamic_cast<SimTmexDriver*>(load.driver.get());
    if (load.result != kResultSuccess || !sim) {
        PrintError(load.message.empty() ? "simulated logger not loaded" : load.message);
        return kExitUnreadableFile;
    }
    int status = kExitOk;
    {
        PtyAdapterServer server(sim->bus());
        if (const IoResult opened = server.open(); !opened.ok) {
            PrintError("no pseudo-terminal: " + opened.reason);
            return kExitNoLogger;
        }
        gServeStopFd = server.stopFd();
        struct sigaction action {};
        action.sa_handler = StopServing;
        sigemptyset(&action.sa_mask);
        struct sigaction oldInt {
        }, oldTerm{};
        sigaction(SIGINT, &action, &oldInt);
        sigaction(SIGTERM, &action, &oldTerm);
        PrintOut(server.slavePath() + "\n");
        server.serve(until);
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
        gServeStopFd = -1;
    }
    // The driver saves what the host changed; a state file is then brought
    // up to the present as after every command on a sim: port.
    load.driver.reset();
    const std::string target = port->substr(kSimPrefix.size());
    std::error_code ec;
    if (std::filesystem::is_regular_file(target, ec)) {
        if (const IoResult written = WriteBackSimState(target); !written.ok) {
            PrintError(written.reason);
            status = kExitCannotWrite;
        }
    }
    return status;
}

} // namespace ondrel::cli
