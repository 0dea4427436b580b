// The main window offscreen: actions and menus, opening and saving
// measurement files, the data-window table and the recent list, the
// progress panel, the start-up error, the manual and the environment window.
// Every message box and file dialog is answered by a script.
#include "shell/ui/MainForm.h"

#include "histories/MeasurementFile.h"
#include "shell/Cp932.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/ui/AboutBox.h"
#include "shell/ui/EnvironForm.h"
#include "support/MeasurementFixtures.h"
#include "support/ScriptedMessageService.h"
#include "support/ShellServicesFixture.h"
#include "view/ui/DataForm.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

using namespace ondrel;
using namespace ondrel::ui;
using test::ScriptedMessageService;
namespace fs = std::filesystem;

namespace {

// Runs the event loop until signal fires or timeoutMs pass.
template <class Signal>
bool WaitFor(TMainForm* sender, Signal signal, int timeoutMs = 3000)
{
    bool fired = false;
    const auto c = QObject::connect(sender, signal, [&fired] { fired = true; });
    QElapsedTimer t;
    t.start();
    while (!fired && t.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QObject::disconnect(c);
    return fired;
}

// Lets closed windows go: deferred deletes run only from an event loop.
void Settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

class FakeSession : public LoggerSession {
public:
    bool worker = true;
    bool driver = true;
    std::string rom;
    int usbResets = 0;
    bool HasWorker() const override { return worker; }
    bool DriverLoaded() const override { return driver; }
    std::string ROMStr() const override { return rom; }
    LoggerActionState ActionState() const override
    {
        LoggerActionState s;
        s.present = !rom.empty();
        return s;
    }
    void ResetUsbChecked() override { ++usbResets; }
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class MainFormTest : public test::ShellServicesFixture {
protected:
    void SetUp() override
    {
        CreateServices();
        if (HasFatalFailure())
            return;
        settings->AttachLog(log.get());
        dataDir = home.path().toStdString() + "/data";
        fs::create_directories(dataDir);
    }
    void TearDown() override
    {
        form.reset();
        EXPECT_EQ(messages.Unscripted(), 0) << "a message box or dialog nobody expected";
    }

    void MakeForm(std::string openFile = {})
    {
        TMainForm::Services s;
        s.paths = &*paths;
        s.settings = settings.get();
        s.log = log.get();
        s.messages = &messages;
        s.session = &session;
        s.openUrl = [this](const QUrl& url) {
            opened.push_back(url.toLocalFile().toStdString());
            return openResult;
        };
        form = std::make_unique<TMainForm>(s, std::move(openFile));
        form->show();
        QApplication::processEvents();
    }

    // A measurement file of measurement name `name` in the data folder.
    std::string WriteThm(const std::string& file, const std::string& name = "倉庫A")
    {
        auto rec = test::SampleRecord(30);
        StoreString(rec->MeasID, name);
        const std::string path = dataDir + "/" + file;
        EXPECT_TRUE(WriteMeasurementFile(path, *rec).ok);
        return path;
    }

    std::vector<std::string> RecentPaths() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < kRecentFileCount; ++i)
            if (form->Recent().InUse(i))
                out.push_back(form->Recent().At(i));
        return out;
    }

    ScriptedMessageService messages;
    FakeSession session;
    std::vector<std::string> opened;
    bool openResult = true;
    std::string dataDir;
    std::unique_ptr<TMainForm> form;
};

// ---------------------------------------------------------------- actions

TEST_F(MainFormTest, MenusToolBarAndShortcuts)
{
    MakeForm();
    QStringList menus;
    for (QAction* a : form->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"ファイル(&F)", "編集(&E)", "ウィンドウ(&W)", "計測設定(&M)", "データ回収(&D)",
                                  "オプション(&G)", "取扱説明書(&N)", "バージョン情報(&V)"}));
    EXPECT_EQ(form->menuBar()->actions().at(0)->statusTip(), "ファイル関連のコマンド");

    auto* bar = form->findChild<QToolBar*>("ToolBar1");
    ASSERT_TRUE(bar);
    QList<QAction*> buttons;
    for (QAction* a : bar->actions())
        if (!a->isSeparator())
            buttons << a;
    EXPECT_EQ(buttons, QList<QAction*>({form->actFileOpen, form->actFileSave, form->ActExcelSave, form->actPrint,
                                        form->actEditBack, form->actEditOrg, form->WindowCascade,
                                        form->WindowTileHorizontal, form->WindowTileVertical}));

    // Two-part hints: short text as tool tip, long text in the status bar.
    EXPECT_EQ(form->actFileOpen->toolTip(), "開く");
    EXPECT_EQ(form->actFileOpen->statusTip(), "ファイルを開く");
    EXPECT_EQ(form->actPrint->statusTip(), "印刷");
    EXPECT_EQ(form->ActExcelSave->text(), "Excelファイルに出力");
    EXPECT_EQ(form->ActExcelSave->iconText(), "Excelファイルで保存");
    EXPECT_FALSE(form->WindowMinimizeAll->isVisible());
    EXPECT_FALSE(form->WindowArrangeAll->isVisible());
    EXPECT_EQ(form->ActHelpTorisetu->shortcuts(),
              QList<QKeySequence>({QKeySequence("Ctrl+N"), QKeySequence("Ctrl+M")}));

    // Start states.
    for (QAction* a :
         {form->actFileSave, form->ActExcelSave, form->ActExcelManySave, form->actCsvSave, form->actPrint,
          form->actEditBack, form->actEditOrg, form->actEditFormatAxis, form->actMeasureStop, form->ActDataGet})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(form->actFileOpen->isEnabled());
    EXPECT_TRUE(form->ActEnvironSettei->isEnabled());

    // Ctrl+Z: save first; one-step-back gets the key only without save.
    EXPECT_EQ(form->actEditBack->shortcut(), QKeySequence("Ctrl+Z"));
    form->actFileSave->setEnabled(true);
    EXPECT_TRUE(form->actEditBack->shortcut().isEmpty());
    EXPECT_EQ(form->actFileSave->shortcut(), QKeySequence("Ctrl+Z"));
}

