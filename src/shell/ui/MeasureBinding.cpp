#include "shell/ui/MeasureBinding.h"

#include "histories/HistoryStore.h"
#include "histories/ui/HistoryForm.h"
#include "logger/OndrelTmexMonitor.h"
#include "logger/ui/PasswordDlg.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/ui/DataDownloadBinding.h"
#include "shell/ui/HistoryWindows.h"
#include "shell/ui/MainForm.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

namespace ondrel::ui {

MeasureBinding::MeasureBinding(TMainForm& mainForm, TFormOndrelTmex& monitor, TDMHistory& settingsHistory,
                               HistoryWindows& historyWindows)
    : FMainForm(mainForm), FMonitor(monitor), FSettingsHistory(settingsHistory), FHistoryWindows(historyWindows)
{
    FMainForm.SetActionHandler(FMainForm.ActMeasureSettei, [this] { ActMeasureSetteiExecute(); });
    FMainForm.SetActionHandler(FMainForm.ActMeasureCheck, [this] { ActMeasureCheckExecute(); });
}

MeasureBinding::~MeasureBinding()
{
    // The window talks to this host while it is taken apart.
    if (QWidget* form = FMainForm.FormMeasure.data()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
            delete sub;
        else
            delete form;
    }
    FMainForm.TakeActionHandler(FMainForm.ActMeasureSettei);
    FMainForm.TakeActionHandler(FMainForm.ActMeasureCheck);
}

TFormMeasure* MeasureBinding::Form() const
{
    return qobject_cast<TFormMeasure*>(FMainForm.FormMeasure.data());
}

void MeasureBinding::ActMeasureSetteiExecute()
{
    const LogScope scope(FMainForm.DiagnosticLog(), "MainForm.ActMeasureSetteiExecute");
    if (FMainForm.FormMeasure)
        return; // one at a time; the action is off while it is open
    if (FMonitor.Running()
        && !FMainForm.ConfirmWithLogger(kMeasureRunningQuestionText, FMainForm.Caption(),
                                        mb::OKCANCEL | mb::ICONWARNING, FMainForm.ActMeasureSettei))
        return;
    if (!PassWordCheck(FMonitor, ReadString(FMonitor.SokuteiJouken().PassWord), PassWordPromptFor(&FMainForm)))
        return;
    open(false);
}

void MeasureBinding::ActMeasureCheckExecute()
{
    const LogScope scope(FMainForm.DiagnosticLog(), "MainForm.ActMeasureCheckExecute");
    if (FMainForm.FormMeasure)
        return;
    open(true);
}

void MeasureBinding::open(bool checkMode)
{
    auto* form = new TFormMeasure(*this, FMonitor, checkMode, FBatch);
    if (form->IsClosing()) {
        delete form; // its message has been shown
        return;
    }
    QMdiSubWindow* sub = FMainForm.MdiArea()->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    FMainForm.FormMeasure = form;
    QObject::connect(form, &QObject::destroyed, &FMainForm, [m = &FMainForm] {
        // The window is still being taken apart: let it go first.
        QTimer::singleShot(0, m, [m] { m->updateActions(); });
    });
    FMainForm.PlaceNewSubWindow(sub, TMainForm::FrameSizeFor(sub, form->sizeHint()), QPoint(0, 0));
    sub->show();
    FMainForm.MdiArea()->setActiveSubWindow(sub);
    FMainForm.updateActions();
}

MessageService& MeasureBinding::Messages()
{
    return FMainForm.Messages();
}

Log* MeasureBinding::DiagnosticLog()
{
    return FMainForm.DiagnosticLog();
}

const Settings& MeasureBinding::CurrentSettings() const
{
    return FMainForm.CurrentSettings();
}

bool MeasureBinding::ChooseHistoryEntry(TSokuteiJouken& chosen)
{
    TFormHistory dlg(FHistoryWindows, FSettingsHistory, false, &FMainForm);
    const int result = FExecModal ? FExecModal(dlg) : dlg.exec();
    return result == QDialog::Accepted && dlg.SelectedSokuteiJouken(chosen);
}

PassWordPrompt MeasureBinding::PassWordPromptFor(QWidget* owner)
{
    return FPrompt ? FPrompt : PasswordDialogPrompt(FMainForm.Messages(), owner);
}

TDateTime MeasureBinding::Present()
{
    return Now();
}

void MeasureBinding::WaitForSwap()
{
    PauseProcessingEvents(kStopRetryPauseMs);
}

void MeasureBinding::SettingsHistoryFailed(const IoResult& status)
{
    FHistoryWindows.HistoryStoreFailed(status);
}

} // namespace ondrel::ui
