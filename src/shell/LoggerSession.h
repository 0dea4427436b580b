#pragma once
// What the main window and its tool windows need from the logger session
// monitor. The monitor implements this; until a monitor is attached the
// program runs with NoLoggerSession, which never sees a logger.

#include <functional>
#include <string>

namespace ondrel {

class MessageService;

// The logger as the last poll saw it. Not settled while a poll is still
// finding out; the logger actions keep their state then.
struct LoggerActionState {
    bool settled = true;
    bool present = false;
    bool missionRunning = false;
    bool clockRunning = false;
    bool hasSamples = false;
};

class LoggerSession {
public:
    virtual ~LoggerSession() = default;

    // Start-up checks of the main window: the worker thread exists and the
    // driver for the chosen port could be loaded.
    virtual bool HasWorker() const = 0;
    virtual bool DriverLoaded() const = 0;

    // ROM ID text of the logger seen now; empty when none is attached.
    virtual std::string ROMStr() const = 0;

    virtual LoggerActionState ActionState() const = 0;

    // The port setting changed: the next poll repeats the USB adapter check.
    virtual void ResetUsbChecked() = 0;
};

class NoLoggerSession final : public LoggerSession {
public:
    bool HasWorker() const override { return true; }
    bool DriverLoaded() const override { return true; }
    std::string ROMStr() const override { return {}; }
    LoggerActionState ActionState() const override { return {}; }
    void ResetUsbChecked() override {}
};

// Which tool windows and logger commands are available.
struct ShellActionInputs {
    bool actionEnabled = true;         // TMainForm::ActionEnabled
    bool downloadActionEnabled = true; // TMainForm::DownloaActionEnabled
    bool settingsHistoryNotEmpty = false;
    bool downloadHistoryNotEmpty = false;
    LoggerActionState logger;
};

struct LoggerActionEnables {
    bool environSettei = false;   // ActEnvironSettei
    bool setteiHistory = false;   // actSetteiHistory
    bool downloadHistory = false; // actDownloadHistory
    bool measureSettei = false;   // ActMeasureSettei, ActMeasureCheck
    bool clockView = false;       // ActClockView
    bool dataGet = false;         // ActDataGet
    bool measureStop = false;     // actMeasureStop
    bool haltTime = false;        // ActHaltTime
};

LoggerActionEnables ComputeLoggerActions(const ShellActionInputs& in);

// The question asked before every logger operation. Shows text; Cancel, Abort
// or No give false. Otherwise, when no logger is seen, asks the user to
// connect the cable on `port` and set the logger, and then gives true only
// if a logger is seen now and the operation is still allowed.
// IngMessageBox is set for the whole time.
bool ConfirmWithLogger(MessageService& messages, const LoggerSession& session, int port, const std::string& text,
                       const std::string& caption, unsigned flags, const std::function<bool()>& actionEnabled);

// " " + port name + "に通信ケーブルを接続し、\rサーモクロンをセットしてくだい。"
std::string ConnectLoggerMessage(int port);

} // namespace ondrel
