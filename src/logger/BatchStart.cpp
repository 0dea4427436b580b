#include "logger/BatchStart.h"

#include "logger/OndrelTmexMonitor.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Log.h"

#include <algorithm>
#include <tuple>

namespace ondrel {

int BatchStartReport::StartedCount() const
{
    return static_cast<int>(std::count_if(loggers.begin(), loggers.end(), [](const auto& l) { return l.Started(); }));
}

int CountLoggers(TFormOndrelTmex& monitor)
{
    return static_cast<int>(monitor.ListLoggers().size());
}

namespace {

// One logger of the batch, already selected on the monitor.
BatchLoggerResult StartOne(TFormOndrelTmex& monitor, const std::string& rom, const MeasureRequest& request,
                           const BatchStartServices& services, std::vector<std::string>& givenNames)
{
    Log* log = services.log;
    BatchLoggerResult out;
    out.romStr = rom;
    out.result = monitor.GetThermochronInformation(true);
    if (out.result != kResultSuccess || monitor.ROMStr() != rom) {
        out.result = kResultNoDevice;
        out.message = kBatchNoLoggerText;
        return out;
    }
    out.label = monitor.ModelLabel();
    if (!PassWordCheck(monitor, ReadString(monitor.SokuteiJouken().PassWord), services.prompt)) {
        out.result = kResultNotStarted;
        out.message = kPassWordWrongText;
        return out;
    }
    std::vector<std::string> taken = services.historyNames ? services.historyNames() : std::vector<std::string>{};
    taken.insert(taken.end(), givenNames.begin(), givenNames.end());
    MeasureRequest mine = request;
    mine.name = NewMeasID(request.name, taken);
    out.measId = mine.name;
    // The alarm bytes are the model's: a bus may hold models of other ranges.
    for (auto [set, temp, byte] :
         {std::tuple{mine.highSet, mine.high, &mine.highB}, std::tuple{mine.lowSet, mine.low, &mine.lowB}}) {
        if (!set)
            continue;
        const auto b = AlarmByteOf(temp, monitor.TempResolution(), monitor.TempZero(), services.tempUnit);
        if (!b) {
            out.result = kResultNotStarted;
            out.message = kBatchAlarmOffListText;
            return out;
        }
        *byte = *b;
    }

    const TDateTime now = services.now ? services.now() : Now();
    if (const auto refusal = CheckMeasureRequest(mine, MeasureLoggerOf(monitor), now)) {
        out.result = kResultNotStarted;
        out.message = refusal->message;
        return out;
    }
    const StartOutcome started = StartMissionWithHistory(monitor, MakeConditions(mine, monitor.RuisekiCnt()),
                                                         services.appendHistory, log, services.archive);
    out.result = started.result;
    out.archived = started.archived;
    out.history = started.history;
    if (!started.Started()) {
        out.message = started.FailureText();
        return out;
    }
    givenNames.push_back(mine.name);
    return out;
}

} // namespace

BatchStartReport StartMissionOnAll(TFormOndrelTmex& monitor, const MeasureRequest& request,
                                   const BatchStartServices& services)
{
    const LogScope scope(services.log, "FormMeasure.StartMissionOnAll");
    BatchStartReport report;
    const std::vector<std::string> roms = monitor.ListLoggers();
    LogOf(services.log).LogWrite("Count=" + std::to_string(roms.size()));
    std::vector<std::string> givenNames;
    for (const std::string& rom : roms) {
        monitor.SelectLogger(rom);
        BatchLoggerResult one = StartOne(monitor, rom, request, services, givenNames);
        LogOf(services.log).LogWrite(rom + " Return=" + std::to_string(one.result));
        report.loggers.push_back(std::move(one));
    }
    monitor.SelectLogger({});
    return report;
}

std::string BatchStartReportText(const BatchStartReport& report)
{
    std::string text;
    for (const BatchLoggerResult& l : report.loggers) {
        text += l.romStr + (l.label.empty() ? "" : "(" + l.label + ")") + ": ";
        if (l.Started()) {
            text += "完了 " + l.measId;
            if (!l.archived.empty())
                text += " (" + std::string(kArchivedText) + l.archived + ")";
        } else {
            std::string reason = l.message;
            std::replace(reason.begin(), reason.end(), '\r', ' ');
            text += reason;
        }
        text += "\r";
    }
    text +=
        "設定完了: " + std::to_string(report.StartedCount()) + " / " + std::to_string(report.loggers.size()) + " 台";
    return text;
}

} // namespace ondrel
