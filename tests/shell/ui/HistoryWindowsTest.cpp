// The history windows in the main window: the File-menu actions open them
// once, and a history file that cannot be read ends the program through the
// normal close, where unsaved data windows are still offered for saving.
#include "histories/DownloadHistoryStore.h"
#include "histories/HistoryStore.h"
#include "histories/ui/DownloadHistoryForm.h"
#include "shell/Cp932.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/ui/HistoryWindows.h"
#include "shell/ui/MainForm.h"
#include "support/MeasurementFixtures.h"
#include "support/ScriptedMessageService.h"
#include "support/ShellServicesFixture.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace ondrel;
using namespace ondrel::ui;

namespace {

// A download that always brings the same record.
class FakeDownload : public DataDownload {
public:
    LoggerMissionIdentity CurrentMission() const override { return {}; }
    bool Download(TOndrelAll& record) override
    {
        record = *test::SampleRecord(5);
        return true;
    }
};

class HistoryWindowsTest : public test::ShellServicesFixture {
protected:
    void SetUp() override { CreateServices(); }
    void TearDown() override
    {
        windows.reset();
        form.reset();
        EXPECT_EQ(messages.Unscripted(), 0) << "a message box nobody expected";
    }

    void MakeForm()
    {
        settingsHistory = std::make_unique<TDMHistory>(*paths, log.get());
        downloadHistory = std::make_unique<TDMDownloadHistory>(*paths, log.get());
        TMainForm::Services s;
        s.paths = &*paths;
        s.settings = settings.get();
        s.log = log.get();
        s.messages = &messages;
        form = std::make_unique<TMainForm>(s);
        windows = std::make_unique<HistoryWindows>(*form, *settingsHistory, *downloadHistory);
        form->show();
        QApplication::processEvents();
    }

    test::ScriptedMessageService messages;
    std::unique_ptr<TDMHistory> settingsHistory;
    std::unique_ptr<TDMDownloadHistory> downloadHistory;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<HistoryWindows> windows;
};

TEST_F(HistoryWindowsTest, DownloadHistoryOpensOnceAndTakesTheFileActions)
{
    {
        TDMDownloadHistory store(*paths, nullptr);
        ASSERT_TRUE(store.PutDownloadInfo(*test::SampleRecord(5), 0).ok);
    }
    MakeForm();
    ASSERT_TRUE(form->actDownloadHistory->isEnabled());
    form->actDownloadHistory->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(form->FormDownloadHistory);
    EXPECT_EQ(form->ActiveGrafPage(), kDownloadHistoryPage);
    EXPECT_TRUE(form->actCsvSave->isEnabled());
    EXPECT_FALSE(form->actDownloadHistory->isEnabled()); // one window at a time
    EXPECT_EQ(form->MdiArea()->subWindowList().size(), 1);

    form->MdiArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_FALSE(form->FormDownloadHistory);
    EXPECT_FALSE(form->actCsvSave->isEnabled());
    EXPECT_TRUE(form->actDownloadHistory->isEnabled());
}

TEST_F(HistoryWindowsTest, UnreadableHistoryEndsThroughTheNormalClose)
{
    {
        TDMHistory store(*paths, nullptr);
        ASSERT_TRUE(store.PutSokuteiJouken("3E0000001A2B3C21", TSokuteiJouken{}).ok);
        std::filesystem::resize_file(store.PathOf(0), 1);
    }
    MakeForm();
    FakeDownload download;
    form->SetDataDownload(&download);
    form->OndrelDatafrm("", *test::SampleRecord(5)); // a download never saved
    ASSERT_EQ(form->DataFormCount(), 1);
    messages.AnswerBox(mb::IDOK); // the fatal message
    messages.AnswerBox(mb::IDNO); // "save it?" of the data window
    form->actSetteiHistory->trigger();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();

    ASSERT_GE(messages.Boxes().size(), 2u);
    EXPECT_EQ(messages.Boxes()[0].text, kHistoryReadFailedMessage);
    EXPECT_EQ(messages.Boxes()[0].flags & mb::IconMask, mb::ICONWARNING);
    EXPECT_EQ(messages.Boxes()[1].text, "表示されているデータは保存されていません。保存しますか？");
    EXPECT_FALSE(form->isVisible());
}

} // namespace