TEST_F(MainFormTest, FileActionsKeepEachOtherOut)
{
    MakeForm();
    int csvRuns = 0;
    int printRuns = 0;
    form->SetActionHandler(form->actCsvSave, [&] { ++csvRuns; });
    form->SetActionHandler(form->actPrint, [&] {
        ++printRuns;
        form->actCsvSave->setEnabled(true);
        form->actCsvSave->trigger(); // another file command while print runs
    });
    form->actPrint->setEnabled(true);
    form->actPrint->trigger();
    EXPECT_EQ(printRuns, 1);
    EXPECT_EQ(csvRuns, 0);
    EXPECT_FALSE(form->FileActionRunning());
    form->actCsvSave->trigger();
    EXPECT_EQ(csvRuns, 1);
}

// ------------------------------------------------------------ open and save

TEST_F(MainFormTest, OpenShowsFileOnceAndRecordsIt)
{
    const std::string file = WriteThm("a.thm");
    MakeForm();
    messages.AnswerOpen(file);
    form->actFileOpen->trigger();
    ASSERT_EQ(form->DataFormCount(), 1);
    ASSERT_EQ(messages.Dialogs().size(), 1u);
    const FileDialogRequest& req = messages.Dialogs()[0].request;
    EXPECT_EQ(req.title, "サーモクロン計測データを読込");
    EXPECT_EQ(req.filter, "サーモクロン計測データ(*.thm)|*.thm");
    EXPECT_TRUE(req.mustExist);
    EXPECT_TRUE(form->actFileOpen->isEnabled());
    EXPECT_EQ(form->DataFormAt(1)->FileName(), fs::canonical(file).string());
    EXPECT_EQ(RecentPaths(), std::vector<std::string>{fs::canonical(file).string()});
    EXPECT_EQ(settings->RecentFile(0), fs::canonical(file).string());
    EXPECT_EQ(form->RecentItem(0)->text().toStdString(), "&0 " + fs::canonical(file).string());
    EXPECT_TRUE(form->RecentItem(0)->isVisible());
    EXPECT_FALSE(form->RecentItem(1)->isVisible());
    EXPECT_EQ(form->OpenDialog.initialDir, fs::path(file).parent_path().string());

    // Another spelling of the same file, through the recent item and a
    // second instance: still one window.
    form->DataFileOpen(dataDir + "/../data/./a.thm");
    form->RecentItem(0)->trigger();
    EXPECT_TRUE(form->OnCopyData(1, dataDir + "//a.thm"));
    EXPECT_FALSE(form->OnCopyData(2, file));
    EXPECT_EQ(form->DataFormCount(), 1);
    EXPECT_EQ(RecentPaths().size(), 1u);
    EXPECT_TRUE(messages.Boxes().empty());
}

