// The mission settings window, offscreen, on the hand-clocked simulated
// logger with a real settings history: the checks before a start, the
// timer's move of the start, the unique names, check mode, the repeat on
// another logger and the check box for every logger on the bus.
#include "support/MonitorRig.h"
#include "support/ScriptedMessageService.h"
#include "support/ShellServicesFixture.h"

#include "histories/HistoryStore.h"
#include "logger/Ds1921Protocol.h"
#include "logger/MeasureRules.h"
#include "logger/ui/MeasureForm.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <deque>
#include <memory>
#include <optional>

namespace ondrel {
namespace {

using test::kT0;
using test::MonitorRig;
using test::ScriptedMessageService;

// The scripted message service, with a hook that runs while a box is up
// (the user swapping loggers meanwhile).
class SwapAwareMessages final : public MessageService {
public:
    ScriptedMessageService script;
    std::function<void(const std::string& text)> whileUp;

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override
    {
        if (whileUp)
            whileUp(text);
        return script.MessageBox(text, caption, flags);
    }
    std::optional<std::string> OpenFileDialog(const FileDialogRequest& r) override { return script.OpenFileDialog(r); }
    std::optional<std::string> SaveFileDialog(const FileDialogRequest& r) override { return script.SaveFileDialog(r); }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& b : script.Boxes())
            texts.push_back(b.text);
        return texts;
    }
};

class MeasureFormTest : public test::ShellServicesFixture, public MeasureFormHost {
protected:
    void SetUp() override
    {
        CreateServices();
        history = std::make_unique<TDMHistory>(paths->SettingsHistoryFolder(), log.get());
    }
    void TearDown() override
    {
        form.reset();
        if (rig)
            rig->m().FormClose();
        EXPECT_TRUE(messages.script.AllAnswersUsed()) << "an answer no box took";
    }

    // --- MeasureFormHost ---
    MessageService& Messages() override { return messages; }
    Log* DiagnosticLog() override { return log.get(); }
    const Settings& CurrentSettings() const override { return *settings; }
    TDMHistory& SettingsHistory() override { return *history; }
    bool ChooseHistoryEntry(TSokuteiJouken& chosen) override
    {
        if (choices.empty() || !choices.front())
            return false;
        chosen = *choices.front();
        choices.pop_front();
        return true;
    }
    PassWordPrompt PassWordPromptFor(QWidget*) override { return prompt; }
    TDateTime Present() override { return rig->now(); }
    void WaitForSwap() override { rig->tick(); }
    void SettingsHistoryFailed(const IoResult& status) override { historyFailures.push_back(status.reason); }

    void MakeRig(const SimState& state = NewSimState(Ds1921Model::G, 0x123456789, kT0))
    {
        rig = std::make_unique<MonitorRig>(state);
        ASSERT_EQ(rig->m().GetThermochronInformation(true), kResultSuccess);
    }
    void Open(bool checkMode = false, MeasureBatchHooks batch = {})
    {
        form = std::make_unique<TFormMeasure>(*this, rig->m(), checkMode, std::move(batch));
        form->TimerPCTokei.stop();
    }
    // A settings window on a fresh logger with a valid set-up: name "Room",
    // start three minutes ahead.
    void OpenFilled()
    {
        Open();
        form->edtName->setText("Room");
        form->SetPickers(rig->now() + 3 * kOneMinute);
    }
    void StartRunning(const char* name, const char* passWord = "")
    {
        TSokuteiJouken s{};
        StoreString(s.MeasID, name);
        StoreString(s.PassWord, passWord);
        s.StartTime = rig->now();
        s.Interval = 10;
        ASSERT_EQ(rig->m().StartMission(s), kResultSuccess);
        ASSERT_EQ(rig->m().GetThermochronInformation(true), kResultSuccess);
    }
    void AddHistory(const char* name)
    {
        TSokuteiJouken s{};
        StoreString(s.MeasID, name);
        s.Interval = 5;
        // Entries stored in the same second are told apart by the logger's ID.
        const std::string id = "00000001234567" + std::to_string(10 + history->Count());
        ASSERT_TRUE(history->PutSokuteiJouken(id, s).ok);
    }
    bool LoggerRunning() const
    {
        return (rig->mem()[ds1921::kRegisterAddress + ds1921::kRegStatus] & ds1921::kStatusMissionRunning) != 0;
    }
    // Another logger in place of the attached one, seen by the monitor.
    void SwapLogger(std::uint64_t serial)
    {
        SimulatedBus& bus = rig->driver->bus();
        bus.detach(bus.devices().front().get());
        bus.attach(MakeDevice(NewSimState(Ds1921Model::G, serial, rig->ms->load() / 1000)));
        rig->tick();
    }

