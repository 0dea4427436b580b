#include "shell/ui/MissionBinding.h"

#include "logger/MissionControl.h"
#include "logger/OndrelTmexMonitor.h"
#include "logger/ui/ClockViewer.h"
#include "logger/ui/PasswordDlg.h"
#include "shell/Log.h"
#include "shell/MessageService.h"
#include "shell/ui/DataDownloadBinding.h"
#include "shell/ui/MainForm.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace ondrel::ui {

namespace {

// The action's handler is detached while it runs (no re-entry) and attached again after.
struct Detached {
    TMainForm& form;
    QAction* action;
    std::function<void()> handler;
    Detached(TMainForm& f, QAction* a) : form(f), action(a), handler(f.TakeActionHandler(a)) {}
    ~Detached()
    {
        if (handler)
            form.SetActionHandler(action, std::move(handler));
    }
};

} // namespace

MissionBinding::MissionBinding(TMainForm& mainForm, TFormOndrelTmex& monitor, DataDownloadBinding& download)
    : FMainForm(mainForm), FMonitor(monitor), FDownload(download)
{
    FMainForm.SetActionHandler(FMainForm.actMeasureStop, [this] { actMeasureStopExecute(); });
    FMainForm.SetActionHandler(FMainForm.ActHaltTime, [this] { ActHaltTimeExecute(); });
    FMainForm.SetActionHandler(FMainForm.ActClockView, [this] { ActClockViewExecute(); });
    FMonitor.SetPassWordCheck([this](const std::string& passWord) {
        return PassWordCheck(FMonitor, passWord, PasswordDialogPrompt(FMainForm.Messages(), &FMainForm));
    });
}

MissionBinding::~MissionBinding()
{
    FMonitor.SetPassWordCheck({});
    for (QAction* a : {FMainForm.actMeasureStop, FMainForm.ActHaltTime, FMainForm.ActClockView})
        FMainForm.TakeActionHandler(a);
}

void MissionBinding::actMeasureStopExecute()
{
    if (!FMainForm.ConfirmWithLogger(kStopConfirmText, FMainForm.Caption(), mb::OKCANCEL | mb::ICONWARNING,
                                     FMainForm.actMeasureStop))
        return;
    FDownload.StopProc();
}

void MissionBinding::ActHaltTimeExecute()
{
    Log* log = FMainForm.DiagnosticLog();
    const LogScope scope(log, "MainForm.ActHaltTimeExecute");
    const Detached detached(FMainForm, FMainForm.ActHaltTime);
    if (!FMainForm.ConfirmWithLogger(kHaltQuestionText, FMainForm.Caption(), mb::OKCANCEL | mb::ICONWARNING,
                                     FMainForm.ActHaltTime))
        return;
    if (!HaltClockWithRetries([this] { return FMonitor.HaltTime(); }, [] { PauseProcessingEvents(kStopRetryPauseMs); },
                              log))
        FMainForm.ShowMessageBox(kHaltFailedText, FMainForm.Caption(), mb::OK | mb::ICONWARNING);
}

void MissionBinding::ActClockViewExecute()
{
    auto* form = new TFormClockViewer(FMonitor, FMainForm.CurrentSettings().DateFormat());
    QMdiSubWindow* sub = FMainForm.MdiArea()->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowFlags(sub->windowFlags() & ~Qt::WindowMaximizeButtonHint);
    sub->adjustSize();
    sub->setFixedSize(sub->size());
    sub->show();
    form->TimerPCTokeiTimer();
}

} // namespace ondrel::ui
