#pragma once
// The session monitor wired into the main window: its status panel,
// progress bar and logger actions follow the monitor, and a double-click on
// the frame shows or hides the access-log window.

#include "logger/OndrelTmexMonitor.h"
#include "logger/ui/OndrelTmexForm.h"

#include <QObject>
#include <QPointer>

namespace ondrel::ui {

class TMainForm;

class LoggerSessionBinding : public QObject {
    Q_OBJECT

public:
    // Binds for the life of this object; the main window and the monitor
    // must outlive it.
    LoggerSessionBinding(TMainForm& mainForm, TFormOndrelTmex& monitor);
    ~LoggerSessionBinding() override;

    OndrelTmexForm* Form() const { return FForm; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainForm& FMainForm;
    QPointer<OndrelTmexForm> FForm;
};

} // namespace ondrel::ui