    SwapAwareMessages messages;
    std::unique_ptr<TDMHistory> history;
    std::deque<std::optional<TSokuteiJouken>> choices;
    PassWordPrompt prompt;
    std::vector<std::string> historyFailures;
    std::unique_ptr<MonitorRig> rig;
    std::unique_ptr<TFormMeasure> form;
};

TEST_F(MeasureFormTest, ShowsTheLoggerAndTheDefaults)
{
    MakeRig();
    Open();
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("計測設定"));
    EXPECT_EQ(form->PanelID->text().toStdString(), rig->m().ROMStr());
    EXPECT_EQ(form->PanelOndoHani->text(), QString::fromUtf8("-40℃ ～ +80℃"));
    EXPECT_EQ(form->PanelOndoTani->text(), QString::fromUtf8("0.5℃"));
    EXPECT_EQ(form->PanelKanouKaisuu->text(), QString::fromUtf8("2,048回"));
    EXPECT_EQ(form->PanelRuisekiKaisuu->text(), QString::fromUtf8("0回"));
    EXPECT_EQ(form->cbInterval->count(), 255);
    EXPECT_EQ(form->cbInterval->currentText(), "5");
    EXPECT_EQ(form->pnlInterval->text(), QString::fromUtf8("7.1 日間"));
    form->cbInterval->setCurrentIndex(9);
    EXPECT_EQ(form->pnlInterval->text(), QString::fromUtf8("14.2 日間"));
    // Byte 255 down to 0: 87.5 ℃ down to -40.0 ℃; high off at the top, low off at the bottom.
    ASSERT_EQ(form->cbJogen->count(), 256);
    EXPECT_EQ(form->cbJogen->itemText(0), "87.5");
    EXPECT_EQ(form->cbJogen->itemText(255), "-40.0");
    EXPECT_EQ(form->cbJogen->currentIndex(), 0);
    EXPECT_EQ(form->cbKagen->currentIndex(), 255);
    EXPECT_TRUE(form->pnlJogen->isHidden());
    EXPECT_TRUE(form->pnlPassWord->isHidden());
    EXPECT_TRUE(form->edtName->text().isEmpty());
    EXPECT_FALSE(form->ButtonHistory->isEnabled()); // the history is empty
    EXPECT_TRUE(form->lblAlertDeviceChange->isHidden());

    form->rbModeAri->setChecked(true);
    EXPECT_FALSE(form->lblRollOverOn->isHidden());
    EXPECT_EQ(form->lblRollOverOn->text(), QString::fromUtf8("(計測終了直前の 2,048 データを回収)"));
    form->rbJogenAri->setChecked(true);
    EXPECT_FALSE(form->pnlJogen->isHidden());

    // Only half-width letters and digits, at most four, go into the password.
    form->rbPassWordAri->setChecked(true);
    for (const auto& [typed, kept] : std::vector<std::pair<const char*, const char*>>{
             {"Ab12", "Ab12"}, {"Ab123", "Ab12"}, {"ａ", ""}, {"a b", "ab"}, {"x-", "x"}}) {
        form->edtPassWord->clear();
        for (const QChar c : QString::fromUtf8(typed)) {
            form->edtPassWord->insert(QString(c));
        }
        EXPECT_EQ(form->edtPassWord->text(), QString::fromUtf8(kept)) << typed;
    }
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(MeasureFormTest, FahrenheitListsAndMinuteCarry)
{
    settings->SetValue(kTempUnit, 1);
    MakeRig();
    Open();
    EXPECT_EQ(form->PanelOndoHani->text(), QString::fromUtf8("-40ﾟF ～ +176ﾟF"));
    EXPECT_EQ(form->PanelOndoTani->text(), QString::fromUtf8("0.9ﾟF"));
    EXPECT_EQ(form->cbJogen->itemText(255), "-40.0");
    EXPECT_EQ(form->cbJogen->itemText(0), "189.5");

    // Stepping the minute past 59 moves the hour (and the day) on; back past 0, back.
    form->SetPickers(*TryEncodeDateTime(2024, 3, 1, 23, 59, 0, 0));
    form->dtpMin->stepUp();
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", form->PickerStart()), "2024-03-02 00:00");
    form->dtpMin->stepDown();
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", form->PickerStart()), "2024-03-01 23:59");
}

