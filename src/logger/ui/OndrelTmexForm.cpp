#include "logger/ui/OndrelTmexForm.h"

#include "shell/ui/MainForm.h"

#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ondrel::ui {

OndrelTmexForm::OndrelTmexForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), FMemo(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("FormOndrelTmex"));
    setWindowTitle(QStringLiteral("サーモクロンアクセスログ"));
    FMemo->setObjectName(QStringLiteral("Memo1"));
    FMemo->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FMemo);
    resize(400, 300);
}

void OndrelTmexForm::ToggleVisible()
{
    setVisible(!isVisible());
}

void ShowPanelState(QLabel& panel, const PanelStateInfo& state)
{
    panel.setText(QString::fromStdString(state.text));
    panel.setStyleSheet(QStringLiteral("QLabel { background-color: #%1; }").arg(state.color, 6, 16, QLatin1Char('0')));
    panel.setVisible(state.visible);
}

LoggerSessionBinding::LoggerSessionBinding(TMainForm& mainForm, TFormOndrelTmex& monitor)
    : QObject(&mainForm), FMainForm(mainForm), FForm(new OndrelTmexForm(&mainForm))
{
    connect(&monitor, &TFormOndrelTmex::PanelStateChanged, this, [this](const PanelStateInfo& state) {
        if (QLabel* panel = FMainForm.PanelState())
            ShowPanelState(*panel, state);
        FMainForm.updateActions();
    });
    connect(&monitor, &TFormOndrelTmex::PBPosition, this, [this](int percent) { FMainForm.SetPBPosition(percent); });
    // A double-click anywhere on the frame, the empty MDI area included.
    FMainForm.installEventFilter(this);
    if (QMdiArea* area = FMainForm.MdiArea())
        area->viewport()->installEventFilter(this);
}

LoggerSessionBinding::~LoggerSessionBinding()
{
    delete FForm.data();
}

bool LoggerSessionBinding::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && FForm) {
        FForm->ToggleVisible();
        // Taken here, so that it does not travel on to the frame and toggle again.
        return watched != &FMainForm;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ondrel::ui
