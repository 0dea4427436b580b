#pragma once
// The session monitor on screen: its own window (always on top, captioned
// "サーモクロンアクセスログ", an empty read-only text area, hidden until the
// main window is double-clicked) and the wiring of the monitor into the main
// window's status panel, progress bar and logger actions.

#include "logger/OndrelTmexMonitor.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace ondrel::ui {

class TMainForm;

class OndrelTmexForm : public QWidget {
    Q_OBJECT

public:
    explicit OndrelTmexForm(QWidget* parent = nullptr);
    QPlainTextEdit* Memo() const { return FMemo; }
    void ToggleVisible();

private:
    QPlainTextEdit* FMemo;
};

// The status panel as the monitor describes it.
void ShowPanelState(QLabel& panel, const PanelStateInfo& state);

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