// The start's distance from the present: refused below 70 seconds and
// beyond 65535 minutes of delay.
TEST_F(MeasureFormTest, StartTimeRules)
{
    struct Case {
        const char* what;
        int secondsIntoMinute; // the present, seconds past a whole minute
        double startAfterMinutes;
        const char* refusal; // null: started
    };
    const Case cases[] = {
        {"69 seconds ahead", 51, 69.0 / 60, kRefuseTooSoonText},
        {"70 seconds ahead", 50, 70.0 / 60, nullptr},
        {"45 days 12 hours (65520 minutes)", 0, 65520, nullptr},
        {"46 days", 0, 46 * 1440, kRefuseTooLateText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeRig();
        rig->advance(c.secondsIntoMinute - 30); // kT0 is 30 s past the minute
        ASSERT_EQ(std::llround(rig->now() * 86400) % 60, c.secondsIntoMinute);
        OpenFilled();
        form->SetPickers(rig->now() + c.startAfterMinutes * kOneMinute);
        ASSERT_NEAR((form->PickerStart() - rig->now()) * 1440, c.startAfterMinutes, 1e-6);
        messages.script.AnswerBox(mb::IDNO);
        form->btnOKClick();
        ASSERT_FALSE(messages.Texts().empty());
        if (c.refusal) {
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.refusal});
            EXPECT_EQ(messages.script.Boxes()[0].flags & mb::IconMask, mb::ICONWARNING);
            EXPECT_FALSE(LoggerRunning());
            EXPECT_EQ(history->Count(), 0);
            EXPECT_FALSE(form->IsClosing());
        } else {
            EXPECT_TRUE(LoggerRunning());
            EXPECT_EQ(history->Count(), 1);
            EXPECT_TRUE(form->IsClosing()); // "No" to the repeat
        }
        messages.script.Clear();
        form.reset();
        history->DeleteSokuteiJouken(-1);
        rig->m().FormClose();
        rig.reset();
    }
}

