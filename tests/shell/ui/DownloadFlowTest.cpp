// "データ回収" in the main window on a simulated logger whose mission was
// started a while ago: the questions, the stop, the progress panel, the data
// window, the download history entry, and the same record as ondrel-cli
// download makes of the same logger.
#include "support/MeasurementFixtures.h"
#include "support/TestPrograms.h"
#include "support/ScriptedMessageService.h"
#include "support/ShellServicesFixture.h"
#include "support/SimMissionFixture.h"

#include "histories/DownloadHistoryStore.h"
#include "histories/MeasurementFile.h"
#include "logger/OndrelTmexMonitor.h"
#include "logger/sim/SimStateFile.h"
#include "shell/ui/DataDownloadBinding.h"
#include "shell/ui/MissionBinding.h"
#include "logger/MissionControl.h"
#include "shell/Cp932.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/ui/MainForm.h"
#include "view/ui/DataForm.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

using namespace ondrel;
using namespace ondrel::ui;

namespace {

class DownloadFlowTest : public test::ShellServicesFixture {
protected:
    void SetUp() override { CreateServices(home.filePath("gui").toStdString()); }
    void TearDown() override
    {
        binding.reset();
        form.reset();
        if (monitor)
            monitor->FormClose();
        EXPECT_EQ(messages.Unscripted(), 0) << "a message box nobody expected";
    }

    std::string LoggerFile() const { return home.filePath("logger.json").toStdString(); }

    // A mission of `interval` minutes started minutesAgo minutes ago.
    void StartMission(int interval, int minutesAgo, bool rollOver = false)
    {
        test::SimMission m;
        m.intervalMinutes = interval;
        m.rollOver = rollOver;
        ASSERT_TRUE(test::WriteMissionState(LoggerFile(), m, test::UnixSecondsNow() - minutesAgo * 60));
    }

    void MakeForm(std::string historyFolder = {})
    {
        OndrelTmexOptions o;
        o.portText = "sim:" + LoggerFile();
        o.startTimer = false;
        monitor = std::make_unique<TFormOndrelTmex>(o, settings.get(), log.get());
        monitor->WaitThread();
        history = std::make_unique<TDMDownloadHistory>(
            historyFolder.empty() ? paths->DownloadHistoryFolder() : historyFolder, log.get());
        // One minute per entry, so two downloads never share a file name.
        history->SetClockForTest([n = 0]() mutable { return 45000.0 + (n++) / 1440.0; });
        TMainForm::Services s;
        s.paths = &*paths;
        s.settings = settings.get();
        s.log = log.get();
        s.messages = &messages;
        s.session = monitor.get();
        form = std::make_unique<TMainForm>(s);
        binding = std::make_unique<DataDownloadBinding>(*form, *monitor, *history);
        QObject::connect(monitor.get(), &TFormOndrelTmex::PBPosition, form.get(),
                         [f = form.get()](int percent) { f->SetPBPosition(percent); });
        form->show();
        Poll();
    }
    // What the 200 ms timer does between user actions.
    void Poll()
    {
        monitor->GetThermochronInformation(true);
        form->updateActions();
        QApplication::processEvents();
    }
    bool LoggerRunning()
    {
        SimState s;
        EXPECT_EQ(LoadSimState(LoggerFile(), s).reason, "");
        return s.memory[Ds1921Device::kStatus] & Ds1921Device::kMip;
    }
    std::unique_ptr<TOndrelAll> Shown(int slot = 1) const
    {
        const TfrmData* w = form->DataFormAt(slot);
        return w ? std::make_unique<TOndrelAll>(w->OndrelData()) : nullptr;
    }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> t;
        for (const auto& b : messages.Boxes())
            t.push_back(b.text);
        return t;
    }

    test::ScriptedMessageService messages;
    std::unique_ptr<TFormOndrelTmex> monitor;
    std::unique_ptr<TDMDownloadHistory> history;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<DataDownloadBinding> binding;
};

constexpr const char* kConfirm = "サーモクロンのデータを回収していいですか？";
constexpr const char* kOverwrite = "同じ測定名称のデータが表示されています。\r上書きしてよろしいですか？";
constexpr const char* kStop = "サーモクロンは測定中ですが、測定停止しますか？";

