#pragma once
// The main window's side of the two history list windows: the File-menu
// actions that open them, the enabling of the history actions, and the host
// the windows talk to. A history file that cannot be read or written ends
// the program through the main window's normal close, so every data window
// holding an unsaved download is still offered for saving.

#include "histories/ui/HistoryFormHost.h"

#include <QObject>

namespace ondrel {
class TDMDownloadHistory;
class TDMHistory;
} // namespace ondrel

namespace ondrel::ui {

class TMainForm;

class HistoryWindows : public QObject, public HistoryFormHost {
    Q_OBJECT
public:
    // Installs the action handlers and the not-empty tests on main. Create
    // it after the main window and the stores, and let it go before them:
    // it closes the history windows still open.
    HistoryWindows(TMainForm& main, TDMHistory& settingsHistory, TDMDownloadHistory& downloadHistory);
    ~HistoryWindows() override;

    void actSetteiHistoryExecute();
    void actDownloadHistoryExecute();

    // --- HistoryFormHost ---
    MessageService& Messages() override;
    Log* DiagnosticLog() override;
    const Settings& CurrentSettings() const override;
    void HistoryFormActivated(int activeGrafPage) override;
    void HistoryFileActions(std::optional<bool> print, std::optional<bool> excel, std::optional<bool> csv) override;
    void HistoryFormDestroyed(int activeGrafPage) override;
    void HistoryStoreFailed(const IoResult& status) override;

private:
    void show(QWidget* form);

    TMainForm& main_;
    TDMHistory& settingsHistory_;
    TDMDownloadHistory& downloadHistory_;
};

} // namespace ondrel::ui
