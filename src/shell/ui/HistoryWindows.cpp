#include "shell/ui/HistoryWindows.h"

#include "histories/DownloadHistoryStore.h"
#include "histories/HistoryStore.h"
#include "histories/ui/DownloadHistoryForm.h"
#include "histories/ui/HistoryForm.h"
#include "shell/Log.h"
#include "shell/ui/MainForm.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

namespace ondrel::ui {

HistoryWindows::HistoryWindows(TMainForm& main, TDMHistory& settingsHistory, TDMDownloadHistory& downloadHistory)
    : main_(main), settingsHistory_(settingsHistory), downloadHistory_(downloadHistory)
{
    main_.SetActionHandler(main_.actSetteiHistory, [this] { actSetteiHistoryExecute(); });
    main_.SetActionHandler(main_.actDownloadHistory, [this] { actDownloadHistoryExecute(); });
    main_.SetHistoryNotEmpty([this] { return settingsHistory_.Count() > 0; },
                             [this] { return downloadHistory_.Count() > 0; });
}

HistoryWindows::~HistoryWindows()
{
    // Windows still open talk to this host while they are taken apart.
    for (QWidget* form : {main_.FormHistory.data(), main_.FormDownloadHistory.data()}) {
        if (!form)
            continue;
        if (QWidget* sub = form->parentWidget(); qobject_cast<QMdiSubWindow*>(sub))
            delete sub;
        else
            delete form;
    }
}

void HistoryWindows::show(QWidget* form)
{
    QMdiSubWindow* sub = main_.MdiArea()->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->resize(764, 500);
    sub->move(0, 0);
    sub->show();
    main_.MdiArea()->setActiveSubWindow(sub);
    main_.updateActions();
}

void HistoryWindows::actSetteiHistoryExecute()
{
    if (main_.FormHistory)
        return; // one at a time; the action is off while it is open
    auto* form = TFormHistory::Construct(*this, settingsHistory_);
    main_.FormHistory = form;
    show(form);
}

void HistoryWindows::actDownloadHistoryExecute()
{
    if (main_.FormDownloadHistory)
        return;
    auto* form = TFormDownloadHistory::Construct(*this, downloadHistory_);
    main_.FormDownloadHistory = form;
    show(form);
}

MessageService& HistoryWindows::Messages()
{
    return main_.Messages();
}

Log* HistoryWindows::DiagnosticLog()
{
    return main_.DiagnosticLog();
}

const Settings& HistoryWindows::CurrentSettings() const
{
    return main_.CurrentSettings();
}

void HistoryWindows::HistoryFormActivated(int activeGrafPage)
{
    main_.SetActiveGrafPage(activeGrafPage);
}

void HistoryWindows::HistoryFileActions(std::optional<bool> print, std::optional<bool> excel, std::optional<bool> csv)
{
    if (print)
        main_.actPrint->setEnabled(*print);
    if (excel)
        main_.ActExcelSave->setEnabled(*excel);
    if (csv)
        main_.actCsvSave->setEnabled(*csv);
}

void HistoryWindows::HistoryFormDestroyed(int activeGrafPage)
{
    if (activeGrafPage == kSettingsHistoryPage)
        main_.FormHistory = nullptr;
    else
        main_.FormDownloadHistory = nullptr;
    // The window is still being taken apart: let it go before the actions
    // are enabled again.
    QTimer::singleShot(0, &main_, [m = &main_] { m->updateActions(); });
}

void HistoryWindows::HistoryStoreFailed(const IoResult& status)
{
    LogOf(main_.DiagnosticLog()).LogWriteAlways("History store: " + status.reason);
    main_.ShowMessageBox(status.message, main_.Caption(), mb::OK | mb::ICONWARNING);
    // The normal close: data windows that were never saved offer to be saved.
    QTimer::singleShot(0, &main_, [m = &main_] { m->close(); });
}

} // namespace ondrel::ui
