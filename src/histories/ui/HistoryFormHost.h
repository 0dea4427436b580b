#pragma once
// What the two history list windows need from the main window that holds
// them, besides what every hosted window needs (FormHost). The main window's
// side implements this; window tests may implement it with a recorder.

#include "shell/FormHost.h"

#include <optional>
#include <string>

namespace ondrel {

struct IoResult;

namespace ui {

// ActiveGrafPage of the two history windows.
inline constexpr int kSettingsHistoryPage = 0;
inline constexpr int kDownloadHistoryPage = -1;

class HistoryFormHost : public virtual FormHost {
public:
    // The window was activated: ActiveGrafPage becomes its page.
    virtual void HistoryFormActivated(int activeGrafPage) = 0;

    // Enabling of the print, Excel and CSV actions (actPrint, ActExcelSave,
    // actCsvSave); an empty optional leaves that action as it is.
    virtual void HistoryFileActions(std::optional<bool> print, std::optional<bool> excel, std::optional<bool> csv) = 0;

    // The window is being destroyed: forget it (the tool window's pointer).
    virtual void HistoryFormDestroyed(int activeGrafPage) = 0;

    // A history file could not be read: show status.message with a warning
    // icon and the main window's caption, then end the program through its
    // normal close path, so that unsaved data windows can still be saved.
    virtual void HistoryStoreFailed(const IoResult& status) = 0;
};

} // namespace ui
} // namespace ondrel
