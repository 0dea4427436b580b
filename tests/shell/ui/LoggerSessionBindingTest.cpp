// The session monitor wired into the main window: status panel, logger
// actions and the access-log window, on a simulated logger.
#include "logger/sim/SimTmexDriver.h"
#include "logger/OndrelTmexMonitor.h"
#include "shell/ui/LoggerSessionBinding.h"
#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/ui/MainForm.h"
#include "support/ScriptedMessageService.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QMouseEvent>

namespace ondrel::ui {
namespace {

void DoubleClick(QWidget* widget)
{
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
}

constexpr std::int64_t kT0 = 1709251230; // 2024-03-01 09:00:30 in Tokyo

TEST(LoggerSessionBindingTest, PanelActionsAndAccessLogWindow)
{
    QTemporaryDir home;
    auto paths = OndrelPaths::Create(home.path().toStdString(), "");
    ASSERT_TRUE(paths);
    Settings settings(paths->SettingsFile());
    Log log(paths->LogFile(), &settings);
    testing::ScriptedMessageService messages;

    auto clock = std::make_shared<std::atomic<std::int64_t>>(kT0 * 1000);
    OndrelTmexOptions o;
    o.loadDriver = [clock] {
        return TmexDriverLoad{std::make_unique<SimTmexDriver>("", NewSimState(Ds1921Model::Z, 5, kT0),
                                                              [clock] { return clock->load() / 1000; }),
                              kResultSuccess,
                              {}};
    };
    o.threadOptions.now = [clock] { return UnixToLocalDateTime(clock->load()); };
    o.threadOptions.sleepMs = [clock](int n) { *clock += n; };
    o.startTimer = false;
    TFormOndrelTmex monitor(o, &settings, &log);

    TMainForm::Services s;
    s.paths = &*paths;
    s.settings = &settings;
    s.log = &log;
    s.messages = &messages;
    s.session = &monitor;
    TMainForm w(s);
    LoggerSessionBinding binding(w, monitor);
    w.show();
    QApplication::processEvents();

    monitor.WaitThread();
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