TEST_F(MainFormTest, OpenFailuresShowTheirMessageAndOpenNothing)
{
    std::ofstream(dataDir + "/short.thm") << "not a logger file";
    const std::string newer = WriteThm("newer.thm");
    {
        std::fstream f(newer, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(1);
        f.write("02.0", 4);
    }
    // One sample time that is no number (found by mutating valid files).
    std::string damaged = dataDir + "/damaged.thm";
    {
        auto rec = test::SampleRecord(30);
        rec->td[17].Time = std::numeric_limits<double>::quiet_NaN();
        std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(rec.get()), sizeof *rec);
    }
    MakeForm();
    struct Case {
        std::string file;
        std::string message;
    };
    const std::string missing = dataDir + "/missing.thm";
    const Case cases[] = {
        {missing, "ファイル(" + missing + ")の読み込みに失敗しました。"},
        {newer, "このファイルは開けません。\r\nOndrelを最新バージョンに更新してから\r\n開いてみてください。"},
        {damaged, "ファイル(" + damaged + ")はサーモクロンのデータファイルではありません。"},
    };
    for (const auto& c : cases) {
        messages.Clear();
        form->DataFileOpen(c.file);
        ASSERT_EQ(messages.Boxes().size(), 1u) << c.file;
        EXPECT_EQ(messages.Boxes()[0].text, c.message);
        EXPECT_EQ(messages.Boxes()[0].caption, "Ondrel");
        EXPECT_EQ(messages.Boxes()[0].flags & mb::IconMask, mb::ICONWARNING);
    }
    // A file too short to hold a record, down to 0 bytes, is named as no data file.
    std::ofstream(dataDir + "/empty.thm").close();
    for (const char* file : {"/short.thm", "/empty.thm"}) {
        messages.Clear();
        form->DataFileOpen(dataDir + file);
        ASSERT_EQ(messages.Boxes().size(), 1u) << file;
        EXPECT_NE(messages.Boxes()[0].text.find("はサーモクロンのデータファイルではありません。"), std::string::npos)
            << file;
    }

    messages.Clear();
    messages.AnswerOpen(std::nullopt); // cancel
    form->actFileOpen->trigger();
    EXPECT_TRUE(form->actFileOpen->isEnabled());
    EXPECT_EQ(form->DataFormCount(), 0);
    EXPECT_TRUE(RecentPaths().empty());
}

TEST_F(MainFormTest, SaveWritesTheActiveDataSet)
{
    const std::string src = WriteThm("src.thm", "a/b:c");
    MakeForm();
    form->DataFileOpen(src);
    ASSERT_EQ(form->DataFormCount(), 1);
    form->SetActiveGrafPage(1);
    // A data set without a file name proposes its measurement name, sanitised.
    form->DataFormAt(1)->SetFileName("");

    const std::string target = dataDir + "/out";
    messages.AnswerSave(target);
    form->actFileSaveExecute();
    ASSERT_EQ(messages.Dialogs().size(), 1u);
    const FileDialogRequest& req = messages.Dialogs()[0].request;
    EXPECT_EQ(req.title, "サーモクロン計測データを保存");
    EXPECT_EQ(req.proposedName, "a／b：c");
    EXPECT_EQ(req.defaultExt, "thm");

    const std::string written = target + ".thm";
    ASSERT_TRUE(fs::exists(written));
    EXPECT_EQ(fs::file_size(written), static_cast<std::uintmax_t>(kOndrelAllLength));
    const auto back = ReadMeasurementFile(written);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(ReadString(back.record->MeasID), "a/b:c");
    EXPECT_EQ(form->DataFormAt(1)->FileName(), written);
    EXPECT_EQ(RecentPaths().front(), written);
    EXPECT_FALSE(form->FileActionRunning());

    // Saving again proposes the file's own name in its folder.
    messages.Clear();
    messages.AnswerSave(std::nullopt);
    form->actFileSaveExecute();
    ASSERT_EQ(messages.Dialogs().size(), 1u);
    EXPECT_EQ(messages.Dialogs()[0].request.proposedName, "out.thm");
    EXPECT_EQ(messages.Dialogs()[0].request.initialDir, dataDir);
}

TEST_F(MainFormTest, SavingOverAFileAsksFirst)
{
    const std::string src = WriteThm("src.thm");
    const std::string existing = dataDir + "/old.THM";
    std::ofstream(existing) << "keep me";
    MakeForm();
    form->DataFileOpen(src);
    form->SetActiveGrafPage(1);

    // No: the dialog stays open; the user then cancels.
    messages.AnswerSave(existing);
    messages.AnswerBox(mb::IDNO);
    messages.AnswerSave(std::nullopt);
    form->actFileSaveExecute();
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, existing + "は、既に存在します。\r\n上書しますか?");
    EXPECT_EQ(messages.Boxes()[0].caption, "サーモクロン計測データを保存");
    EXPECT_EQ(messages.Boxes()[0].flags, mb::YESNO | mb::ICONWARNING);
    EXPECT_EQ(ReadAll(existing), "keep me");
    EXPECT_EQ(form->DataFormAt(1)->FileName(), fs::canonical(src).string());

    // Yes: the file is replaced.
    messages.Clear();
    messages.AnswerSave(existing);
    messages.AnswerBox(mb::IDYES);
    form->actFileSaveExecute();
    EXPECT_EQ(fs::file_size(existing), static_cast<std::uintmax_t>(kOndrelAllLength));
    EXPECT_EQ(form->DataFormAt(1)->FileName(), existing);
}

TEST_F(MainFormTest, SaveFailureKeepsWindowAndList)
{
    const std::string src = WriteThm("src.thm");
    MakeForm();
    form->DataFileOpen(src);
    form->SetActiveGrafPage(1);
    const auto before = RecentPaths();
    const std::string target = dataDir + "/no/such/folder/x.thm";
    messages.AnswerSave(target);
    messages.AnswerBox(mb::IDOK);
    form->actFileSaveExecute();
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "ファイル(" + target + ")の書き込みに失敗しました。");
    EXPECT_EQ(form->DataFormAt(1)->FileName(), fs::canonical(src).string());
    EXPECT_EQ(RecentPaths(), before);
}

