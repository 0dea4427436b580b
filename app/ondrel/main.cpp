// The Ondrel desktop application.
//
// ondrel [--simulate[=FILE|=DIR]] [FILE]
//
// --simulate=DIR: every simulated logger of folder DIR on one bus.
//
// A start while another instance runs for the same user and data folder
// hands FILE (when it is the only argument) to that instance and ends.
#include "histories/MissionArchive.h"
#include "histories/DownloadHistoryStore.h"
#include "histories/HistoryStore.h"
#include "logger/OndrelTmexMonitor.h"
#include "shell/ui/DataDownloadBinding.h"
#include "logger/sim/SimMission.h"
#include "logger/sim/SimStateFile.h"
#include "shell/ui/LoggerSessionBinding.h"
#include "shell/ui/MeasureBinding.h"
#include "shell/ui/MissionBinding.h"
#include "shell/Environment.h"
#include "shell/MessageService.h"
#include "shell/ui/HistoryWindows.h"
#include "shell/ui/MainForm.h"
#include "shell/ui/OndrelApplication.h"
#include "shell/ui/QtMessageService.h"
#include "shell/ui/QtTranslations.h"
#include "shell/ui/SingleInstance.h"
#include "ApplicationIcon.h"
#include "ScreenshotTour.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include <memory>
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
        if (a == "--simulate" || a.rfind("--simulate=", 0) == 0 || a.rfind("--port=", 0) == 0)
            continue; // the simulated logger, or a port chosen for this run
        files.push_back(a);
    }
    return files;
}

// --simulate: the default state file (empty); --simulate=FILE: FILE (or a
// folder of them).
std::optional<std::string> simulateOption(int argc, char** argv)
{
    std::optional<std::string> file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--simulate")
            file = std::string();
        else if (a.rfind("--simulate=", 0) == 0)
            file = a.substr(11);
    }
    return file;
}

// --port=TEXT: the logger's port for this run instead of the settings' one
// (sim:FILE, usb, serial:DEVICE[,OPTION...]).
std::optional<std::string> portOption(int argc, char** argv)
{
    std::optional<std::string> port;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--port=", 0) == 0)
            port = a.substr(7);
    }
    return port;
}

// The simulated logger's state file; a missing default file becomes a fresh
// DS1921G. Empty when it cannot be created (the driver then reports why).
std::string simulatedLoggerFile(const OndrelPaths& paths, const std::string& chosen, Log& log)
{
    if (!chosen.empty())
        return chosen;
    const QString folder = QString::fromStdString(paths.ProgramDataFolder()) + QStringLiteral("/sim");
    const QString file = folder + QStringLiteral("/ds1921.json");
    if (!QFileInfo::exists(file)) {
        // A new user's logger is already recording (10-minute samples since a
        // day ago), so a download can be tried at once.
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        SimMission demo;
        demo.serial = static_cast<std::uint64_t>(now) & 0xFFFFFFFFF;
        demo.intervalMinutes = 10;
        demo.measId = "デモ計測";
        demo.memo1 = "シミュレーションのサーモクロン";
        demo.memo2.clear();
        if (!QDir().mkpath(folder))
            log.LogWriteAlways("simulated logger: " + folder.toStdString());
        else if (!WriteSimMissionState(file.toStdString(), demo, now - 24 * 60 * 60))
            if (const IoResult fresh = SaveSimState(file.toStdString(), NewSimState(Ds1921Model::G, demo.serial, now));
                !fresh.ok)
                log.LogWriteAlways("simulated logger: " + fresh.reason);
    }
    return file.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    ui::OndrelApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondrel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("ondrel"));
    QApplication::setWindowIcon(ApplicationIcon());
    ui::InstallQtTranslations(app);
    ui::QtMessageService messages;

    std::string errorText;
    std::unique_ptr<OndrelEnvironment> env = OndrelEnvironment::Create(&errorText);
    if (!env) {
        messages.ShowMessageBox(errorText, "Ondrel", mb::OK | mb::ICONWARNING);
        return 1;
    }

    // The last start-up step before any window: an older settings history, once.
    OldHistoryCopy(env->paths(), env->settings(), &env->log());

    const std::vector<std::string> files = fileArguments(argc, argv);
    std::optional<std::string> handOver;
    // The running instance may work in another folder: hand over a full path.
    if (files.size() == 1)
        handOver = QFileInfo(QString::fromStdString(files[0])).absoluteFilePath().toStdString();

    ui::SingleInstance::Role role = ui::SingleInstance::Role::Failed;
    QString instanceError;
    std::unique_ptr<ui::SingleInstance> instance = ui::SingleInstance::Start(
        ui::SingleInstanceServerName(env->paths().ProgramDataFolder()), handOver, role, &instanceError);
    if (role == ui::SingleInstance::Role::HandedOver)
        return 0;
    if (role == ui::SingleInstance::Role::Failed)
        env->log().LogWriteAlways("SingleInstance: " + instanceError.toStdString());

    // The session monitor, with its worker thread and driver, before the main
    // window, which checks both as it is created.
    OndrelTmexOptions loggerOptions;
    if (const std::optional<std::string> simulate = simulateOption(argc, argv))
        loggerOptions.portText = "sim:" + simulatedLoggerFile(env->paths(), *simulate, env->log());
    else if (const std::optional<std::string> port = portOption(argc, argv))
        loggerOptions.portText = *port;
    else
        loggerOptions.portText = PortTextOfSetting(env->settings().Value(kCommPort));
    TFormOndrelTmex formOndrelTmex(loggerOptions, &env->settings(), &env->log());

    ui::TMainForm::Services services;
    services.session = &formOndrelTmex;
    services.paths = &env->paths();
    services.settings = &env->settings();
    services.log = &env->log();
    services.messages = &messages;
    services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    services.loggerPort = loggerOptions.portText;
    ui::TMainForm w(services, files.size() == 1 ? files[0] : std::string());
    messages.SetParent(&w);
    ui::LoggerSessionBinding loggerBinding(w, formOndrelTmex);
    TDMHistory settingsHistory(env->paths(), &env->log());
    TDMDownloadHistory downloadHistory(env->paths(), &env->log());
    ui::HistoryWindows historyWindows(w, settingsHistory, downloadHistory);
    ui::DataDownloadBinding dataDownload(w, formOndrelTmex, downloadHistory);
    ui::MissionBinding missionBinding(w, formOndrelTmex, dataDownload);
    ui::MeasureBinding measureBinding(w, formOndrelTmex, settingsHistory, historyWindows);
    MissionArchive missionArchive(env->paths(), downloadHistory, env->settings().Value(kTempUnit), &env->log());
    measureBinding.SetLogArchive(ArchiveHooksOf(missionArchive, env->log().ProductVersion()));
    app.SetErrorHandler([&w](const std::string& message) { w.AppException(message); });
    if (instance)
        instance->SetReceiver([&w](unsigned dwData, const std::string& path) { w.OnCopyData(dwData, path); });
    QObject::connect(&w, &ui::TMainForm::startupFailed, &app, [] { QCoreApplication::exit(1); });

    if (w.ErrorMsg().empty()) {
        w.show();
        const QString shots = qEnvironmentVariable("ONDREL_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            ScheduleScreenshotTour(w, shots);
    }
    const int exitCode = app.exec();
    // The main window has closed: the monitor ends the worker.
    formOndrelTmex.FormClose();
    return exitCode;
}