TEST_F(DownloadFlowTest, GuiDownloadMakesTheSameRecordAsTheCli)
{
    // Ten-minute samples, now halfway between two of them: both downloads
    // see the same samples.
    StartMission(10, 125);

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ONDREL_HOME", home.filePath("cli"));
    cli.setProcessEnvironment(env);
    cli.start(test::ProgramPath("ondrel-cli"),
              {"--port", QString::fromStdString("sim:" + LoggerFile()), "download", "-o", home.filePath("cli.thm")});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const MeasurementReadResult fromCli = ReadMeasurementFile(home.filePath("cli.thm").toStdString());
    ASSERT_TRUE(fromCli.ok);
    const TOndrelAll& c = *fromCli.record;

    MakeForm();
    ASSERT_TRUE(form->ActDataGet->isEnabled());
    messages.AnswerBox(mb::IDOK); // download?
    messages.AnswerBox(mb::IDNO); // stop the mission? no
    form->ActDataGet->trigger();

    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kConfirm, kStop}));
    EXPECT_EQ(messages.Boxes()[1].flags & mb::IconMask, mb::ICONWARNING);
    EXPECT_EQ(messages.Boxes()[1].flags & 0x0F, mb::YESNO);
    ASSERT_EQ(form->DataFormCount(), 1);
    const std::unique_ptr<TOndrelAll> shown = Shown();
    ASSERT_TRUE(shown);
    const TOndrelAll& g = *shown;
    EXPECT_TRUE(form->DataFormAt(1)->FileName().empty());
    EXPECT_FALSE(form->ProgressBarVisible());

    // What the logger and the mission say agrees; only the moment of the
    // download may differ.
    EXPECT_EQ(RawString(g.MeasID), RawString(c.MeasID));
    EXPECT_EQ(RawString(g.Memo1), RawString(c.Memo1));
    EXPECT_EQ(RawString(g.Memo2), RawString(c.Memo2));
    EXPECT_EQ(RawString(g.ROMStr), RawString(c.ROMStr));
    EXPECT_EQ(RawString(g.KataBan), RawString(c.KataBan));
    EXPECT_EQ(RawString(g.DataReadAppVer), RawString(c.DataReadAppVer));
    EXPECT_DOUBLE_EQ(g.StartTime, c.StartTime);
    EXPECT_EQ(g.Interval, c.Interval);
    EXPECT_EQ(bool(g.RollOver), bool(c.RollOver));
    EXPECT_DOUBLE_EQ(g.TempHigh, c.TempHigh);
    EXPECT_DOUBLE_EQ(g.TempLow, c.TempLow);
    EXPECT_DOUBLE_EQ(g.ProgramDate, c.ProgramDate);
    EXPECT_DOUBLE_EQ(g.FirstDate, c.FirstDate);
    EXPECT_DOUBLE_EQ(g.LastMaxTemp, c.LastMaxTemp);
    EXPECT_DOUBLE_EQ(g.LastMinTemp, c.LastMinTemp);
    EXPECT_EQ(g.MissionCnt, c.MissionCnt);
    ASSERT_EQ(g.RealMissionCnt, c.RealMissionCnt);
    EXPECT_GE(g.RealMissionCnt, 12);
    for (int i = 0; i < g.RealMissionCnt; ++i) {
        EXPECT_DOUBLE_EQ(g.td[i].Time, c.td[i].Time) << i;
        EXPECT_DOUBLE_EQ(g.td[i].Temp, c.td[i].Temp) << i;
    }
    EXPECT_NEAR(g.RetrieveDate, c.RetrieveDate, 2.0 / 1440);

    // The mission goes on; the GUI's history holds its entry.
    EXPECT_TRUE(LoggerRunning());
    ASSERT_EQ(history->Count(), 1);
    TDownloadInfo info{};
    ASSERT_TRUE(history->GetDownloadInfo(0, info).ok);
    EXPECT_EQ(info.RealMissionCnt, g.RealMissionCnt);
}

