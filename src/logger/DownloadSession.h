#pragma once
// A download from the logger, step by step, as the main window and the
// command-line program both run it: decide whether a running mission is
// stopped first, stop it, read the log (command 5), decode it, append the
// download history and update the lifetime maximum and minimum. Whoever runs
// the steps answers the stop question and shows the progress and the
// messages through DownloadHandler; the steps themselves are here only, so
// the window and the command line make the same record.

#include "logger/TmexResult.h"
#include "shell/IoResult.h"
#include "shell/OndrelConst.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ondrel {

class Log;
class TFormOndrelTmex;

inline constexpr const char* kStopQuestionText = "サーモクロンは測定中ですが、測定停止しますか？";
inline constexpr const char* kDownloadProgressText = "サーモクロンデータ回収中";
inline constexpr const char* kDownloadFailedText = "データの回収に失敗しました。";
inline constexpr const char* kStopFailedText = "計測停止に失敗しました。";
// Result of a stop that was given up without a message.
inline constexpr TmexResult kResultStopAbandoned = -500;

// What to do about a running mission before its download.
struct StopDecision {
    bool running = false; // the logger was measuring when the download was asked for
    bool ask = false;     // ask the user whether to stop it
    bool stop = false;    // stop it without asking (memory full, no roll-over)
};

// A running mission is stopped without a question only when its log is full
// and nothing more is recorded (no roll-over); otherwise the user is asked.
StopDecision DecideStop(bool present, bool running, std::int32_t missionCnt, bool rollOver, int memoryCnt);

// Attempts of a stop or a clock halt before its failure message.
inline constexpr int kStopAttempts = 4;
inline constexpr int kStopRetryPauseMs = 200;

enum class StopOutcome { Stopped, Abandoned, Failed };

// Up to four attempts of StopMission (command 4), `pause` between them
// (200 ms with window messages processed). 1 is success, -500 ends at once.
// An exception in an attempt is logged as "error:" + its message and counts
// as a failed attempt. The failure message is left to the caller.
StopOutcome StopMissionWithRetries(const std::function<TmexResult()>& stopMission, const std::function<void()>& pause,
                                   Log* log);

// The lifetime maximum and minimum after a mission.
struct LastMaxMinUpdate {
    bool known = false;   // the model is known (resolution not 0)
    bool changed = false; // the bytes in the logger are to be rewritten
    std::uint8_t maxB = 0;
    std::uint8_t minB = 0;
    double maxTemp = 0; // the temperatures of maxB and minB
    double minTemp = 0;
};

// The byte of temperature t: (t − zero) / resolution, rounded with halves to
// even, limited to 0..255.
std::uint8_t TempToByte(double t, double tempResolution, double tempZero);
// From the record's samples and its LastMaxTemp/LastMinTemp (the values read
// from the logger): both equal to `tempZero` means none were stored yet, and
// this mission's extremes are taken.
LastMaxMinUpdate ComputeLastMaxMin(const TOndrelAll& record, double tempResolution, double tempZero);

struct DownloadClock {
    std::function<TDateTime()> now;       // the PC's local time; null: the system clock
    std::function<double()> timeZoneBias; // days; null: the system's bias now
};

// The session monitor's download: command 5, then the record decoded from
// the buffer and the refreshed mirror. Fills `record` only when it gives 1.
TmexResult DataRead(TFormOndrelTmex& monitor, TOndrelAll& record, bool isRunning, const std::string& productVersion,
                    const DownloadClock& clock = {}, Log* log = nullptr);

// After a download of a logger that has a first-use date: the record's
// LastMaxTemp/LastMinTemp become the new lifetime values, and the logger's
// bytes are rewritten (command 6) when they changed. True when written.
// A failed write only goes to the log.
bool WriteLastMaxMin(TFormOndrelTmex& monitor, TOndrelAll& record, Log* log = nullptr);

// What the steps need from the one running them.
class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;
    // The logger is measuring: stop it first?
    virtual bool AskStop() = 0;
    // Stops the mission (StopProc); the handler reports a failure itself.
    virtual bool StopProc() = 0;
    virtual void ProgressBarDisp(const std::string& text) = 0;
    // Hides the progress panel once it has been up for minMillis.
    virtual void ProgressBarOff(int minMillis) = 0;
    // A failure message (warning icon).
    virtual void ShowFailure(const std::string& text) = 0;
    // The history file could not be written: the program is to end after
    // the message (the record is still handed back, so it can be saved).
    virtual void HistoryFailed(const IoResult& status) = 0;
};

struct DownloadOutcome {
    TmexResult result = kResultNoDevice; // of DataRead
    bool stopAsked = false;
    bool stopped = false; // a stop was tried and succeeded
    IoResult history;     // !ok: fatal, the program ends
    bool lastMaxMinWritten = false;

    bool Obtained() const { return result == kResultSuccess; }
};

struct DownloadSessionOptions {
    std::string productVersion; // DataReadAppVer
    DownloadClock clock;
    Log* log = nullptr;
};

// Appends a downloaded record to the download history; a failure is fatal
// to the program (see HistoryFailed).
using DownloadHistoryAppend = std::function<IoResult(const TOndrelAll& record)>;

class DownloadSession {
public:
    DownloadSession(TFormOndrelTmex& monitor, DownloadHistoryAppend appendHistory, DownloadSessionOptions options);

    // Steps 2a–2f and 3 of a download into `record` (cleared first).
    // `record` is filled when Obtained().
    DownloadOutcome Run(TOndrelAll& record, DownloadHandler& handler);

    // The minimum time the progress panel stays up.
    static constexpr int kProgressMinMillis = 1000;

private:
    TFormOndrelTmex& monitor_;
    DownloadHistoryAppend appendHistory_;
    DownloadSessionOptions options_;
};

} // namespace ondrel
