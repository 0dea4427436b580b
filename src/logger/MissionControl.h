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
#include <utility>
#include <vector>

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

// The start did not happen because the logger's undownloaded samples could
// not be downloaded or saved; the logger was left as it was.
inline constexpr TmexResult kResultArchiveFailed = -700;
inline constexpr const char* kArchiveFailedText =
    "未回収のデータを保存できなかったため、計測条件設定を中止しました。\rサーモクロンのデータは消去されていません。";
inline constexpr const char* kArchivedText = "未回収のデータを保存しました: ";

// What a start needs to keep a logger's samples: both come from the
// download history and the data folder (histories/MissionArchive composes them).
struct ArchiveHooks {
    // Whether the download history holds this mission (ROM, mission start)
    // with at least this many samples counted by the device.
    std::function<bool(const std::string& romStr, TDateTime missionStart, std::int32_t ruisekiCnt)> downloaded;
    // Saves a downloaded record as a measurement file in the archive (never
    // over an existing file) and writes its download-history entry; the path
    // of the file written.
    std::function<WrittenFile(const TOndrelAll& record)> save;
    std::string productVersion; // DataReadAppVer of the archived record
    DownloadClock clock;

    bool Present() const { return downloaded && save; }
};

// The hooks of an archive store that offers Downloaded(romStr, missionStart,
// ruisekiCnt) and Save(record), such as histories/MissionArchive: the window
// and the command line compose it the same way. The store must outlive them.
template <class Archive>
ArchiveHooks ArchiveHooksOf(Archive& archive, std::string productVersion, DownloadClock clock = {})
{
    ArchiveHooks hooks;
    hooks.downloaded = [&archive](const std::string& rom, TDateTime start, std::int32_t n) {
        return archive.Downloaded(rom, start, n);
    };
    hooks.save = [&archive](const TOndrelAll& record) { return archive.Save(record); };
    hooks.productVersion = std::move(productVersion);
    hooks.clock = std::move(clock);
    return hooks;
}

// Whether the attached logger (its mirror after a full read) holds samples
// of its mission that the download history does not cover.
bool HasUndownloadedSamples(const TFormOndrelTmex& monitor, const ArchiveHooks& archive);

struct ArchiveOutcome {
    bool ok = true;                 // nothing to save, or saved
    std::vector<std::string> files; // the measurement files written
    std::string reason;             // why not, for the user and the log
};

// Downloads and saves the attached logger's undownloaded samples, again when
// a sample was logged meanwhile; refreshes the mirror (full read) on the way.
ArchiveOutcome ArchiveUndownloaded(TFormOndrelTmex& monitor, const ArchiveHooks& archive, Log* log);

using SettingsHistoryAppend = std::function<IoResult(const std::string& romStr, const TSokuteiJouken&)>;

// The attached logger as the checks before a start see it; panelID: the
// logger the settings were made for (the logger itself when not given).
MeasureLogger MeasureLoggerOf(const TFormOndrelTmex& monitor, const std::string& panelID);
MeasureLogger MeasureLoggerOf(const TFormOndrelTmex& monitor);

struct StartOutcome {
    TmexResult result = kResultNoDevice; // the monitor's result of command 3, or kResultArchiveFailed
    IoResult history;                    // the settings-history entry
    std::string archived;                // the measurement file the old samples were saved to (last one)
    std::string archiveProblem;          // why the start was given up (kResultArchiveFailed)
    bool Started() const { return result == kResultSuccess; }
    // The user's message of a start that did not happen.
    std::string FailureText() const;
};

// Starts a mission with the conditions on the attached logger, which the
// caller has just read in full. With archive hooks the logger's
// undownloaded samples are saved first; when that fails nothing is written
// to the logger. Only a start that succeeded writes the settings-history
// entry for the logger's ROM through appendHistory; a start that fails
// half-way leaves no entry. Empty hooks (tests only) start without the archive.
StartOutcome StartMissionWithHistory(TFormOndrelTmex& monitor, const TSokuteiJouken& conditions,
                                     const SettingsHistoryAppend& appendHistory, Log* log, const ArchiveHooks& archive);

} // namespace ondrel