TEST_F(MeasureFormTest, TimerMovesAStartThatCameTooCloseToTwoMinutesAhead)
{
    MakeRig();
    rig->advance(21); // 09:00:51
    OpenFilled();
    const TDateTime start = *TryEncodeDateTime(2024, 3, 1, 9, 2, 0, 0);
    form->SetPickers(start); // 69 s ahead
    form->TimerPCTokeiTimer();
    // The present plus 130 s (09:03:01) to the minute.
    EXPECT_EQ(FormatDateTime("hh:nn", form->PickerStart()), "09:03");
    const double ahead = (form->PickerStart() - rig->now()) * 86400;
    EXPECT_GE(ahead, 100);
    EXPECT_LE(ahead, 160);
    EXPECT_EQ(form->PanelPCTime->text(), "2024/03/01 09:00:51");

    // 70 s ahead stays where it is.
    rig->advance(-1);
    form->SetPickers(start);
    form->TimerPCTokeiTimer();
    EXPECT_EQ(form->PickerStart(), start);
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(MeasureFormTest, AlarmOrderAndLoggerSoundness)
{
    struct Case {
        const char* what;
        std::uint8_t lastMax, lastMin; // lifetime bytes of a logger with counter 0
        int highIndex, lowIndex;       // -1: that alarm off
        const char* refusal;
    };
    const Case cases[] = {
        {"equal limits", 0x55, 0x55, 100, 100, nullptr},
        {"low above high", 0x55, 0x55, 101, 100, kRefuseAlarmOrderText},
        {"only a low limit", 0x55, 0x55, -1, 0, nullptr},
        {"lifetime bytes zero", 0, 0, -1, -1, nullptr},
        {"lifetime bytes of a used logger", 0x60, 0x50, -1, -1, kRefuseUnsoundText},
        {"one byte still 0x55", 0x55, 0x54, -1, -1, kRefuseUnsoundText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimState state = NewSimState(Ds1921Model::G, 0x123456789, kT0);
        state.memory[ds1921::kLastMaxMinAddress] = c.lastMax;
        state.memory[ds1921::kLastMaxMinAddress + 4] = c.lastMin;
        MakeRig(state);
        OpenFilled();
        form->rbJogenAri->setChecked(c.highIndex >= 0);
        form->rbKagenAri->setChecked(c.lowIndex >= 0);
        if (c.highIndex >= 0)
            form->cbJogen->setCurrentIndex(c.highIndex);
        if (c.lowIndex >= 0)
            form->cbKagen->setCurrentIndex(c.lowIndex);
        messages.script.AnswerBox(mb::IDNO);
        form->btnOKClick();
        ASSERT_FALSE(messages.Texts().empty());
        if (c.refusal) {
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.refusal});
            EXPECT_FALSE(LoggerRunning());
        } else {
            EXPECT_TRUE(LoggerRunning());
            rig->m().GetThermochronInformation(true);
            const TSokuteiJouken& s = rig->m().SokuteiJouken();
            EXPECT_EQ(s.TempHighSet, c.highIndex >= 0);
            EXPECT_EQ(s.TempLowSet, c.lowIndex >= 0);
            if (c.highIndex >= 0)
                EXPECT_EQ(s.TempHighB, 255 - c.highIndex);
            if (c.lowIndex >= 0)
                EXPECT_EQ(s.TempLowB, 255 - c.lowIndex);
        }
        messages.script.Clear();
        form.reset();
        history->DeleteSokuteiJouken(-1);
        rig->m().FormClose();
        rig.reset();
    }
}

TEST_F(MeasureFormTest, EmptyNameIsRefused)
{
    MakeRig();
    OpenFilled();
    form->edtName->setText("   ");
    form->btnOKClick();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kRefuseNoNameText});
    EXPECT_FALSE(LoggerRunning());
    EXPECT_TRUE(form->btnOK->isEnabled()); // the buttons are back
}

