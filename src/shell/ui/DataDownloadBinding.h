#pragma once
// The main window's download: the steps of DownloadSession with the main
// window's questions, progress panel and message boxes, plugged into
// TMainForm::OndrelDatafrm. Also the main window's StopProc.

#include "logger/DownloadSession.h"
#include "shell/ui/MainForm.h"

namespace ondrel {
class TDMDownloadHistory;
class TFormOndrelTmex;
} // namespace ondrel

namespace ondrel::ui {

// The pause between two attempts of a logger write, with window messages processed.
void PauseProcessingEvents(int ms);

class DataDownloadBinding final : public DataDownload, private DownloadHandler {
public:
    // Installs itself on mainForm for its lifetime; mainForm, the monitor and
    // the history must outlive it.
    DataDownloadBinding(TMainForm& mainForm, TFormOndrelTmex& monitor, TDMDownloadHistory& history);
    ~DataDownloadBinding() override;

    // --- DataDownload ---
    LoggerMissionIdentity CurrentMission() const override;
    bool Download(TOndrelAll& record) override;
    bool ProgramEnding() const override { return FProgramEnding; }

    // Stops the running mission: up to four attempts, "計測停止に失敗しました。"
    // after the last. The stop action's handler is detached meanwhile.
    bool StopProc() override;

    // The result of the last download (tests, diagnostics).
    const DownloadOutcome& LastOutcome() const { return FLastOutcome; }

private:
    // --- DownloadHandler ---
    bool AskStop() override;
    void ProgressBarDisp(const std::string& text) override;
    void ProgressBarOff(int minMillis) override;
    void ShowFailure(const std::string& text) override;
    void HistoryFailed(const IoResult& status) override;

    TMainForm& FMainForm;
    TFormOndrelTmex& FMonitor;
    TDMDownloadHistory& FHistory;
    DownloadOutcome FLastOutcome;
    bool FProgramEnding = false;
};

} // namespace ondrel::ui