TEST_F(MainFormTest, TwentySlotsAndTheCombinedExportAction)
{
    MakeForm();
    std::vector<std::string> files;
    for (int i = 0; i < 21; ++i)
        files.push_back(WriteThm("f" + std::to_string(i) + ".thm"));
    form->DataFileOpen(files[0]);
    EXPECT_FALSE(form->ActExcelManySave->isEnabled());
    form->DataFileOpen(files[1]);
    EXPECT_TRUE(form->ActExcelManySave->isEnabled());
    messages.AnswerBox(mb::IDOK);
    for (int i = 2; i < 21; ++i)
        form->DataFileOpen(files[i]);
    EXPECT_EQ(form->DataFormCount(), kDataFormSlots);
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "データウィンドウを１つ閉じてください。\r\nこれ以上は開けません。");
    // The file that found no window stays out of the recent list.
    EXPECT_EQ(RecentPaths().front(), fs::canonical(files[19]).string());

    // Closing frees the slot; the next file takes the lowest free one.
    QMdiSubWindow* third = nullptr;
    for (QMdiSubWindow* s : form->MdiArea()->subWindowList())
        if (s->widget() == form->DataFormAt(3))
            third = s;
    ASSERT_TRUE(third);
    third->close();
    Settle();
    EXPECT_EQ(form->DataFormAt(3), nullptr);
    form->DataFileOpen(files[20]);
    ASSERT_NE(form->DataFormAt(3), nullptr);
    EXPECT_EQ(form->DataFormAt(3)->FileName(), fs::canonical(files[20]).string());

    for (QMdiSubWindow* s : form->MdiArea()->subWindowList())
        if (s->widget() != form->DataFormAt(1))
            s->close();
    Settle();
    EXPECT_EQ(form->DataFormCount(), 1);
    EXPECT_FALSE(form->ActExcelManySave->isEnabled());
}

// New data windows open at the designed size, wholly inside the work area,
// each a title bar below and right of the one before; cascade keeps that size.
TEST_F(MainFormTest, DataWindowsOpenVisibleOffsetAndCascadeKeepsTheirSize)
{
    MakeForm();
    const QRect area = form->MdiArea()->viewport()->rect();
    auto subOf = [&](int slot) {
        for (QMdiSubWindow* s : form->MdiArea()->subWindowList())
            if (s->widget() == form->DataFormAt(slot))
                return s;
        return static_cast<QMdiSubWindow*>(nullptr);
    };
    std::vector<QRect> placed;
    for (int i = 1; i <= 4; ++i) {
        form->DataFileOpen(WriteThm("w" + std::to_string(i) + ".thm"));
        QApplication::processEvents();
        QMdiSubWindow* sub = subOf(i);
        ASSERT_NE(sub, nullptr);
        placed.push_back(sub->geometry());
        EXPECT_TRUE(area.contains(sub->geometry())) << "window " << i << " at " << sub->x() << "," << sub->y();
        const QSize client = sub->widget()->size();
        EXPECT_EQ(client, QSize(705, 450).boundedTo(area.size() - (sub->size() - client))) << "window " << i;
    }
    EXPECT_EQ(placed[0].topLeft(), QPoint(0, 0));
    const int step = placed[1].x() - placed[0].x();
    EXPECT_GE(step, 15) << "the second window is offset by about a title bar";
    EXPECT_EQ(placed[1].y() - placed[0].y(), step);
    for (std::size_t i = 2; i < placed.size(); ++i) {
        const QPoint expected = placed[i - 1].topLeft() + QPoint(step, step);
        const bool fits = area.contains(QRect(expected, placed[i].size()));
        EXPECT_EQ(placed[i].topLeft(), fits ? expected : QPoint(0, 0)) << "window " << i + 1;
    }

    // Cascade: two windows keep the designed size; twenty shrink only so far
    // that their captions show as a stack, never below three quarters of it.
    subOf(3)->close();
    subOf(4)->close();
    Settle();
    const QSize designed = placed[0].size();
    for (int total : {2, 20}) {
        for (int i = form->DataFormCount() + 1; i <= total; ++i)
            form->DataFileOpen(WriteThm("w" + std::to_string(i) + ".thm"));
        form->WindowCascade->trigger();
        QApplication::processEvents();
        const QList<QMdiSubWindow*> stack = form->MdiArea()->subWindowList(QMdiArea::StackingOrder);
        ASSERT_EQ(stack.size(), total);
        EXPECT_EQ(stack.back(), form->MdiArea()->activeSubWindow()) << "the active window ends in front";
        QPoint expected(0, 0);
        for (QMdiSubWindow* sub : stack) {
            const QSize size = sub->size();
            if (total == 2)
                EXPECT_EQ(size, designed);
            EXPECT_TRUE(size.width() >= designed.width() * 3 / 4 && size.height() >= designed.height() * 3 / 4
                        && size.width() <= designed.width() && size.height() <= designed.height())
                << total << " windows: " << size.width() << "x" << size.height();
            EXPECT_TRUE(area.contains(sub->geometry())) << total << " windows";
            if (!area.contains(QRect(expected, size)))
                expected = QPoint(0, 0);
            EXPECT_EQ(sub->pos(), expected) << total << " windows";
            expected += QPoint(step, step);
        }
    }
}

