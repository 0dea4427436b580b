// The session monitor wired into the main window: status panel, logger
// actions and the access-log window, on a simulated logger.
#include "logger/OndrelTmexMonitor.h"
#include "shell/ui/LoggerSessionBinding.h"
#include "shell/ui/MainForm.h"
#include "support/MonitorRig.h"
#include "support/ScriptedMessageService.h"
#include "support/ShellServicesFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QMouseEvent>

namespace ondrel::ui {
namespace {

void DoubleClick(QWidget* widget)
{
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
}

class LoggerSessionBindingTest : public test::ShellServicesFixture {};

TEST_F(LoggerSessionBindingTest, PanelActionsAndAccessLogWindow)
{
    CreateServices();
    test::ScriptedMessageService messages;
    HandClockMonitorExtras extras;
    extras.settings = settings.get();
    extras.log = log.get();
    test::MonitorRig rig(NewSimState(Ds1921Model::Z, 5, test::kT0), {}, std::move(extras));
    TFormOndrelTmex& monitor = rig.m();

    TMainForm::Services s;
    s.paths = &*paths;
    s.settings = settings.get();
    s.log = log.get();
    s.messages = &messages;
    s.session = &monitor;
    TMainForm w(s);
    LoggerSessionBinding binding(w, monitor);
    w.show();
    QApplication::processEvents();

    monitor.Timer1Timer(); // shows the first poll's logger
    monitor.WaitThread();
    EXPECT_TRUE(w.PanelState()->isVisible());
    EXPECT_EQ(w.PanelState()->text().toStdString(), monitor.ROMStr() + "(DS1921Z-F5#):停止中");
    EXPECT_TRUE(w.PanelState()->styleSheet().contains("f0fbff"));
    EXPECT_TRUE(w.ActHaltTime->isEnabled());
    EXPECT_FALSE(w.actMeasureStop->isEnabled());
    EXPECT_FALSE(w.ActDataGet->isEnabled());

    // Halting the clock switches the halt action off at the next tick.
    ASSERT_EQ(monitor.HaltTime(), kResultSuccess);
    monitor.Timer1Timer();
    monitor.WaitThread();
    monitor.Timer1Timer();
    EXPECT_FALSE(w.ActHaltTime->isEnabled());

    // The access-log window: hidden at start, toggled by a double-click, empty.
    OndrelTmexForm* form = binding.Form();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("サーモクロンアクセスログ"));
    DoubleClick(w.MdiArea()->viewport());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Memo()->isReadOnly());
    EXPECT_TRUE(form->Memo()->toPlainText().isEmpty());
    DoubleClick(w.MdiArea()->viewport());
    EXPECT_FALSE(form->isVisible());

    monitor.FormClose();
    EXPECT_EQ(messages.Unscripted(), 0);
}

} // namespace
} // namespace ondrel::ui
