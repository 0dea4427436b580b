#include "shell/LoggerSession.h"

#include "shell/MessageService.h"
#include "shell/Settings.h"

namespace ondrel {

std::string ConnectLoggerMessage(int port)
{
    return " " + PortName(port) + "に通信ケーブルを接続し、\rサーモクロンをセットしてくだい。";
}

LoggerActionEnables ComputeLoggerActions(const ShellActionInputs& in)
{
    const LoggerActionState& l = in.logger;
    LoggerActionEnables e;
    e.environSettei = in.actionEnabled;
    e.setteiHistory = in.actionEnabled && in.settingsHistoryNotEmpty;
    e.downloadHistory = in.downloadActionEnabled && in.downloadHistoryNotEmpty;
    e.measureSettei = in.actionEnabled && l.present;
    e.clockView = in.actionEnabled && l.present && l.clockRunning;
    e.dataGet = in.downloadActionEnabled && l.present && l.hasSamples;
    e.measureStop = l.present && l.missionRunning;
    e.haltTime = l.present && !l.missionRunning && l.clockRunning;
    return e;
}

bool ConfirmWithLogger(MessageService& messages, const LoggerSession& session, int port, const std::string& text,
                       const std::string& caption, unsigned flags, const std::function<bool()>& actionEnabled)
{
    const bool wasShowing = messages.IngMessageBox();
    messages.SetIngMessageBox(true);
    bool result = false;
    const int answer = messages.MessageBox(text, caption, flags);
    if (answer != mb::IDCANCEL && answer != mb::IDABORT && answer != mb::IDNO) {
        result = true;
        if (session.ROMStr().empty()) {
            messages.MessageBox(ConnectLoggerMessage(port), caption, mb::OK | mb::ICONWARNING);
            result = !session.ROMStr().empty() && (!actionEnabled || actionEnabled());
        }
    }
    messages.SetIngMessageBox(wasShowing);
    return result;
}

} // namespace ondrel