// Without a window manager nothing hands the keyboard back when a modal
// window closes: the main window takes it back (or the modal window still
// open beneath), so its shortcuts work at once.
TEST_F(MainFormTest, KeyboardReturnsAfterEveryModalWindow)
{
    MakeForm();
    form->activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), form.get());
    auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };

    auto raise = [&](QDialog& d) {
        d.open();
        d.activateWindow();
        settle();
        EXPECT_EQ(QApplication::activeWindow(), &d);
    };
    auto close = [&](QDialog& d) {
        if (auto* box = qobject_cast<QMessageBox*>(&d))
            box->button(QMessageBox::Ok)->click();
        else
            d.reject();
        settle();
    };

    QMessageBox box(QMessageBox::Warning, "Ondrel", "text", QMessageBox::Ok, form.get());
    raise(box);
    close(box);
    EXPECT_EQ(QApplication::activeWindow(), form.get()) << "after a message box";

    TAboutBox about(form.get());
    raise(about);
    close(about);
    EXPECT_EQ(QApplication::activeWindow(), form.get()) << "after a dialog";

    // A box over a dialog gives the keyboard to the dialog, then to the main window.
    QDialog dialog(form.get());
    raise(dialog);
    QMessageBox over(QMessageBox::Warning, "Ondrel", "text", QMessageBox::Ok, &dialog);
    raise(over);
    close(over);
    EXPECT_EQ(QApplication::activeWindow(), &dialog) << "the dialog beneath the box";
    close(dialog);
    EXPECT_EQ(QApplication::activeWindow(), form.get()) << "after the dialog";
}

// The about box: Japanese labels, the product name, and the program's own
// icon (the application's window icon) or none; never a stock picture.
TEST(AboutBoxTest, JapaneseTextAndOnlyTheProgramsOwnIcon)
{
    QApplication::setWindowIcon(QIcon());
    {
        TAboutBox box;
        EXPECT_EQ(box.windowTitle(), "バージョン情報");
        EXPECT_EQ(box.ProductName()->text(), "Ondrel");
        EXPECT_TRUE(box.Version()->text().startsWith("バージョン ")) << box.Version()->text().toStdString();
        EXPECT_TRUE(box.Version()->font().bold());
        EXPECT_TRUE(box.Icon()->isHidden()) << "no program icon yet: none shown";
    }
    QPixmap own(32, 32);
    own.fill(QColor(10, 120, 200));
    QApplication::setWindowIcon(QIcon(own));
    {
        TAboutBox box;
        box.show();
        EXPECT_FALSE(box.Icon()->isHidden());
        EXPECT_EQ(box.Icon()->pixmap().toImage().pixelColor(16, 16), QColor(10, 120, 200));
    }
    QApplication::setWindowIcon(QIcon());
}

// ------------------------------------------------------------ start-up

TEST_F(MainFormTest, CommandLineFileOpensOnFirstShowAndLogIsSwitchedOff)
{
    const std::string file = WriteThm("cmd.thm");
    settings->SetValue(kProcessingAnalysis, 1);
    settings->IniAccess(true);
    MakeForm(file);
    if (form->DataFormCount() == 0) {
        ASSERT_TRUE(WaitFor(form.get(), &TMainForm::formShown));
    }
    EXPECT_EQ(form->DataFormCount(), 1);
    EXPECT_TRUE(form->actFileOpen->isEnabled());
    Settings fresh(paths->SettingsFile());
    fresh.IniAccess(false);
    EXPECT_EQ(fresh.Value(kProcessingAnalysis), 0);
    // The start was logged while the switch was still on.
    EXPECT_NE(ReadAll(paths->LogFile()).find("gOpenFileName=" + file), std::string::npos);
}

TEST_F(MainFormTest, StartupErrorShowsMessageAndEndsWithoutFurtherSteps)
{
    struct Case {
        bool worker, driver;
        const char* text;
    };
    const Case cases[] = {
        {false, true, "プログラム起動処理に失敗しました。"},
        {true, false, "ドライバーがインストールされていません。"},
        {false, false, "ドライバーがインストールされていません。"},
    };
    for (const auto& c : cases) {
        session.worker = c.worker;
        session.driver = c.driver;
        messages.Clear();
        messages.AnswerBox(mb::IDOK);
        MakeForm(dataDir + "/never-opened.thm");
        if (messages.Boxes().empty()) {
            ASSERT_TRUE(WaitFor(form.get(), &TMainForm::startupFailed));
        }
        ASSERT_EQ(messages.Boxes().size(), 1u);
        EXPECT_EQ(messages.Boxes()[0].text, c.text);
        EXPECT_EQ(messages.Boxes()[0].flags & mb::IconMask, mb::ICONWARNING);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->RecentItem(0), nullptr); // the recent menu was never built
        EXPECT_EQ(form->DataFormCount(), 0);
        form.reset();
    }
}

