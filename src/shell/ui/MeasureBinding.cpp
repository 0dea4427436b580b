#include "shell/ui/MeasureBinding.h"

#include "histories/HistoryStore.h"
#include "histories/ui/HistoryForm.h"
#include "logger/BatchStart.h"
#include "logger/OndrelTmexMonitor.h"
#include "logger/ui/PasswordDlg.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/Settings.h"
#include "shell/ui/DataDownloadBinding.h"
#include "shell/ui/HistoryWindows.h"
#include "shell/ui/MainForm.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <chrono>

namespace ondrel::ui {

MeasureBinding::MeasureBinding(TMainForm& mainForm, TFormOndrelTmex& monitor, TDMHistory& settingsHistory,
                               HistoryWindows& historyWindows)
    : FMainForm(mainForm), FMonitor(monitor), FSettingsHistory(settingsHistory), FHistoryWindows(historyWindows),
      FBatch(BusBatchHooks())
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

MeasureBatchHooks MeasureBinding::BusBatchHooks()
{
    MeasureBatchHooks hooks;
    // The window asks on every tick; a bus search that often would crowd out
    // the monitor's polls, so the count is taken anew every few seconds.
    hooks.LoggersOnBus = [this, taken = std::chrono::steady_clock::time_point{}, count = 0]() mutable {
        const auto now = std::chrono::steady_clock::now();
        if (taken == std::chrono::steady_clock::time_point{} || now - taken >= std::chrono::seconds(3)) {
            count = CountLoggers(FMonitor);
            taken = now;
        }
        return count;
    };
    hooks.StartOnAll = [this](const MeasureRequest& request) {
        BatchStartServices services;
        services.historyNames = [this] { return FSettingsHistory.MeasIDNames(); };
        services.appendHistory = [this](const std::string& rom, const TSokuteiJouken& s) {
            return FSettingsHistory.PutSokuteiJouken(rom, s);
        };
        services.archive = FArchive;
        services.prompt = PassWordPromptFor(Form() ? static_cast<QWidget*>(Form()) : &FMainForm);
        services.now = [this] { return Present(); };
        services.tempUnit = CurrentSettings().Value(kTempUnit);
        services.log = DiagnosticLog();
        FBatchReport = BatchStartReportText(StartMissionOnAll(FMonitor, request, services));
    };
    hooks.ReportText = [this] { return FBatchReport; };
    return hooks;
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
