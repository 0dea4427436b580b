#include "logger/ui/OndrelTmexForm.h"

#include <QLabel>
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

} // namespace ondrel::ui