TEST_F(MainFormTest, ErrorHandlerLogsAlwaysAndShowsTheError)
{
    MakeForm();
    messages.AnswerBox(mb::IDOK);
    form->AppException("boom");
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "boom");
    EXPECT_EQ(messages.Boxes()[0].flags & mb::IconMask, mb::ICONERROR);
    EXPECT_NE(ReadAll(paths->LogFile()).find("MainForm.AppException E.Message=boom"), std::string::npos);
}

TEST_F(MainFormTest, MissingManualIsOnlyLogged)
{
    settings->SetValue(kProcessingAnalysis, 1);
    MakeForm();
    settings->SetValue(kProcessingAnalysis, 1); // the first showing switched it off
    form->ActHelpTorisetu->trigger();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(messages.Boxes().empty());
    const std::string text = ReadAll(paths->LogFile());
    EXPECT_NE(text.find("MainForm.ActHelpTorisetuExecute FileName="), std::string::npos);
    EXPECT_NE(text.find("取扱説明書の起動１失敗ファイルが見付からない(2)"), std::string::npos);
    EXPECT_NE(text.find("取扱説明書の起動２失敗ファイルが見付からない(2)"), std::string::npos);
}

// ---------------------------------------------------------- progress panel

TEST_F(MainFormTest, ProgressPanelCentresBlocksToolWindowsAndKeepsItsMinimumTime)
{
    MakeForm();
    form->resize(900, 700);
    form->ProgressBarDisp("サーモクロンデータ回収中");
    QFrame* panel = form->PanelPB();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->pos(), QPoint((form->width() - 433) / 2, (form->height() - 89) / 2));
    EXPECT_EQ(panel->findChild<QLabel*>("Panel1")->text(), "サーモクロンデータ回収中");
    auto* pb = panel->findChild<QProgressBar*>("PB");
    EXPECT_EQ(pb->value(), 0);
    form->SetPBPosition(40);
    EXPECT_EQ(pb->value(), 40);
    EXPECT_FALSE(form->ActionEnabled());
    EXPECT_FALSE(form->DownloaActionEnabled());
    EXPECT_FALSE(form->ActEnvironSettei->isEnabled());

    QElapsedTimer t;
    t.start();
    form->ProgressBarOff(300);
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(form->ActionEnabled());
    EXPECT_TRUE(form->ActEnvironSettei->isEnabled());
}

TEST_F(MainFormTest, ConfirmWithLoggerAsksForTheLoggerWhenNoneIsSeen)
{
    MakeForm();
    settings->SetValue(kCommPort, 3);
    messages.AnswerBox(mb::IDOK);
    messages.AnswerBox(mb::IDOK);
    EXPECT_FALSE(form->ConfirmWithLogger("回収?", "Ondrel", mb::OKCANCEL | mb::ICONWARNING, form->actFileOpen));
    ASSERT_EQ(messages.Boxes().size(), 2u);
    EXPECT_EQ(messages.Boxes()[1].text, " シリアルポート3に通信ケーブルを接続し、\rサーモクロンをセットしてくだい。");
    EXPECT_TRUE(messages.Boxes()[0].ingMessageBox);
    EXPECT_FALSE(messages.IngMessageBox());

    messages.Clear();
    messages.AnswerBox(mb::IDCANCEL);
    EXPECT_FALSE(form->ConfirmWithLogger("回収?", "Ondrel", mb::OKCANCEL, form->actFileOpen));
    EXPECT_EQ(messages.Boxes().size(), 1u);

    messages.Clear();
    session.rom = "2100000012345678";
    messages.AnswerBox(mb::IDYES);
    EXPECT_TRUE(form->ConfirmWithLogger("停止?", "Ondrel", mb::YESNO, form->actFileOpen));
    EXPECT_EQ(messages.Boxes().size(), 1u);
}

// ------------------------------------------------------- environment window

class EnvironFormTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        ASSERT_TRUE(tty.isValid());
    }
    void AddTty(const std::string& name) { fs::create_directories(tty.path().toStdString() + "/" + name + "/device"); }
    std::unique_ptr<TFormEnviron> MakeEnviron(std::function<bool()> dataOpen = [] { return false; })
    {
        TFormEnviron::Context ctx;
        ctx.settings = settings.get();
        ctx.log = log.get();
        ctx.messages = &messages;
        ctx.session = &session;
        ctx.openUrl = [this](const QUrl& url) {
            opened.push_back(url.toLocalFile().toStdString());
            return true;
        };
        ctx.dataWindowsOpen = std::move(dataOpen);
        ctx.sysClassTty = tty.path().toStdString();
        ctx.checkConnection = checkConnection;
        auto f = std::make_unique<TFormEnviron>(ctx);
        f->show();
        return f;
    }
    QTemporaryDir tty;
    std::function<std::vector<Finding>(int)> checkConnection;
};

