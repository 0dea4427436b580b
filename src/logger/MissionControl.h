#pragma once
// The operations that change a logger, as the main window and the
// command-line program both run them: the password check before a stop (and
// before a clock halt), the four attempts of a stop or a clock halt, and a
// mission start whose settings-history entry is written only when every page
// was written and read back.

#include "logger/DownloadSession.h"
#include "logger/MeasureRules.h"
#include "logger/TmexResult.h"
#include "shell/IoResult.h"
#include "shell/OndrelConst.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ondrel {

class Log;
class TFormOndrelTmex;

inline constexpr const char* kHaltQuestionText = "内蔵時計を停止しますか？";
inline constexpr const char* kHaltFailedText = "内蔵時計の停止に失敗しました。";
inline constexpr const char* kStopConfirmText = "サーモクロンの測定を停止していいですか？";
inline constexpr const char* kStartDoneText = "の条件設定は、完了しました。";
inline constexpr const char* kStartFailedText = "計測条件設定に、失敗しました。";
inline constexpr const char* kPassWordWrongText = "値が違います。";
inline constexpr const char* kPassWordCaption = "パスワードダイアログ";

// Asks for the password of the logger romStr; true when the expected one was
// given (the dialog closed with OK), false when cancelled.
using PassWordPrompt = std::function<bool(const std::string& romStr, const std::string& expected)>;

// Whether the attached logger may be changed: yes without a question when
// the mission has no password or is not running; otherwise the prompt's
// answer, and no when another logger was attached meanwhile.
bool PassWordCheck(const TFormOndrelTmex& monitor, const std::string& passWord, const PassWordPrompt& prompt);

// Up to four attempts of HaltTime, `pause` between them. A failed last
// attempt is logged as "error=" with its code; the message is the caller's.
bool HaltClockWithRetries(const std::function<TmexResult()>& haltTime, const std::function<void()>& pause, Log* log);

// The clock window's difference: the PC's time minus the logger's, in whole
// seconds; positive when the logger's clock is behind.
std::int64_t ClockDifferenceSeconds(TDateTime pcNow, TDateTime loggerTime);

// The attached logger as the checks before a start see it; panelID: the
// logger the settings were made for.
MeasureLogger MeasureLoggerOf(const TFormOndrelTmex& monitor, const std::string& panelID);

struct StartOutcome {
    TmexResult result = kResultNoDevice; // the monitor's result of command 3
    IoResult history;                    // the settings-history entry
    bool Started() const { return result == kResultSuccess; }
};

// Starts a mission with the conditions; only when it succeeded the
// settings-history entry is written for the logger's ROM through
// appendHistory. A start that fails half-way leaves no entry.
StartOutcome StartMissionWithHistory(
    TFormOndrelTmex& monitor, const TSokuteiJouken& conditions,
    const std::function<IoResult(const std::string& romStr, const TSokuteiJouken&)>& appendHistory, Log* log);

} // namespace ondrel
