// The main window's export commands: CSV file and workbook of the active
// data window or history list, the combined workbook with its axis dialog,
// their messages, the file opened afterwards, and the five file commands
// keeping each other out.
#include "export/CombinedExport.h"
#include "export/ui/ExcelManyForm.h"
#include "histories/DownloadHistoryStore.h"
#include "histories/HistoryStore.h"
#include "histories/MeasurementFile.h"
#include "shell/Settings.h"
#include "shell/ui/HistoryWindows.h"
#include "shell/ui/MainForm.h"
#include "support/MeasurementFixtures.h"
#include "support/ScriptedMessageService.h"
#include "support/ShellServicesFixture.h"
#include "support/XlsxReader.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ondrel;
using namespace ondrel::ui;
using ondrel::test::At;

namespace {

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExportCommandsTest : public ondrel::test::ShellServicesFixture {
protected:
    void SetUp() override
    {
        CreateServices();
        ASSERT_TRUE(out.isValid());
        settingsHistory = std::make_unique<TDMHistory>(*paths, log.get());
        downloadHistory = std::make_unique<TDMDownloadHistory>(*paths, log.get());
    }
    void TearDown() override
    {
        windows.reset();
        form.reset();
        EXPECT_EQ(messages.Unscripted(), 0) << "a message box nobody expected";
    }

    void MakeForm()
    {
        TMainForm::Services s;
        s.paths = &*paths;
        s.settings = settings.get();
        s.log = log.get();
        s.messages = &messages;
        s.openUrl = [this](const QUrl& url) {
            opened.push_back(url.toLocalFile().toStdString());
            if (onOpen)
                onOpen();
            return true;
        };
        form = std::make_unique<TMainForm>(s);
        windows = std::make_unique<HistoryWindows>(*form, *settingsHistory, *downloadHistory);
        form->SetExportFolder(Out("documents"));
        form->show();
        QApplication::processEvents();
    }

    std::string Out(const std::string& name) const { return out.filePath(QString::fromStdString(name)).toStdString(); }

    // Opens a measurement file of `record` in a data window.
    void Open(const std::string& name, const TOndrelAll& record)
    {
        const std::string path = Out(name);
        ASSERT_TRUE(WriteMeasurementFile(path, record, nullptr).ok);
        form->DataFileOpen(path);
        QApplication::processEvents();
    }

    void ChooseAxis(int item)
    {
        form->SetExcelManyRunner([item](TfrmExcelMany& dialog) {
            if (item >= 0)
                dialog.SetItemIndex(item);
            dialog.btnOk->click();
            return dialog.result();
        });
    }

    QTemporaryDir out;
    ondrel::test::ScriptedMessageService messages;
    std::unique_ptr<TDMHistory> settingsHistory;
    std::unique_ptr<TDMDownloadHistory> downloadHistory;
    std::vector<std::string> opened;
    std::function<void()> onOpen;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<HistoryWindows> windows;
};

TEST_F(ExportCommandsTest, CsvOfADataWindowIsWrittenAndOpenedOnYes)
{
    MakeForm();
    Open("a.thm", *test::SampleRecord(3));
    ASSERT_TRUE(form->actCsvSave->isEnabled());
    const std::string csv = Out("a.csv");
    messages.AnswerSave(csv);
    messages.AnswerBox(mb::IDYES);
    form->actCsvSave->trigger();

    ASSERT_EQ(messages.Dialogs().size(), 1u);
    const FileDialogRequest& req = messages.Dialogs()[0].request;
    EXPECT_EQ(req.proposedName, "a.csv");
    EXPECT_EQ(req.initialDir, out.path().toStdString());
    EXPECT_EQ(req.title, "サーモクロン計測データを保存");
    EXPECT_EQ(req.filter, "サーモクロン計測データ(*.csv)|*.csv");
    EXPECT_EQ(ReadBytes(csv), ReadBytes(ONDREL_FIXTURES_DIR "/export/dataset_high_c.csv"));
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "ファイル出力完了しました。ファイルを開きますか？");
    EXPECT_EQ(messages.Boxes()[0].flags, mb::YESNO | mb::ICONINFORMATION);
    EXPECT_EQ(opened, std::vector<std::string>{csv});
    EXPECT_FALSE(form->ProgressBarVisible());