TEST_F(EnvironFormTest, RowsShowTheSettingsAndThePorts)
{
    for (const char* n : {"ttyUSB0", "ttyS0", "ttyS2", "ttyS3"})
        AddTty(n);
    settings->SetValues({0, 1, 2, 41, 0});
    auto env = MakeEnviron();
    EXPECT_EQ(env->windowTitle(), "環境設定");
    EXPECT_TRUE(env->Button(kLanguage, 0)->isChecked());
    EXPECT_TRUE(env->Button(kLanguage, 0)->isEnabled());
    EXPECT_FALSE(env->Button(kLanguage, 1)->isEnabled());
    EXPECT_TRUE(env->Button(kTempUnit, 1)->isChecked());
    EXPECT_EQ(env->Button(kDateOrder, 2)->text(), "dd/mm/yyyy");
    EXPECT_TRUE(env->Button(kDateOrder, 2)->isChecked());
    EXPECT_EQ(env->UsbButton()->text(), "USBポート");

    QStringList names;
    for (QRadioButton* b : env->SerialButtons())
        names << b->text();
    EXPECT_EQ(names, QStringList({"ttyS0", "ttyS2", "ttyS3", "ttyUSB0"}));
    EXPECT_TRUE(env->Button(kCommPort, 41)->isChecked());
    // Five buttons: two lines of three.
    EXPECT_EQ(TFormEnviron::PortRowHeight(4), 55);
    EXPECT_EQ(env->PortPanel()->height(), 48);
    EXPECT_GE(env->height(), 55 + 200);
    EXPECT_EQ(TFormEnviron::PortRowHeight(0), 31);
    EXPECT_EQ(TFormEnviron::PortRowHeight(20), 175);
}

// "接続診断" checks the port chosen in the window, stored or not, and shows
// the findings in one box: a warning when one of them is a problem.
TEST_F(EnvironFormTest, DoctorButtonShowsTheFindingsOfTheChosenPort)
{
    AddTty("ttyUSB0");
    std::vector<int> asked;
    checkConnection = [&](int port) {
        asked.push_back(port);
        std::vector<Finding> f{{false, "USBアダプター", "接続されていません", {}, {}}};
        if (port == 41)
            f.push_back({true, "シリアルポート", "/dev/ttyUSB0 を開く権限がありません", "dialout に入っていません",
                         "sudo adduser hana dialout"});
        return f;
    };
    auto env = MakeEnviron();
    ASSERT_NE(env->BtnDoctor(), nullptr);
    EXPECT_EQ(env->BtnDoctor()->text(), "接続診断");
    // Right of the port row, inside the window.
    EXPECT_GE(env->BtnDoctor()->x(), env->PortPanel()->geometry().right());
    EXPECT_LE(env->BtnDoctor()->geometry().right(), env->width());
    EXPECT_EQ(env->BtnDoctor()->y(), env->PortPanel()->y() + 3);

    messages.AnswerBox(mb::IDOK);
    messages.AnswerBox(mb::IDOK);
    env->BtnDoctor()->click();
    env->Button(kCommPort, 41)->click();
    env->BtnDoctor()->click();
    EXPECT_EQ(asked, (std::vector<int>{0, 41}));
    ASSERT_EQ(messages.Boxes().size(), 2u);
    EXPECT_EQ(messages.Boxes()[0].caption, "接続診断");
    EXPECT_EQ(messages.Boxes()[0].flags, mb::OK | mb::ICONINFORMATION);
    EXPECT_EQ(messages.Boxes()[0].text, "[OK] USBアダプター: 接続されていません\n");
    EXPECT_EQ(messages.Boxes()[1].flags, mb::OK | mb::ICONWARNING);
    EXPECT_NE(messages.Boxes()[1].text.find("  対処: sudo adduser hana dialout"), std::string::npos);
    EXPECT_EQ(settings->Value(kCommPort), 0); // nothing stored
}

TEST_F(EnvironFormTest, PortNoLongerPresentLeavesNoneChecked)
{
    AddTty("ttyS0");
    settings->SetValues({0, 0, 0, 44, 0});
    auto env = MakeEnviron();
    EXPECT_FALSE(env->UsbButton()->isChecked());
    for (QRadioButton* b : env->SerialButtons())
        EXPECT_FALSE(b->isChecked());
}

