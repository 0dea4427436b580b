#include "shell/ui/LoggerSessionBinding.h"

#include "shell/ui/MainForm.h"

#include <QEvent>
#include <QLabel>
#include <QMdiArea>

namespace ondrel::ui {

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
