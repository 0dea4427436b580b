#pragma once
// The session monitor on screen: its own window (always on top, captioned
// "サーモクロンアクセスログ", an empty read-only text area, hidden until the
// main window is double-clicked) and the status panel as the monitor
// describes it. The main window wires them in (shell/ui/LoggerSessionBinding).

#include "logger/OndrelTmexMonitor.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace ondrel::ui {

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

} // namespace ondrel::ui