TEST_F(EnvironFormTest, OkStoresCancelDrops)
{
    AddTty("ttyUSB1");
    auto env = MakeEnviron();
    env->Button(kTempUnit, 1)->click();
    env->Button(kCommPort, 42)->click();
    EXPECT_EQ(session.usbResets, 1);
    env->BtnCancel()->click();
    Settings stored(paths->SettingsFile());
    stored.IniAccess(false);
    EXPECT_EQ(stored.Value(kTempUnit), 0);
    EXPECT_EQ(settings->Value(kTempUnit), 0);

    auto env2 = MakeEnviron();
    env2->Button(kTempUnit, 1)->click();
    env2->Button(kDateOrder, 1)->click();
    env2->Button(kCommPort, 42)->click();
    env2->BtnOK()->click();
    stored.IniAccess(false);
    EXPECT_EQ(stored.Values(), (EnvironmentValues{0, 1, 1, 42, 0}));
    EXPECT_EQ(settings->Value(kTempUnit), 1);
    EXPECT_FALSE(env2->isVisible());
}

TEST_F(EnvironFormTest, OkRefusedWhileDataWindowsAreOpen)
{
    auto env = MakeEnviron([] { return true; });
    env->Button(kTempUnit, 1)->click();
    messages.AnswerBox(mb::IDOK);
    env->BtnOK()->click();
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "表示しているデータ(ファイル)をいったん閉じてから設定変更してください。");
    EXPECT_EQ(messages.Boxes()[0].caption, "環境設定");
    EXPECT_TRUE(env->isVisible());
    EXPECT_EQ(settings->Value(kTempUnit), 0);
}

TEST_F(EnvironFormTest, LogSwitchStartsANewFileAndOffersTheLog)
{
    auto env = MakeEnviron();
    EXPECT_FALSE(env->BtnLogOutput()->isVisible());
    env->Button(kProcessingAnalysis, 1)->click();
    EXPECT_TRUE(log->DeletePending());
    // No log file yet: the button stays hidden.
    EXPECT_FALSE(env->BtnLogOutput()->isVisible());
    log->SetDeletePending(false);
    log->LogWriteAlways("line");
    env->Button(kProcessingAnalysis, 0)->click();
    env->Button(kProcessingAnalysis, 1)->click();
    EXPECT_TRUE(env->BtnLogOutput()->isVisible());
    env->BtnLogOutput()->click();
    EXPECT_EQ(opened, std::vector<std::string>{paths->LogFile()});

    // Already on when the window opened: the file is kept.
    log->SetDeletePending(false);
    settings->SetValue(kProcessingAnalysis, 1);
    auto env2 = MakeEnviron();
    env2->Button(kProcessingAnalysis, 1)->click();
    EXPECT_FALSE(log->DeletePending());
}

TEST_F(EnvironFormTest, MainWindowKeepsOneEnvironmentWindowAndBlocksOkWithData)
{
    const std::string file = WriteThm("e.thm");
    MakeForm();
    form->ActEnvironSettei->trigger();
    ASSERT_TRUE(form->FormEnviron());
    EXPECT_FALSE(form->ActionEnabled());
    EXPECT_FALSE(form->ActEnvironSettei->isEnabled());
    form->DataFileOpen(file);
    messages.AnswerBox(mb::IDOK);
    form->FormEnviron()->BtnOK()->click();
    ASSERT_EQ(messages.Boxes().size(), 1u);
    ASSERT_TRUE(form->FormEnviron());
    form->FormEnviron()->BtnCancel()->click();
    Settle();
    EXPECT_EQ(form->FormEnviron(), nullptr);
    EXPECT_TRUE(form->ActionEnabled());
    EXPECT_TRUE(form->ActEnvironSettei->isEnabled());
}

} // namespace

namespace {

// The main window's environment window carries the connection check; its
// port line is what the session monitor sees.
TEST_F(EnvironFormTest, MainWindowDoctorReportsTheSessionsLogger)
{
    MakeForm();
    session.rom = "3B00012345678921";
    form->ActEnvironSettei->trigger();
    ASSERT_TRUE(form->FormEnviron());
    ASSERT_NE(form->FormEnviron()->BtnDoctor(), nullptr);
    messages.AnswerBox(mb::IDOK);
    messages.AnswerBox(mb::IDOK);
    form->FormEnviron()->BtnDoctor()->click();
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].caption, "接続診断");
    EXPECT_NE(messages.Boxes()[0].text.find("[OK] ポート usb: サーモクロン ROM 3B00012345678921 が応答しています"),
              std::string::npos)
        << messages.Boxes()[0].text;

    session.rom.clear();
    form->FormEnviron()->BtnDoctor()->click();
    ASSERT_EQ(messages.Boxes().size(), 2u);
    EXPECT_EQ(messages.Boxes()[1].flags & mb::IconMask, mb::ICONWARNING);
    EXPECT_NE(messages.Boxes()[1].text.find("[問題] ポート usb: サーモクロンが応答していません"), std::string::npos);
    form->FormEnviron()->BtnCancel()->click();
    Settle();
}

} // namespace