    // No: written, not opened. A folder that is gone: the failure message.
    messages.Clear();
    messages.AnswerSave(Out("b.csv"));
    messages.AnswerBox(mb::IDNO);
    form->actCsvSave->trigger();
    EXPECT_TRUE(std::filesystem::exists(Out("b.csv")));
    EXPECT_EQ(opened.size(), 1u);
    messages.Clear();
    const std::string gone = Out("gone/c.csv");
    messages.AnswerSave(gone);
    messages.AnswerBox(mb::IDOK);
    form->actCsvSave->trigger();
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "ファイル(" + gone + ")の書き込みに失敗しました。");
    EXPECT_EQ(messages.Boxes()[0].flags & mb::IconMask, mb::ICONWARNING);
}

TEST_F(ExportCommandsTest, WorkbookOfADataWindowReplacesTheEarlierFileOnlyWhenComplete)
{
    MakeForm();
    Open("abc.thm", *test::SampleRecord(3));
    const std::string xlsx = Out("abc.xlsx");
    messages.AnswerSave(xlsx);
    form->ActExcelSave->trigger();
    ASSERT_EQ(messages.Dialogs().size(), 1u);
    EXPECT_EQ(messages.Dialogs()[0].request.proposedName, "abc.xlsx");
    EXPECT_EQ(opened, std::vector<std::string>{xlsx});
    EXPECT_EQ(settings->ExcelLastFile(), xlsx);
    const auto x = ondrel::test::ReadXlsx(xlsx);
    ASSERT_TRUE(x.ok) << x.error.toStdString();
    EXPECT_EQ(x.SheetNames(), (QStringList{"概要", "詳細", "グラフ"}));

    // A target that cannot be replaced: the message with its cause; what was
    // there stays.
    messages.Clear();
    const std::string blocked = Out("blocked.xlsx");
    std::filesystem::create_directory(blocked);
    std::ofstream(blocked + "/keep") << "x";
    messages.AnswerSave(blocked);
    messages.AnswerBox(mb::IDYES); // "already exists, overwrite?"
    messages.AnswerBox(mb::IDOK);
    form->ActExcelSave->trigger();
    ASSERT_EQ(messages.Boxes().size(), 2u);
    EXPECT_EQ(messages.Boxes()[1].text.rfind("ファイル(" + blocked + ")の書き込みに失敗しました。\r\n原因：", 0), 0u)
        << messages.Boxes()[1].text;
    EXPECT_GT(messages.Boxes()[1].text.size(),
              ("ファイル(" + blocked + ")の書き込みに失敗しました。\r\n原因：").size());
    EXPECT_TRUE(std::filesystem::exists(blocked + "/keep"));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ExportCommandsTest, CombinedWorkbookGoesToTheDocumentsFolderUnderAFreeName)
{
    MakeForm();
    Open("p.thm", *test::SeriesRecord(4, [](int i) { return 1.0 * i; }, {.measId = "P", .interval = 10}));
    EXPECT_FALSE(form->ActExcelManySave->isEnabled());
    Open("q.thm", *test::SeriesRecord(3, [](int i) { return 2.0 * i; }, {.measId = "Q", .interval = 15}));
    ASSERT_TRUE(form->ActExcelManySave->isEnabled());
    ChooseAxis(1);
    form->ActExcelManySave->trigger();
    form->ActExcelManySave->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], Out("documents/Pほか1件_記録日時.xlsx"));
    EXPECT_EQ(opened[1], Out("documents/Pほか1件_記録日時 (2).xlsx"));
    const auto x = ondrel::test::ReadXlsx(opened[1]);
    ASSERT_TRUE(x.ok) << x.error.toStdString();
    EXPECT_EQ(x.SheetNames(), (QStringList{"詳細", "グラフ", "概要1", "概要2"}));
    EXPECT_EQ(x.Cell(0, "D1")["v"].toString(), "Q");

    // Cancel: nothing happens.
    form->SetExcelManyRunner([](TfrmExcelMany& dialog) {
        dialog.btnCancel->click();
        return dialog.result();
    });
    form->ActExcelManySave->trigger();
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(messages.Boxes().empty());
}