TEST_F(DownloadFlowTest, SameMissionAgainAsksBeforeOverwritingItsWindow)
{
    StartMission(1, 8);
    MakeForm();
    messages.AnswerBox(mb::IDOK);
    messages.AnswerBox(mb::IDNO);
    form->ActDataGet->trigger();
    ASSERT_EQ(form->DataFormCount(), 1);

    // Declined: nothing happens, not even the stop question.
    messages.Clear();
    Poll();
    messages.AnswerBox(mb::IDOK);
    messages.AnswerBox(mb::IDCANCEL);
    form->ActDataGet->trigger();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kConfirm, kOverwrite}));
    EXPECT_EQ(history->Count(), 1);

    // Accepted: the same window shows the new download.
    messages.Clear();
    Poll();
    messages.AnswerBox(mb::IDOK);
    messages.AnswerBox(mb::IDOK);
    messages.AnswerBox(mb::IDNO);
    form->ActDataGet->trigger();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kConfirm, kOverwrite, kStop}));
    EXPECT_EQ(form->DataFormCount(), 1);
    EXPECT_EQ(history->Count(), 2);
    const std::unique_ptr<TOndrelAll> shown = Shown();
    ASSERT_TRUE(shown);
    EXPECT_EQ(ReadString(shown->MeasID), "冷蔵庫A");
}

TEST_F(DownloadFlowTest, StopAnsweredYesStopsTheLoggerFirst)
{
    StartMission(1, 6, true);
    MakeForm();
    messages.AnswerBox(mb::IDOK);
    messages.AnswerBox(mb::IDYES);
    form->ActDataGet->trigger();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kConfirm, kStop}));
    EXPECT_TRUE(binding->LastOutcome().stopped);
    EXPECT_FALSE(LoggerRunning());

    // A stopped mission is downloaded without the stop question.
    messages.Clear();
    Poll();
    messages.AnswerBox(mb::IDOK);
    messages.AnswerBox(mb::IDOK);
    form->ActDataGet->trigger();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kConfirm, kOverwrite}));
}

TEST_F(DownloadFlowTest, UnwritableHistoryShowsTheDownloadThenClosesWithTheSaveQuestion)
{
    const std::string blocked = home.filePath("blocked").toStdString();
    std::ofstream(blocked) << "a file where the history folder should be";
    StartMission(1, 5);
    MakeForm(blocked);
    messages.AnswerBox(mb::IDOK); // download?
    messages.AnswerBox(mb::IDNO); // stop? no
    messages.AnswerBox(mb::IDOK); // the fatal message
    messages.AnswerBox(mb::IDNO); // save the unsaved download? no
    form->ActDataGet->trigger();
    ASSERT_EQ(form->DataFormCount(), 1); // the download is on screen before the end
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();

    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kConfirm, kStop, kHistoryWriteFailedMessage,
                                                    "表示されているデータは保存されていません。保存しますか？"}));
    EXPECT_FALSE(form->isVisible());
}

} // namespace

namespace {

TEST_F(DownloadFlowTest, StopAndClockHaltActionsAskFirst)
{
    StartMission(10, 30);
    MakeForm();
    MissionBinding mission(*form, *monitor, *binding);
    ASSERT_TRUE(form->actMeasureStop->isEnabled());

    messages.AnswerBox(mb::IDCANCEL);
    form->actMeasureStop->trigger();
    EXPECT_TRUE(LoggerRunning());
    messages.AnswerBox(mb::IDOK);
    form->actMeasureStop->trigger();
    EXPECT_FALSE(LoggerRunning());

    Poll();
    ASSERT_TRUE(form->ActHaltTime->isEnabled());
    messages.AnswerBox(mb::IDCANCEL);
    form->ActHaltTime->trigger();
    Poll();
    EXPECT_FALSE(monitor->ClockHalting());
    messages.AnswerBox(mb::IDOK);
    form->ActHaltTime->trigger();
    Poll();
    EXPECT_TRUE(monitor->ClockHalting());
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{kStopConfirmText, kStopConfirmText, kHaltQuestionText, kHaltQuestionText}));
}

} // namespace