TEST_F(MeasureFormTest, AStartWritesTheMissionAndOneHistoryEntry)
{
    MakeRig();
    OpenFilled();
    form->edtMemo1->setText(QString::fromUtf8(" 上段 "));
    form->cbInterval->setCurrentIndex(9);
    form->rbPassWordAri->setChecked(true);
    form->edtPassWord->setText("pw1");
    messages.script.AnswerBox(mb::IDNO);
    form->btnOKClick();
    const std::string rom = rig->m().ROMStr();
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0], rom + "(" + rig->m().ModelLabel()
                                       + ")の条件設定は、完了しました。\r\r"
                                         "引続き同様の条件を別のサーモクロンに\r繰返し設定しますか？\r");
    EXPECT_EQ(messages.script.Boxes()[0].flags & mb::ButtonMask, mb::YESNO);
    EXPECT_TRUE(form->IsClosing());
    EXPECT_TRUE(LoggerRunning());
    EXPECT_EQ(rig->mem()[ds1921::kRegisterAddress + ds1921::kRegSampleRate], 10);

    ASSERT_EQ(history->Count(), 1);
    TSokuteiJouken entry{};
    ASSERT_TRUE(history->GetSokuteiJouken(0, entry).ok);
    EXPECT_EQ(ReadString(entry.MeasID), "Room");
    EXPECT_EQ(ReadString(entry.Memo1), "上段");
    EXPECT_EQ(ReadString(entry.PassWord), "pw1");
    EXPECT_EQ(entry.Interval, 10);
    EXPECT_EQ(entry.StartTime, form->PickerStart());
    EXPECT_TRUE(historyFailures.empty());
}

TEST_F(MeasureFormTest, AFailedStartWritesNoHistoryAndKeepsTheWindow)
{
    MakeRig();
    OpenFilled();
    // The logger leaves the reader in the middle of the start.
    rig->driver->bus().removeDeviceAfterBytes(&rig->driver->logger(), 120);
    form->btnOKClick();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kStartFailedText});
    EXPECT_EQ(history->Count(), 0);
    EXPECT_FALSE(form->IsClosing());
    EXPECT_EQ(form->edtName->text(), "Room");
}

TEST_F(MeasureFormTest, AnotherLoggerInThePanelIsRefused)
{
    MakeRig();
    OpenFilled();
    SwapLogger(0x987654321); // the timer has not seen it yet
    form->btnOKClick();
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0],
              "サーモクロン(" + form->PanelID->text().toStdString() + ")ではありません。\r確認してください。");
    EXPECT_EQ(history->Count(), 0);
}

// Names taken over from the history are made unique against it.
TEST_F(MeasureFormTest, NamesFromTheHistoryBecomeUnique)
{
    MakeRig();
    struct Case {
        std::vector<const char*> inHistory;
        const char* chosen;
        const char* shown;
    };
    const Case cases[] = {
        {{"Room"}, "Room", "Room(2)"},
        {{"Room", "Room(2)"}, "Room", "Room(3)"},
        {{"Room(3)"}, "Room(3)", "Room(4)"},
        {{"Kitchen"}, "Room", "Room"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        history->DeleteSokuteiJouken(-1);
        for (const char* name : c.inHistory)
            AddHistory(name);
        Open();
        EXPECT_TRUE(form->ButtonHistory->isEnabled());
        TSokuteiJouken chosen{};
        StoreString(chosen.MeasID, c.chosen);
        chosen.Interval = 30;
        chosen.TempHighSet = true;
        chosen.TempHighB = 200;
        choices.push_back(chosen);
        form->ButtonHistory->click();
        EXPECT_TRUE(choices.empty());
        EXPECT_EQ(history->MeasIDNames().size(), c.inHistory.size());
        EXPECT_EQ(form->edtName->text().toStdString(), c.shown);
        EXPECT_EQ(form->cbInterval->currentText(), "30");
        EXPECT_FALSE(form->pnlJogen->isHidden());
        EXPECT_EQ(form->cbJogen->currentIndex(), 55);
    }
    // A cancelled choice changes nothing.
    form->edtName->setText("kept");
    choices.push_back(std::nullopt);
    form->ButtonHistory->click();
    EXPECT_EQ(form->edtName->text(), "kept");
}

TEST_F(MeasureFormTest, InnerButtonTakesTheLoggersConditions)
{
    MakeRig();
    StartRunning("Room");
    AddHistory("Room");
    Open();
    form->ButtonInner->click();
    EXPECT_EQ(form->edtName->text(), "Room(2)");
    EXPECT_EQ(form->cbInterval->currentText(), "10");
}

TEST_F(MeasureFormTest, CheckModeShowsTheRunningMissionReadOnly)
{
    MakeRig();
    StartRunning("Room", "pw");
    AddHistory("Room"); // check mode shows the name as it is
    Open(true);
    EXPECT_FALSE(form->IsClosing());
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("設定内容確認"));
    EXPECT_TRUE(form->btnOK->isHidden());
    EXPECT_TRUE(form->ButtonInner->isHidden());
    EXPECT_EQ(form->btnCancel->text(), QString::fromUtf8("閉じる"));
    EXPECT_EQ(form->edtName->text(), "Room");
    EXPECT_TRUE(form->edtName->isReadOnly());
    EXPECT_EQ(form->edtPassWord->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->edtPassWord->text(), "pw");
    EXPECT_EQ(form->cbInterval->currentText(), "10");
    EXPECT_FALSE(form->cbInterval->isEnabled());
    // Nothing logged yet: the logger's clock plus the delay and a minute.
    EXPECT_EQ(form->PickerStart(), TruncToMinute(RunningMissionStart(rig->m().RealTime(), rig->m().Delay(), 0, 0)));
    EXPECT_TRUE(messages.Texts().empty());

    // The timer does not move a running mission's start.
    rig->advance(600);
    rig->tick();
    const TDateTime shown = form->PickerStart();
    form->TimerPCTokeiTimer();
    EXPECT_EQ(form->PickerStart(), shown);
}

