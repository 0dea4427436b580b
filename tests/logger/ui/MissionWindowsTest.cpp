// The password prompt and the clock comparison window, offscreen, on the
// hand-clocked simulated logger.
#include "support/MonitorRig.h"
#include "support/ScriptedMessageService.h"

#include "logger/MissionControl.h"
#include "logger/ui/ClockViewer.h"
#include "logger/ui/PasswordDlg.h"
#include "shell/Cp932.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace ondrel {
namespace {

using test::MonitorRig;
using test::ScriptedMessageService;

TEST(PasswordDlg, OnlyTheExactPasswordCloses)
{
    ScriptedMessageService messages;
    messages.SetFallback(mb::IDOK);
    TPasswordDlg dlg(messages);
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("パスワードダイアログ"));
    EXPECT_EQ(dlg.CancelBtn->text(), QString::fromUtf8("ｷｬﾝｾﾙ"));
    dlg.PW = "Ab1";
    for (const char* wrong : {"ab1", "Ａb1", "Ab1 ", ""}) {
        dlg.Password->setText(QString::fromUtf8(wrong));
        dlg.OKBtnClick();
        EXPECT_NE(dlg.result(), QDialog::Accepted) << wrong;
        EXPECT_TRUE(dlg.Password->text().isEmpty());
    }
    ASSERT_EQ(messages.Boxes().size(), 4u);
    EXPECT_EQ(messages.Boxes()[0].text, "値が違います。");
    EXPECT_EQ(messages.Boxes()[0].caption, "パスワードダイアログ");
    EXPECT_EQ(messages.Boxes()[0].flags & mb::IconMask, mb::ICONWARNING);
    dlg.Password->setText("Ab1");
    dlg.OKBtnClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// Answers the prompt that is about to open: the entry typed and OK, or Cancel.
void AnswerNextPrompt(std::function<void()> meanwhile, const char* typed)
{
    QTimer::singleShot(0, [meanwhile = std::move(meanwhile), typed] {
        auto* dlg = qobject_cast<TPasswordDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        if (meanwhile)
            meanwhile();
        if (!typed) {
            dlg->CancelBtn->click();
            return;
        }
        dlg->Password->setText(typed);
        dlg->OKBtn->click();
    });
}

TEST(PasswordDlg, StopPromptCancelSwapAndRightPassword)
{
    MonitorRig rig;
    ScriptedMessageService messages;
    rig.m().GetThermochronInformation(true);
    TSokuteiJouken s{};
    StoreString(s.MeasID, "Room");
    StoreString(s.PassWord, "pw");
    s.StartTime = rig.now();
    s.Interval = 1;
    ASSERT_EQ(rig.m().StartMission(s), kResultSuccess);
    rig.m().GetThermochronInformation(true);
    rig.m().SetPassWordCheck(
        [&](const std::string& pw) { return PassWordCheck(rig.m(), pw, PasswordDialogPrompt(messages, nullptr)); });
    const auto running = [&] {
        return (rig.mem()[ds1921::kRegisterAddress + ds1921::kRegStatus] & ds1921::kStatusMissionRunning) != 0;
    };

    // Cancel: nothing is sent, no message.
    AnswerNextPrompt({}, nullptr);
    EXPECT_EQ(rig.m().StopMission(), kResultSuccess);
    EXPECT_TRUE(running());
    EXPECT_TRUE(messages.Boxes().empty());

    // The right password after another logger was put in: no.
    AnswerNextPrompt(
        [&] {
            // Out and in again: the monitor saw no logger meanwhile.
            SimulatedBus& bus = rig.driver->bus();
            const std::shared_ptr<SimulatedDevice> device = bus.devices().front();
            bus.detach(device.get());
            rig.tick();
            bus.attach(device);
        },
        "pw");
    EXPECT_EQ(rig.m().StopMission(), kResultSuccess);
    EXPECT_TRUE(running());

    rig.m().GetThermochronInformation(true);
    AnswerNextPrompt({}, "pw");
    EXPECT_EQ(rig.m().StopMission(), kResultSuccess);
    EXPECT_FALSE(running());
}

TEST(ClockViewer, ShowsTheDifferenceAndFreezesWithoutALogger)
{
    MonitorRig rig;
    rig.m().GetThermochronInformation(true);
    double offsetSeconds = 3;
    TFormClockViewer viewer(rig.m(), "yyyy/MM/dd", [&] { return rig.now() + offsetSeconds / 86400.0; });
    viewer.TimerPCTokei.stop();
    viewer.TimerPCTokeiTimer();
    EXPECT_EQ(viewer.PanelDiffTime->text(), QString::fromUtf8("3 秒"));
    EXPECT_EQ(viewer.PanelDeviceTime->text(), "2024/03/01 09:00:30");
    EXPECT_EQ(viewer.PanelPCTime->text(), "2024/03/01 09:00:33");
    offsetSeconds = -3;
    viewer.TimerPCTokeiTimer();
    EXPECT_EQ(viewer.PanelDiffTime->text(), QString::fromUtf8("-3 秒"));

    rig.driver->bus().detach(&rig.driver->logger());
    rig.tick();
    ASSERT_TRUE(rig.m().ROMStr().empty());
    offsetSeconds = 40;
    viewer.TimerPCTokeiTimer();
    EXPECT_EQ(viewer.PanelDiffTime->text(), QString::fromUtf8("-3 秒"));
}

} // namespace
} // namespace ondrel
