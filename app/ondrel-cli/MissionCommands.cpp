// Mission commands: start, stop, halt-clock and clock. The rules are the
// settings window's (logger/MeasureRules, logger/MissionControl); these
// commands only turn options into a request and results into JSON.
#include "CliLogger.h"

#include "histories/HistoryStore.h"
#include "logger/MeasureRules.h"
#include "logger/MissionControl.h"
#include "logger/OndrelTmexMonitor.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Environment.h"
#include "shell/Json.h"
#include "shell/Log.h"

#include <QThread>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ondrel::cli {

namespace {

std::optional<int> WholeNumber(const std::string& text)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

std::string OneDecimal(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// The running mission's password check, answered from standard input: the
// line given, or a refusal when there is none. `refused` tells the caller
// why nothing happened.
PassWordPrompt StdinPrompt(const std::optional<std::string>& given, bool& refused)
{
    return [&given, &refused](const std::string&, const std::string& expected) {
        refused = !given || *given != expected;
        return !refused;
    };
}

int PassWordRefused()
{
    PrintError(kPassWordWrongText);
    return kExitPassWord;
}

// --high/--low into the request: a value that is not on the model's list is
// refused with the two nearest allowed values.
std::optional<std::string> SetAlarm(const ParsedArgs& args, const char* option, const TFormOndrelTmex& m, int unit,
                                    bool& set, std::uint8_t& byte, double& temp, int& usage)
{
    const auto value = args.Value(option);
    if (!value)
        return std::nullopt;
    const auto t = ParseTemperature(*value);
    if (!t) {
        usage =
            CommandUsageError("start", std::string(option) + " must be a temperature such as 25.5, found " + *value);
        return std::string();
    }
    std::array<double, 2> nearest{};
    const auto b = AlarmByteOf(*t, m.TempResolution(), m.TempZero(), unit, &nearest);
    if (!b)
        return std::string(option) + " " + *value + " is not a temperature this logger can alarm on; nearest: "
               + OneDecimal(nearest[0]) + " or " + OneDecimal(nearest[1]);
    set = true;
    byte = *b;
    temp = AlarmList(m.TempResolution(), m.TempZero(), unit)[255 - *b];
    return std::nullopt;
}

void WriteStarted(JsonWriter& json, const TFormOndrelTmex& m, const TSokuteiJouken& s)
{
    json.Key("ROMStr").String(m.ROMStr());
    json.Key("KataBan").String(m.KataBan());
    json.Key("MeasID").String(ReadString(s.MeasID));
    json.Key("StartTime").String(FormatDateTime("yyyy-mm-dd hh:nn", s.StartTime));
    json.Key("Delay").Integer(StartDelayMinutes(s.StartTime, Now()));
    json.Key("Interval").Integer(s.Interval);
    json.Key("RollOver").Bool(s.RollOver);
    json.Key("TempHighSet").Bool(s.TempHighSet);
    json.Key("TempHighB").Integer(s.TempHighB);
    json.Key("TempHigh").Number(s.TempHigh);
    json.Key("TempLowSet").Bool(s.TempLowSet);
    json.Key("TempLowB").Integer(s.TempLowB);
    json.Key("TempLow").Number(s.TempLow);
    json.Key("PasswordSet").Bool(s.PassWord.len != 0);
    json.Key("Archived").Null();
}

} // namespace

int RunStart(const CliContext& context, const ParsedArgs& args)
{
    MeasureRequest request;
    if (!args.Has("--name"))
        return CommandUsageError("start", "--name TEXT is required");
    request.name = *args.Value("--name");
    request.memo1 = args.Value("--memo1").value_or("");
    request.memo2 = args.Value("--memo2").value_or("");
    if (args.Has("--at") == args.Has("--in"))
        return CommandUsageError("start", "give the start as exactly one of --at \"YYYY-MM-DD HH:MM\" or --in MINUTES");
    std::optional<TDateTime> at;
    std::optional<int> in;
    if (const auto v = args.Value("--at"); v && !(at = ParseStartMinute(*v)))
        return CommandUsageError("start", "--at must be a local time \"YYYY-MM-DD HH:MM\", found " + *v);
    if (const auto v = args.Value("--in"); v && (!(in = WholeNumber(*v)) || *in < 0))
        return CommandUsageError("start", "--in must be a whole number of minutes, found " + *v);
    if (const auto v = args.Value("--interval")) {
        const auto n = WholeNumber(*v);
        if (!n || *n < 1 || *n > 255)
            return CommandUsageError("start", "--interval must be 1 to 255 minutes, found " + *v);
        request.interval = *n;
    }
    request.rollOver = args.Has("--rollover");
    std::optional<int> unitOverride;
    if (const auto v = args.Value("--unit")) {
        if (*v != "0" && *v != "1")
            return CommandUsageError("start", "--unit must be 0 (°C) or 1 (°F), found " + *v);
        unitOverride = *v == "1" ? 1 : 0;
    }
    if (args.Has("--all"))
        return CommandUsageError("start", "--all needs a bus with several loggers (sim:DIR), which this build lacks");

    // The running mission's password first, then the new one.
    std::optional<std::string> runningPassWord;
    if (args.Has("--password-stdin") && !(runningPassWord = ReadSecretLine()))
        return CommandUsageError("start", "--password-stdin: no line on standard input");
    if (args.Has("--new-password-stdin")) {
        const auto pw = ReadSecretLine();
        if (!pw)
            return CommandUsageError("start", "--new-password-stdin: no line on standard input");
        if (!PassWordTextValid(*pw)) {
            PrintError("the new password must be 1 to 4 letters or digits");
            return kExitRefused;
        }
        request.passWord = *pw;
    }

    int exitCode = kExitOk;
    const auto session = CliLogger::OpenAndRead(context, true, exitCode);
    if (!session)
        return exitCode;
    TFormOndrelTmex& m = session->monitor();
    OndrelEnvironment& env = *session->environment();
    Log* log = &env.log();
    const int unit = unitOverride.value_or(env.settings().Value(kTempUnit));

    // Running the command on a running logger answers the window's question;
    // its password is still required.
    bool refused = false;
    if (!PassWordCheck(m, ReadString(m.SokuteiJouken().PassWord), StdinPrompt(runningPassWord, refused)))
        return PassWordRefused();

    const TDateTime now = Now();
    request.start = at ? *at : TruncToMinute(now) + *in * kOneMinute;
    request.high = m.TempRangeHigh();
    request.low = m.TempRangeLow();
    int usage = 0;
    for (auto [option, set, byte, temp] : {std::tuple{"--high", &request.highSet, &request.highB, &request.high},
                                           std::tuple{"--low", &request.lowSet, &request.lowB, &request.low}}) {
        if (const auto problem = SetAlarm(args, option, m, unit, *set, *byte, *temp, usage)) {
            if (usage)
                return usage;
            PrintError(*problem);
            return kExitRefused;
        }
    }

    TDMHistory history(env.paths(), log);
    request.name = NewMeasID(request.name, history.MeasIDNames());
    const MeasureLogger logger = MeasureLoggerOf(m, m.ROMStr());
    if (const auto refusal = CheckMeasureRequest(request, logger, now)) {
        PrintError(refusal->message);
        return kExitRefused;
    }

    const TSokuteiJouken conditions = MakeConditions(request, m.RuisekiCnt());
    const StartOutcome out = StartMissionWithHistory(
        m, conditions,
        [&](const std::string& rom, const TSokuteiJouken& s) { return history.PutSokuteiJouken(rom, s); }, log);
    if (!out.Started()) {
        PrintError(kStartFailedText);
        session->Close();
        return kExitWriteFailed;
    }
    if (!out.history.ok)
        PrintError(out.history.message.empty() ? out.history.reason : out.history.message);
    JsonWriter json;
    json.BeginObject();
    WriteStarted(json, m, conditions);
    json.EndObject();
    PrintOut(json.Text() + "\n");
    const int closed = session->Close();
    return closed != kExitOk ? closed : (out.history.ok ? kExitOk : kExitCannotWrite);
}

namespace {

// A stop or a clock halt: the running mission's password from standard
// input, four attempts, 77 when the password was missing or wrong.
int RunGuardedWrite(const CliContext& context, const ParsedArgs& args, const char* command,
                    bool (*attempts)(TFormOndrelTmex&, Log*), const char* failedText)
{
    std::optional<std::string> given;
    if (args.Has("--password-stdin") && !(given = ReadSecretLine()))
        return CommandUsageError(command, "--password-stdin: no line on standard input");
    int exitCode = kExitOk;
    const auto session = CliLogger::OpenAndRead(context, false, exitCode);
    if (!session)
        return exitCode;
    TFormOndrelTmex& m = session->monitor();
    bool refused = false;
    m.SetPassWordCheck([&](const std::string& pw) { return PassWordCheck(m, pw, StdinPrompt(given, refused)); });
    const bool done = attempts(m, session->environment() ? &session->environment()->log() : nullptr);
    if (refused)
        return PassWordRefused();
    if (!done) {
        PrintError(failedText);
        session->Close();
        return kExitWriteFailed;
    }
    return session->Close();
}

void PauseBetweenAttempts()
{
    QThread::msleep(kStopRetryPauseMs);
}

} // namespace

int RunStop(const CliContext& context, const ParsedArgs& args)
{
    return RunGuardedWrite(
        context, args, "stop",
        [](TFormOndrelTmex& m, Log* log) {
            return StopMissionWithRetries([&] { return m.StopMission(); }, PauseBetweenAttempts, log)
                   == StopOutcome::Stopped;
        },
        kStopFailedText);
}

int RunHaltClock(const CliContext& context, const ParsedArgs& args)
{
    return RunGuardedWrite(
        context, args, "halt-clock",
        [](TFormOndrelTmex& m, Log* log) {
            return HaltClockWithRetries([&] { return m.HaltTime(); }, PauseBetweenAttempts, log);
        },
        kHaltFailedText);
}

int RunClock(const CliContext& context, const ParsedArgs&)
{
    int exitCode = kExitOk;
    const auto session = CliLogger::OpenAndRead(context, false, exitCode);
    if (!session)
        return exitCode;
    const TFormOndrelTmex& m = session->monitor();
    const TDateTime now = Now();
    JsonWriter json;
    json.BeginObject();
    json.Key("ROMStr").String(m.ROMStr());
    json.Key("LoggerTime").String(FormatDateTime("yyyy-mm-dd hh:nn:ss", m.RealTime()));
    json.Key("PCTime").String(FormatDateTime("yyyy-mm-dd hh:nn:ss", now));
    json.Key("DifferenceSeconds").Integer(ClockDifferenceSeconds(now, m.RealTime()));
    json.Key("ClockHalting").Bool(m.ClockHalting());
    json.EndObject();
    PrintOut(json.Text() + "\n");
    return session->Close();
}

} // namespace ondrel::cli