TEST_F(MeasureFormTest, CheckModeOnAStoppedLoggerClosesAfterItsMessage)
{
    MakeRig();
    Open(true);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kNotProgrammedText});
    EXPECT_EQ(messages.script.Boxes()[0].flags & mb::IconMask, mb::ICONWARNING);
    EXPECT_TRUE(form->IsClosing());
    EXPECT_FALSE(form->TimerPCTokei.isActive());
}

TEST_F(MeasureFormTest, RepeatOnAnotherLogger)
{
    MakeRig();
    OpenFilled();
    const std::string first = rig->m().ROMStr();
    messages.script.AnswerBox(mb::IDYES); // repeat
    messages.script.AnswerBox(mb::IDOK);  // first swap prompt: still the same logger
    messages.script.AnswerBox(mb::IDOK);  // second: swapped while it was up
    int prompts = 0;
    messages.whileUp = [&](const std::string& text) {
        if (text == kSwapPromptText && ++prompts == 2)
            SwapLogger(0x987654321);
    };
    form->btnOKClick();
    EXPECT_EQ(prompts, 2);
    EXPECT_FALSE(form->IsClosing());
    EXPECT_EQ(form->edtName->text(), "Room(2)");
    EXPECT_NE(rig->m().ROMStr(), first);
    EXPECT_EQ(history->Count(), 1);

    // The timer takes the new logger into the panel; its start goes through.
    form->TimerPCTokeiTimer();
    EXPECT_EQ(form->PanelID->text().toStdString(), rig->m().ROMStr());
    messages.whileUp = {};
    messages.script.AnswerBox(mb::IDYES);
    messages.script.AnswerBox(mb::IDCANCEL); // cancel at the swap prompt closes
    form->btnOKClick();
    EXPECT_TRUE(form->IsClosing());
    EXPECT_EQ(history->Count(), 2);
    TSokuteiJouken second{};
    ASSERT_TRUE(history->GetSokuteiJouken(1, second).ok);
    EXPECT_EQ(ReadString(second.MeasID), "Room(2)");
}

