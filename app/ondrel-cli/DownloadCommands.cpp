// download: the logger's mission read as the application's "データ回収"
// does it (same steps, same record), written to a measurement file, kept in
// the download history under the data folder, and the logger's lifetime
// maximum and minimum updated.
#include "CliCommand.h"

#include "histories/DownloadHistoryStore.h"
#include "histories/MeasurementFile.h"
#include "logger/DownloadSession.h"
#include "logger/OndrelTmexMonitor.h"
#include "shell/Environment.h"
#include "shell/Log.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

namespace ondrel::cli {

namespace {

// The command line answers the stop question in advance (--stop), prints
// the messages on stderr and shows no progress.
class CliDownloadHandler final : public DownloadHandler {
public:
    CliDownloadHandler(TFormOndrelTmex& monitor, bool stop, Log& log) : monitor_(monitor), stop_(stop), log_(log) {}

    bool AskStop() override { return stop_; }
    bool StopProc() override
    {
        const StopOutcome r =
            StopMissionWithRetries([this] { return monitor_.StopMission(); }, [] { waitMs(200); }, &log_);
        if (r == StopOutcome::Failed)
            PrintError(kStopFailedText);
        return r == StopOutcome::Stopped;
    }
    void ProgressBarDisp(const std::string&) override {}
    void ProgressBarOff(int) override {}
    void ShowFailure(const std::string& text) override { PrintError(text); }
    void HistoryFailed(const IoResult& status) override
    {
        log_.LogWriteAlways("History store: " + status.reason);
        PrintError(status.message + " (" + status.reason + ")");
    }

private:
    static void waitMs(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    TFormOndrelTmex& monitor_;
    bool stop_;
    Log& log_;
};

} // namespace

int RunDownload(const CliContext& context, const ParsedArgs& args)
{
    const bool stop = args.Has("--stop");
    const std::string output = args.Value("-o").value_or("");
    if (output.empty())
        return CommandUsageError("download", "no output file given (-o FILE.thm)");
    // Before the logger is touched: a download whose file cannot be written
    // would be in the history but nowhere else.
    {
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::absolute(output, ec).parent_path();
        if (ec || !std::filesystem::is_directory(parent, ec) || std::filesystem::is_directory(output, ec)) {
            PrintError("ondrel-cli download: cannot write " + output + ": no such folder or a folder of that name");
            return kExitCannotWrite;
        }
    }

    std::string errorText;
    std::unique_ptr<OndrelEnvironment> env = OndrelEnvironment::Create(&errorText);
    if (!env) {
        PrintError(errorText);
        return kExitUnreadableFile;
    }
    Settings& settings = env->settings();
    settings.IniAccess(false);
    Log& log = env->log();
    log.LogWrite("ondrel-cli download begin");

    const std::string portText = context.port.value_or(PortTextOfSetting(settings.Value(kCommPort)));

    // The worker hands its results over through this thread's event processing.
    std::optional<QCoreApplication> app;
    int argc = 1;
    char name[] = "ondrel-cli";
    char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);

    OndrelTmexOptions options;
    options.portText = portText;
    options.startTimer = false;
    options.byteTrace = TraceSink(context);
    TFormOndrelTmex monitor(options, &settings, &log);
    if (!monitor.HasWorker()) {
        PrintError("プログラム起動処理に失敗しました。");
        return kExitNoLogger;
    }
    if (!monitor.DriverLoaded()) {
        PrintError(monitor.DriverMessage());
        monitor.FormClose();
        return kExitNoLogger;
    }
    // What the application's polls know before its download action is offered.
    if (monitor.GetThermochronInformation(true) != kResultSuccess) {
        PrintError("ondrel-cli download: no logger found (" + monitor.CurrentPanelState().text + ")");
        PrintOut(std::to_string(monitor.Return()) + "\n");
        monitor.FormClose();
        return kExitNoLogger;
    }
    if (monitor.MissionCnt() < 1) {
        PrintError("ondrel-cli download: the logger holds no samples yet (" + monitor.CurrentPanelState().text + ")");
        PrintOut(std::to_string(kResultNoDs1921) + "\n");
        monitor.FormClose();
        return kExitNoLogger;
    }

    TDMDownloadHistory history(env->paths(), &log);
    DownloadSessionOptions sessionOptions;
    sessionOptions.productVersion = log.ProductVersion();
    sessionOptions.log = &log;
    DownloadSession session(monitor, history.Appender(settings.Value(kTempUnit)), sessionOptions);
    CliDownloadHandler handler(monitor, stop, log);
    auto record = std::make_unique<TOndrelAll>();
    const DownloadOutcome outcome = session.Run(*record, handler);
    monitor.FormClose();
    PrintOut(std::to_string(outcome.result) + "\n");
    if (!outcome.Obtained())
        return kExitNoLogger;

    const IoResult written = WriteMeasurementFile(output, *record, &log);
    if (!written.ok) {
        PrintError(written.message.empty() ? WriteFailedMessage(output) : written.message);
        return kExitCannotWrite;
    }
    log.LogWrite("ondrel-cli download end");
    return outcome.history.ok ? kExitOk : kExitCannotWrite;
}

} // namespace ondrel::cli