TEST_F(ExportCommandsTest, CombinedRefusalsShowTheirMessages)
{
    MakeForm();
    Open("wide.thm", *test::SeriesRecord(130, [](int) { return 1.0; }, {.measId = "W", .interval = 255}));
    Open("fine.thm", *test::SeriesRecord(50, [](int) { return 1.0; }, {.measId = "F", .interval = 1}));
    ChooseAxis(0);
    messages.AnswerBox(mb::IDOK);
    form->ActExcelManySave->trigger();
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, kKetugoTooLongMessage);
    EXPECT_EQ(messages.Boxes()[0].flags & mb::IconMask, mb::ICONWARNING);
    EXPECT_TRUE(opened.empty());

    auto between = test::SeriesRecord(5, [](int) { return 3.0; }, {.measId = "G", .interval = 10});
    between->ViewStartTime = between->td[0].Time + kOneMinute;
    between->ViewEndTime = between->td[1].Time - kOneMinute;
    Open("gap.thm", *between);
    messages.Clear();
    messages.AnswerBox(mb::IDOK);
    form->ActExcelManySave->trigger();
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, kKetugoNoRecordMessage);
    EXPECT_TRUE(opened.empty());
}

TEST_F(ExportCommandsTest, AxisDialogInsistsOnAChoice)
{
    MakeForm();
    TfrmExcelMany dialog(messages, form.get());
    EXPECT_EQ(dialog.windowTitle(), "データ結合方法選択");
    EXPECT_EQ(dialog.ItemIndex(), -1);
    messages.AnswerBox(mb::IDOK);
    dialog.btnOk->click();
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "データ結合後の横軸を選択してください。");
    EXPECT_EQ(messages.Boxes()[0].caption, "データ結合方法選択");
    EXPECT_FALSE(dialog.FormCloseQuery());
    dialog.SetItemIndex(0);
    dialog.btnOk->click();
    EXPECT_TRUE(dialog.FormCloseQuery());
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(dialog.ItemIndex(), 0);
}

TEST_F(ExportCommandsTest, HistoryListExportsCsvAndWorkbook)
{
    ASSERT_TRUE(downloadHistory->PutDownloadInfo(*test::SampleRecord(5), 0).ok);
    MakeForm();
    form->actDownloadHistory->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(form->ActExcelSave->isEnabled());
    form->ActExcelSave->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], Out("documents/回収履歴一覧表.xlsx"));
    const auto x = ondrel::test::ReadXlsx(opened[0]);
    ASSERT_TRUE(x.ok) << x.error.toStdString();
    EXPECT_EQ(x.SheetNames(), (QStringList{"回収履歴一覧表"}));
    EXPECT_EQ(x.Cell(0, "B2")["v"].toString().trimmed(), "倉庫A 冷蔵室"); // as the grid holds it
    EXPECT_TRUE(messages.Dialogs().empty());                              // no file dialog

    messages.AnswerSave(Out("h.csv"));
    messages.AnswerBox(mb::IDNO);
    form->actCsvSave->trigger();
    ASSERT_EQ(messages.Dialogs().size(), 1u);
    EXPECT_EQ(messages.Dialogs()[0].request.proposedName, "無題.csv");
    const std::string bytes = ReadBytes(Out("h.csv"));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2);
    EXPECT_NE(bytes.find(",5,"), std::string::npos) << bytes; // the record count, unquoted
}

TEST_F(ExportCommandsTest, FileCommandsAreInertWhileOneRuns)
{
    MakeForm();
    Open("a.thm", *test::SampleRecord(3));
    int nested = 0;
    onOpen = [&] {
        // Still inside the workbook command: none of the five starts.
        EXPECT_TRUE(form->FileActionRunning());
        form->actCsvSave->trigger();
        form->ActExcelSave->trigger();
        ++nested;
    };
    messages.AnswerSave(Out("a.xlsx"));
    form->ActExcelSave->trigger();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(messages.Dialogs().size(), 1u);
    EXPECT_FALSE(form->FileActionRunning());
}

} // namespace
