#pragma once
// The main window's "計測設定(&M)" and "設定内容確認(&C)": the question and
// the password before a running mission is replaced, the one settings
// window, and the host it talks to (settings history, history choice,
// password prompt, the present).

#include "logger/ui/MeasureForm.h"

#include <functional>

class QDialog;

namespace ondrel {
class TDMHistory;
class TFormOndrelTmex;
} // namespace ondrel

namespace ondrel::ui {

class HistoryWindows;
class TMainForm;

class MeasureBinding : public MeasureFormHost {
public:
    // Installs the two action handlers for its lifetime; everything passed
    // in must outlive it. It closes its window when it goes.
    MeasureBinding(TMainForm& mainForm, TFormOndrelTmex& monitor, TDMHistory& settingsHistory,
                   HistoryWindows& historyWindows);
    ~MeasureBinding() override;

    void ActMeasureSetteiExecute();
    void ActMeasureCheckExecute();

    // Starting every logger on the bus (none set: the window never offers it).
    void SetBatchHooks(MeasureBatchHooks hooks) { FBatch = std::move(hooks); }
    // The running mission's password prompt (the dialog unless set).
    void SetPassWordPrompt(PassWordPrompt prompt) { FPrompt = std::move(prompt); }
    // Shows the history choice modally (exec() unless set).
    void SetExecModal(std::function<int(QDialog&)> execModal) { FExecModal = std::move(execModal); }
    TFormMeasure* Form() const;

    // --- MeasureFormHost ---
    MessageService& Messages() override;
    Log* DiagnosticLog() override;
    const Settings& CurrentSettings() const override;
    TDMHistory& SettingsHistory() override { return FSettingsHistory; }
    bool ChooseHistoryEntry(TSokuteiJouken& chosen) override;
    PassWordPrompt PassWordPromptFor(QWidget* owner) override;
    TDateTime Present() override;
    void WaitForSwap() override;
    void SettingsHistoryFailed(const IoResult& status) override;

private:
    void open(bool checkMode);

    TMainForm& FMainForm;
    TFormOndrelTmex& FMonitor;
    TDMHistory& FSettingsHistory;
    HistoryWindows& FHistoryWindows;
    MeasureBatchHooks FBatch;
    PassWordPrompt FPrompt;
    std::function<int(QDialog&)> FExecModal;
};

} // namespace ondrel::ui
