#include "shell/ui/DataDownloadBinding.h"

#include "histories/DownloadHistoryStore.h"
#include "logger/OndrelTmexMonitor.h"
#include "shell/Cp932.h"
#include "shell/Log.h"
#include "shell/Settings.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace ondrel::ui {

// The pause between two stop attempts, with window messages processed.
void PauseProcessingEvents(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

DataDownloadBinding::DataDownloadBinding(TMainForm& mainForm, TFormOndrelTmex& monitor, TDMDownloadHistory& history)
    : FMainForm(mainForm), FMonitor(monitor), FHistory(history)
{
    FMainForm.SetDataDownload(this);
}

DataDownloadBinding::~DataDownloadBinding()
{
    FMainForm.SetDataDownload(nullptr);
}

LoggerMissionIdentity DataDownloadBinding::CurrentMission() const
{
    LoggerMissionIdentity id;
    id.measId = RawString(FMonitor.SokuteiJouken().MeasID);
    id.romStr = FMonitor.ROMStr();
    id.startTime = FMonitor.MissionTime();
    return id;
}

bool DataDownloadBinding::Download(TOndrelAll& record)
{
    Log* log = FMainForm.DiagnosticLog();
    DownloadSessionOptions options;
    options.productVersion = LogOf(log).ProductVersion();
    options.log = log;
    DownloadSession session(FMonitor, FHistory.Appender(FMainForm.CurrentSettings().Value(kTempUnit)), options);
    FLastOutcome = session.Run(record, *this);
    return FLastOutcome.Obtained();
}

bool DataDownloadBinding::AskStop()
{
    return FMainForm.ConfirmWithLogger(kStopQuestionText, FMainForm.Caption(), mb::YESNO | mb::ICONWARNING,
                                       FMainForm.ActDataGet);
}

bool DataDownloadBinding::StopProc()
{
    Log* log = FMainForm.DiagnosticLog();
    const LogScope scope(log, "MainForm.StopProc");
    QAction* stopAction = FMainForm.actMeasureStop;
    struct Reattach {
        TMainForm& form;
        QAction* action;
        std::function<void()> handler;
        ~Reattach()
        {
            if (handler)
                form.SetActionHandler(action, std::move(handler));
        }
    } reattach{FMainForm, stopAction, FMainForm.TakeActionHandler(stopAction)};

    const StopOutcome r = StopMissionWithRetries([this] { return FMonitor.StopMission(); },
                                                 [] { PauseProcessingEvents(kStopRetryPauseMs); }, log);
    if (r == StopOutcome::Failed)
        FMainForm.ShowMessageBox(kStopFailedText, FMainForm.Caption(), mb::OK | mb::ICONWARNING);
    return r == StopOutcome::Stopped;
}

void DataDownloadBinding::ProgressBarDisp(const std::string& text)
{
    FMainForm.ProgressBarDisp(text);
}

void DataDownloadBinding::ProgressBarOff(int minMillis)
{
    FMainForm.ProgressBarOff(minMillis);
}

void DataDownloadBinding::ShowFailure(const std::string& text)
{
    FMainForm.ShowMessageBox(text, FMainForm.Caption(), mb::OK | mb::ICONWARNING);
}

void DataDownloadBinding::HistoryFailed(const IoResult& status)
{
    LogOf(FMainForm.DiagnosticLog()).LogWriteAlways("History store: " + status.reason);
    FMainForm.ShowMessageBox(status.message, FMainForm.Caption(), mb::OK | mb::ICONWARNING);
    FProgramEnding = true;
}

} // namespace ondrel::ui
