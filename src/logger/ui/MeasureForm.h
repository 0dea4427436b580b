#pragma once
// The mission settings window: sets up a mission ("計測設定") and starts it
// on the attached logger, repeating the set-up on further loggers when asked;
// in check mode it shows the conditions now in the logger, read-only
// ("設定内容確認"). The rules are logger/MeasureRules and
// logger/MissionControl; this window only shows them.

#include "logger/MeasureRules.h"
#include "logger/MissionControl.h"
#include "shell/FormHost.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace ondrel {

class TDMHistory;
class TFormOndrelTmex;

// What the window needs from the main window that holds it.
class MeasureFormHost : public virtual FormHost {
public:
    virtual TDMHistory& SettingsHistory() = 0;
    // The settings-history list as a modal choice: true and the chosen entry on OK.
    virtual bool ChooseHistoryEntry(TSokuteiJouken& chosen) = 0;
    // The prompt for a running mission's password (PassWordCheck).
    virtual PassWordPrompt PassWordPromptFor(QWidget* owner) = 0;
    virtual TDateTime Present() = 0;
    // Between two looks for another logger while the user swaps them: the
    // monitor must be able to poll meanwhile.
    virtual void WaitForSwap() = 0;
    // The settings history could not be written (the program then ends).
    virtual void SettingsHistoryFailed(const IoResult& status) = 0;
};

// Starting every logger on the bus at once. The window shows its check box
// "バス上の全サーモクロンに設定" only while more than one logger answers.
struct MeasureBatchHooks {
    std::function<int()> LoggersOnBus; // asked on every timer tick: keep it cheap
    std::function<void(const MeasureRequest&)> StartOnAll;
    std::function<std::string()> ReportText; // what the last StartOnAll did
};

inline constexpr const char* kMeasureRunningQuestionText =
    "測定中です。設定を行ないますか？\r設定すると測定中のデータは失われます。";
inline constexpr const char* kNoLoggerPanelText = "ｻｰﾓｸﾛﾝ異常or未装着";
inline constexpr const char* kNoLoggerSetText = "サーモクロンがセットされていません。";
inline constexpr const char* kNotProgrammedText = "このサーモクロンは、計測設定がされていません。";
inline constexpr const char* kRepeatQuestionText = "\r\r引続き同様の条件を別のサーモクロンに\r繰返し設定しますか？\r";
inline constexpr const char* kAllOnBusText = "バス上の全サーモクロンに設定";

class TFormMeasure : public QWidget {
    Q_OBJECT

public:
    TFormMeasure(MeasureFormHost& host, TFormOndrelTmex& monitor, bool checkMode, MeasureBatchHooks batch = {},
                 QWidget* parent = nullptr);
    ~TFormMeasure() override;

    bool FCheckMode;
    TSokuteiJouken FSokuteiJouken{};
    std::string FRealYMDFmt;
    int FRuisekiColorCnt = 0;

    // The window asked to close (its sub-window, when it has one, is closed).
    bool IsClosing() const { return FClosing; }

    QLabel* PanelID;
    QLabel* PanelKataBan;
    QLabel* PanelOndoHani;
    QLabel* PanelOndoTani;
    QLabel* PanelRuisekiKaisuu;
    QLabel* PanelKanouKaisuu;
    QLabel* PanelPCTime;
    QLabel* lblAlertDeviceChange;
    QLabel* PanelIng;
    QPushButton* ButtonNew;
    QPushButton* ButtonInner;
    QPushButton* ButtonPrior;
    QPushButton* ButtonHistory;
    QLineEdit* edtName;
    QLineEdit* edtMemo1;
    QLineEdit* edtMemo2;
    QDateEdit* dtpDate;
    QSpinBox* dtpHour;
    QSpinBox* dtpMin;
    QComboBox* cbInterval;
    QLabel* pnlInterval;
    QRadioButton* rbModeNasi;
    QRadioButton* rbModeAri;
    QLabel* lblRollOverOn;
    QRadioButton* rbJogenNasi;
    QRadioButton* rbJogenAri;
    QWidget* pnlJogen;
    QComboBox* cbJogen;
    QRadioButton* rbKagenNasi;
    QRadioButton* rbKagenAri;
    QWidget* pnlKagen;
    QComboBox* cbKagen;
    QRadioButton* rbPassWordNasi;
    QRadioButton* rbPassWordAri;
    QWidget* pnlPassWord;
    QLineEdit* edtPassWord;
    QCheckBox* chkAllOnBus;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QTimer TimerPCTokei;

    void DispKeikiInf();
    void RefreshKeikiInf();
    void DispNewDefault(int source);
    void JoukenClear();
    void JoukenCurent();
    bool JoukenLast(int index);
    std::string NewMeasID() const;

    void ButtonSetteiClick(int tag);
    void cbIntervalChange();
    void rbModeClick();
    void dtpMinChange();
    void TimerPCTokeiTimer();
    void btnOKClick();

    // The start the pickers show (date + hour + minute).
    TDateTime PickerStart() const;
    void SetPickers(TDateTime t);

private:
    void build();
    void setCheckModeLook();
    void closeForm();
    void setBusy(bool busy);
    void refreshBatchBox();
    MeasureRequest request() const;
    void focusField(MeasureField field);
    bool startOnAll(const MeasureRequest& request);
    TDateTime now() const;
    int tempUnit() const;

    MeasureFormHost& FHost;
    TFormOndrelTmex& FMonitor;
    MeasureBatchHooks FBatch;
    bool FClosing = false;
    int FLastMin = 0;
    std::array<double, 256> FHighList{};
    std::array<double, 256> FLowList{};
};

} // namespace ondrel
