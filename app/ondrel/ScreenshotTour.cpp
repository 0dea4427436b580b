#include "ScreenshotTour.h"

#include "shell/ui/MainForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <memory>

using namespace ondrel;

namespace {

void shootScreen(const QString& dir, const QString& name)
{
    QCoreApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(dir).filePath(name));
}

// ONDREL_SCREENSHOT_ANSWERS (with ONDREL_SCREENSHOT_DIR): "ok,no,…" — the
// download command is chosen as a user would, and each message box that
// comes up is written to box<n>.png and answered with the next word (ok,
// yes, no, cancel). Then the settings window, the File menu, the download
// history window and, when it has entries, the settings history window are
// shot.
void walkDownload(ui::TMainForm& w, const QString& dir, const QStringList& answers)
{
    auto* watcher = new QTimer(&w);
    auto boxes = std::make_shared<int>(0);
    QObject::connect(watcher, &QTimer::timeout, &w, [dir, boxes, answers = answers]() mutable {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        shootScreen(dir, QStringLiteral("box%1.png").arg(++*boxes));
        const QString answer = answers.isEmpty() ? QStringLiteral("ok") : answers.takeFirst();
        const QMessageBox::StandardButton button = answer == QLatin1String("yes")      ? QMessageBox::Yes
                                                   : answer == QLatin1String("no")     ? QMessageBox::No
                                                   : answer == QLatin1String("cancel") ? QMessageBox::Cancel
                                                                                       : QMessageBox::Ok;
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->reject();
    });
    watcher->start(300);
    // The progress panel while the log pages are read.
    auto* progress = new QTimer(&w);
    QObject::connect(progress, &QTimer::timeout, &w, [&w, dir, progress] {
        if (!w.ProgressBarVisible())
            return;
        progress->stop();
        shootScreen(dir, QStringLiteral("progress.png"));
    });
    progress->start(50);
    shootScreen(dir, QStringLiteral("before-download.png"));
    w.ActDataGet->trigger(); // returns when the download is on screen
    // The settings window on the same logger; the watcher answers the
    // question about the running mission.
    w.ActMeasureSettei->trigger();
    shootScreen(dir, QStringLiteral("measure.png"));
    if (w.FormMeasure)
        w.MdiArea()->closeActiveSubWindow();
    watcher->stop();
    progress->stop();
    shootScreen(dir, QStringLiteral("after-download.png"));
    if (QMenu* file = w.menuBar()->actions().value(0) ? w.menuBar()->actions().value(0)->menu() : nullptr) {
        file->popup(w.mapToGlobal(w.menuBar()->geometry().bottomLeft()));
        shootScreen(dir, QStringLiteral("file-menu.png"));
        file->hide();
    }
    if (w.actDownloadHistory->isEnabled()) {
        w.actDownloadHistory->trigger();
        shootScreen(dir, QStringLiteral("download-history.png"));
        w.MdiArea()->closeActiveSubWindow();
    }
    if (w.actSetteiHistory->isEnabled()) {
        w.actSetteiHistory->trigger();
        shootScreen(dir, QStringLiteral("settings-history.png"));
        w.MdiArea()->closeActiveSubWindow();
    }
}

// ONDREL_SCREENSHOT_DIR: once the window is up, write the screen with each
// tab of the active data window, then with the environment window, to PNG
// files there and end. Used to look at
// the program under a virtual X server.
} // namespace

void ScheduleScreenshotTour(ui::TMainForm& w, const QString& dir)
{
    QTimer::singleShot(1500, &w, [&w, dir] {
        QDir().mkpath(dir);
        auto shoot = [&](const QString& name) { shootScreen(dir, name); };
        if (qEnvironmentVariableIsSet("ONDREL_SCREENSHOT_ANSWERS")) {
            const QStringList answers = qEnvironmentVariable("ONDREL_SCREENSHOT_ANSWERS").split(QLatin1Char(','));
            walkDownload(w, dir, answers);
        }
        shoot(QStringLiteral("main.png"));
        // Closing a history window may leave no sub-window active when no
        // window manager runs: then the data window is the first one left.
        QMdiSubWindow* sub = w.MdiArea()->activeSubWindow();
        if (!sub && !w.MdiArea()->subWindowList().isEmpty())
            sub = w.MdiArea()->subWindowList().first();
        if (sub) {
            sub->showMaximized();
            if (auto* tabs = sub->findChild<QTabWidget*>()) {
                for (int i = 0; i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    shoot(QStringLiteral("tab%1.png").arg(i));
                }
            }
            sub->showNormal();
        }
        w.ActEnvironSettei->trigger();
        shoot(QStringLiteral("environ.png"));
        QCoreApplication::exit(0);
    });
}
