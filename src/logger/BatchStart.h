#pragma once
// One mission set-up on every DS1921 of the bus: the same conditions and the
// same absolute start minute on each (the worker works out each logger's
// start delay when it writes that logger's clock, so all missions begin in
// the same minute), a name of its own for each against the settings history
// and the names given earlier in the batch, a settings-history entry per
// started logger and the never-lose-a-log save before each start. A logger
// that fails does not stop the others; the report names each logger.

#include "logger/MeasureRules.h"
#include "logger/MissionControl.h"

#include <functional>
#include <string>
#include <vector>

namespace ondrel {

class Log;
class TFormOndrelTmex;

inline constexpr const char* kBatchNoLoggerText = "サーモクロンがセットされていません。";
// A logger left alone before anything was written: its password was not
// given or the set-up's checks refused it.
inline constexpr TmexResult kResultNotStarted = -800;
inline constexpr const char* kBatchAlarmOffListText = "このサーモクロンには設定できない警報温度です。";

struct BatchLoggerResult {
    std::string romStr;
    std::string label;  // the model label, when the logger was read
    std::string measId; // the name it was given (or would have been)
    TmexResult result = kResultNoDevice;
    std::string archived; // the measurement file its old samples were saved to
    std::string message;  // why it was not started, for the user
    IoResult history;     // its settings-history entry
    bool Started() const { return result == kResultSuccess; }
};

struct BatchStartReport {
    std::vector<BatchLoggerResult> loggers;
    int StartedCount() const;
    bool AllStarted() const { return !loggers.empty() && StartedCount() == static_cast<int>(loggers.size()); }
};

struct BatchStartServices {
    // The measurement names in the settings history now.
    std::function<std::vector<std::string>()> historyNames;
    SettingsHistoryAppend appendHistory;
    ArchiveHooks archive;
    // The running mission's password of a logger (null: a protected running
    // mission is not started).
    PassWordPrompt prompt;
    std::function<TDateTime()> now; // the PC's present; null: the system clock
    int tempUnit = 0;               // the unit of the request's alarm temperatures
    Log* log = nullptr;
};

// How many DS1921 answer on the bus.
int CountLoggers(TFormOndrelTmex& monitor);

// The set-up of `request` on every DS1921 on the bus, one after another in
// search order. The monitor addresses the first logger found again afterwards.
BatchStartReport StartMissionOnAll(TFormOndrelTmex& monitor, const MeasureRequest& request,
                                   const BatchStartServices& services);

// One line per logger ("<ROM>(<model>): 完了 <name>" or the reason) and the
// summary line "設定完了: 3 / 3 台", joined with \r.
std::string BatchStartReportText(const BatchStartReport& report);

} // namespace ondrel