TEST_F(MeasureFormTest, SwapPromptClosedWithNoLoggerClosesTheWindow)
{
    MakeRig();
    OpenFilled();
    messages.script.AnswerBox(mb::IDYES);
    messages.script.AnswerBox(mb::IDOK);
    messages.whileUp = [&](const std::string& text) {
        if (text == kSwapPromptText) {
            SimulatedBus& bus = rig->driver->bus();
            bus.detach(bus.devices().front().get());
            rig->tick();
        }
    };
    form->btnOKClick();
    EXPECT_TRUE(form->IsClosing());
}

// A protected running mission attached while the window is open needs its
// password: cancel, or a swap while the prompt is up, closes the window.
TEST_F(MeasureFormTest, ProtectedLoggerAttachedWhileOpen)
{
    for (const bool swapMeanwhile : {false, true}) {
        SCOPED_TRACE(swapMeanwhile);
        MakeRig();
        StartRunning("Guarded", "pw");
        SimulatedBus& bus = rig->driver->bus();
        const std::shared_ptr<SimulatedDevice> device = bus.devices().front();
        bus.detach(device.get());
        rig->tick();
        ASSERT_TRUE(rig->m().ROMStr().empty());
        Open();
        EXPECT_EQ(form->PanelID->text(), QString::fromUtf8(kNoLoggerPanelText));
        EXPECT_FALSE(form->btnOK->isEnabled());

        bus.attach(device);
        rig->tick();
        int asked = 0;
        prompt = [&](const std::string&, const std::string& expected) {
            ++asked;
            EXPECT_EQ(expected, "pw");
            if (swapMeanwhile)
                SwapLogger(0x987654321);
            return swapMeanwhile; // the right password, but for the logger taken out
        };
        form->TimerPCTokeiTimer();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(form->IsClosing());
        form.reset();
        rig->m().FormClose();
        rig.reset();
    }
}

TEST_F(MeasureFormTest, AllOnBusBoxFollowsTheLoggersOnTheBus)
{
    MakeRig();
    int onBus = 3;
    std::vector<MeasureRequest> started;
    MeasureBatchHooks hooks;
    hooks.LoggersOnBus = [&] { return onBus; };
    hooks.StartOnAll = [&](const MeasureRequest& r) { started.push_back(r); };
    hooks.ReportText = [] { return std::string("3台に設定しました。"); };

    Open(false, {}); // no hooks: never shown
    EXPECT_TRUE(form->chkAllOnBus->isHidden());
    form.reset();
    Open(false, hooks);
    form->edtName->setText("Room");
    form->SetPickers(rig->now() + 3 * kOneMinute);
    EXPECT_FALSE(form->chkAllOnBus->isHidden());
    EXPECT_EQ(form->chkAllOnBus->text(), QString::fromUtf8("バス上の全サーモクロンに設定"));
    onBus = 1;
    form->TimerPCTokeiTimer();
    EXPECT_TRUE(form->chkAllOnBus->isHidden());
    onBus = 3;
    form->TimerPCTokeiTimer();
    EXPECT_FALSE(form->chkAllOnBus->isHidden());

    // Checked: the request goes to every logger, the report is shown, the
    // window itself starts nothing.
    form->chkAllOnBus->setChecked(true);
    form->cbInterval->setCurrentIndex(14);
    form->btnOKClick();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].name, "Room");
    EXPECT_EQ(started[0].interval, 15);
    EXPECT_EQ(started[0].start, form->PickerStart());
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"3台に設定しました。"});
    EXPECT_EQ(messages.script.Boxes()[0].flags & mb::IconMask, mb::ICONINFORMATION);
    EXPECT_TRUE(form->IsClosing());
    EXPECT_FALSE(LoggerRunning());
    EXPECT_EQ(history->Count(), 0);

    // The request's own checks still come first.
    messages.script.Clear();
    Open(false, hooks);
    form->edtName->setText("Room");
    form->chkAllOnBus->setChecked(true);
    form->btnOKClick(); // the start is the present
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kRefuseTooSoonText});
    EXPECT_EQ(started.size(), 1u);
}

} // namespace
} // namespace ondrel
