// The Ondrel desktop application.
//
// ondrel [--simulate[=FILE]] [FILE]
//
// A start while another instance runs for the same user and data folder
// hands FILE (when it is the only argument) to that instance and ends.
#include "shell/Environment.h"
#include "shell/MessageService.h"
#include "shell/ui/MainForm.h"
#include "shell/ui/OndrelApplication.h"
#include "shell/ui/QtMessageService.h"
#include "shell/ui/SingleInstance.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

using namespace ondrel;

namespace {

// The arguments that name files: program options are not among them.
std::vector<std::string> fileArguments(int argc, char** argv)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--simulate" || a.rfind("--simulate=", 0) == 0) continue;   // the simulated logger
        files.push_back(a);
    }
    return files;
}

// ONDREL_SCREENSHOT_DIR: once the window is up, write the screen with each
// tab of the active data window, then with the environment window, to PNG
// files there and end. Used to look at
// the program under a virtual X server.
void scheduleScreenshots(ui::TMainForm& w, const QString& dir)
{
    QTimer::singleShot(1500, &w, [&w, dir] {
        QDir().mkpath(dir);
        auto shoot = [&](const QString& name) {
            QCoreApplication::processEvents();
            QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(dir).filePath(name));
        };
        shoot(QStringLiteral("main.png"));
        if (QMdiSubWindow* sub = w.MdiArea()->activeSubWindow()) {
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

} // namespace

int main(int argc, char** argv)
{
    ui::OndrelApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondrel"));
    ui::QtMessageService messages;

    std::string errorText;
    std::unique_ptr<OndrelEnvironment> env = OndrelEnvironment::Create(&errorText);
    if (!env) {
        messages.ShowMessageBox(errorText, "Ondrel", mb::OK | mb::ICONWARNING);
        return 1;
    }

    const std::vector<std::string> files = fileArguments(argc, argv);
    std::optional<std::string> handOver;
    // The running instance may work in another folder: hand over a full path.
    if (files.size() == 1) handOver = QFileInfo(QString::fromStdString(files[0])).absoluteFilePath().toStdString();

    ui::SingleInstance::Role role = ui::SingleInstance::Role::Failed;
    QString instanceError;
    std::unique_ptr<ui::SingleInstance> instance = ui::SingleInstance::Start(
        ui::SingleInstanceServerName(env->paths().ProgramDataFolder()), handOver, role, &instanceError);
    if (role == ui::SingleInstance::Role::HandedOver) return 0;
    if (role == ui::SingleInstance::Role::Failed)
        env->log().LogWriteAlways("SingleInstance: " + instanceError.toStdString());

    ui::TMainForm::Services services;
    services.paths = &env->paths();
    services.settings = &env->settings();
    services.log = &env->log();
    services.messages = &messages;
    services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    ui::TMainForm w(services, files.size() == 1 ? files[0] : std::string());
    messages.SetParent(&w);
    app.SetErrorHandler([&w](const std::string& message) { w.AppException(message); });
    if (instance)
        instance->SetReceiver([&w](unsigned dwData, const std::string& path) { w.OnCopyData(dwData, path); });
    QObject::connect(&w, &ui::TMainForm::startupFailed, &app, [] { QCoreApplication::exit(1); });

    if (w.ErrorMsg().empty()) {
        w.show();
        const QString shots = qEnvironmentVariable("ONDREL_SCREENSHOT_DIR");
        if (!shots.isEmpty()) scheduleScreenshots(w, shots);
    }
    return app.exec();
}
