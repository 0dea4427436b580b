// The history list windows offscreen: row order, two-line cells, the
// selection dialog, activation and a history file that cannot be read.
#include "support/MeasurementFixtures.h"
#include "histories/DownloadHistoryStore.h"
#include "histories/HistoryStore.h"
#include "histories/ui/DownloadHistoryForm.h"
#include "histories/ui/HistoryForm.h"
#include "histories/ui/HistoryFormHost.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "support/ShellServicesFixture.h"
#include "support/ScriptedMessageService.h"

#include <QCoreApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

using namespace ondrel;
using namespace ondrel::ui;

namespace {

class RecorderHost : public HistoryFormHost {
public:
    explicit RecorderHost(const std::string& iniFile) : settings(iniFile) {}

    MessageService& Messages() override { return messages; }
    Log* DiagnosticLog() override { return nullptr; }
    const Settings& CurrentSettings() const override { return settings; }
    void HistoryFormActivated(int page) override { activePage = page; }
    void HistoryFileActions(std::optional<bool> p, std::optional<bool> e, std::optional<bool> c) override
    {
        if (p)
            print = *p;
        if (e)
            excel = *e;
        if (c)
            csv = *c;
    }
    void HistoryFormDestroyed(int page) override { destroyed.push_back(page); }
    void HistoryStoreFailed(const IoResult& status) override { failures.push_back(status.message); }

    test::ScriptedMessageService messages;
    Settings settings;
    int activePage = 99;
    bool print = false, excel = false, csv = false;
    std::vector<int> destroyed;
    std::vector<std::string> failures;
};

class HistoryFormTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        paths_ = OndrelPaths::Create(Home(), "");
        ASSERT_TRUE(paths_);
        host_ = std::make_unique<RecorderHost>(paths_->SettingsFile());
    }

    // Three set-ups, stored on three days; set-up i is named "set-up i".
    void PutSetUps(TDMHistory& store, int n = 3)
    {
        for (int i = 0; i < n; ++i) {
            store.SetClockForTest([i] { return *TryEncodeDateTime(2024, 3, 1 + i, 12, 0, 0, 0); });
            TSokuteiJouken sj{};
            StoreString(sj.MeasID, "set-up " + std::to_string(i));
            StoreString(sj.Memo1, "memo " + std::to_string(i));
            sj.Interval = 10 + i;
            ASSERT_TRUE(store.PutSokuteiJouken("3E0000001A2B3C21", sj).ok);
        }
    }

    static QString Cell(const THistoryFormBase& form, int row, int column)
    {
        return form.sgHistory->model()->index(row, column).data().toString();
    }

    std::optional<OndrelPaths> paths_;
    std::unique_ptr<RecorderHost> host_;
};

TEST_F(HistoryFormTest, NewestFirstWithTwoLineCells)
{
    TDMHistory store(*paths_, nullptr);
    PutSetUps(store);
    TFormHistory form(*host_, store, true);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("設定入力履歴一覧表"));
    EXPECT_TRUE(form.PanelButton->isHidden());
    ASSERT_EQ(form.HistoryCount(), 3);
    ASSERT_EQ(form.sgHistory->model()->columnCount(), 8);
    EXPECT_EQ(form.sgHistory->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("測定名称\nPassWord"));
    EXPECT_TRUE(Cell(form, 0, 0).startsWith(QStringLiteral("2024/03/03\n")));
    EXPECT_TRUE(Cell(form, 0, 2).startsWith(QStringLiteral("set-up 2")));
    EXPECT_TRUE(Cell(form, 2, 2).startsWith(QStringLiteral("set-up 0")));
    const QStringList lines = Cell(form, 1, 6).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("memo 1").leftJustified(64));
    EXPECT_EQ(lines[1], QString(64, QLatin1Char(' ')));
    // Width: the column's X characters in the grid font plus 5 pixels.
    const QFontMetrics fm(form.sgHistory->font());
    EXPECT_EQ(form.sgHistory->columnWidth(6), fm.horizontalAdvance(QString(64, QLatin1Char('X'))) + 5);
    EXPECT_EQ(form.sgHistory->rowHeight(0), kHistoryRowHeight);
}

TEST_F(HistoryFormTest, DownloadWindowRowsAndColumns)
{
    TDMDownloadHistory store(*paths_, nullptr);
    auto dt = test::ZeroedRecord();
    StoreString(dt->ROMStr, "3E0000001A2B3C21");
    StoreString(dt->KataBan, "DS1921G-F50");
    for (int i = 0; i < 2; ++i) {
        StoreString(dt->MeasID, "run " + std::to_string(i));
        store.SetClockForTest([i] { return *TryEncodeDateTime(2024, 3, 1, 12, 0, i, 0); });
        ASSERT_TRUE(store.PutDownloadInfo(*dt, 0).ok);
    }
    TFormDownloadHistory form(*host_, store);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("回収履歴一覧表"));
    ASSERT_EQ(form.sgHistory->model()->columnCount(), 11);
    ASSERT_EQ(form.HistoryCount(), 2);
    EXPECT_EQ(Cell(form, 0, 0), QStringLiteral("2024/03/01\n  12:00:01"));
    EXPECT_TRUE(Cell(form, 0, 1).startsWith(QStringLiteral("run 1")));
    EXPECT_EQ(Cell(form, 1, 3), QStringLiteral("DS1921G-F5# "));
    EXPECT_EQ(form.ActiveGrafPage(), kDownloadHistoryPage);
}

TEST_F(HistoryFormTest, SelectionDialogTakesTheChosenRow)
{
    TDMHistory store(*paths_, nullptr);
    PutSetUps(store);
    TFormHistory dialog(*host_, store, false);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("設定入力履歴選択"));
    EXPECT_FALSE(dialog.PanelButton->isHidden());
    EXPECT_EQ(dialog.btnOK->text(), QStringLiteral("選択"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("ｷｬﾝｾﾙ"));

    TSokuteiJouken sj{};
    ASSERT_EQ(dialog.SelectedRow(), 1);
    ASSERT_TRUE(dialog.SelectedSokuteiJouken(sj));
    EXPECT_EQ(ReadString(sj.MeasID), "set-up 2"); // row 1 is the newest
    dialog.sgHistory->setCurrentIndex(dialog.sgHistory->model()->index(2, 0));
    ASSERT_TRUE(dialog.SelectedSokuteiJouken(sj));
    EXPECT_EQ(ReadString(sj.MeasID), "set-up 0");

    // Double-click is OK.
    emit dialog.sgHistory->doubleClicked(dialog.sgHistory->model()->index(1, 0));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(HistoryFormTest, SelectionDialogButtonsFollowTheWidth)
{
    TDMHistory store(*paths_, nullptr);
    TFormHistory dialog(*host_, store, false);
    dialog.show();
    dialog.resize(764, 500);
    EXPECT_EQ(dialog.btnOK->pos(), QPoint(764 - 130, 13));
    EXPECT_EQ(dialog.btnCancel->pos(), QPoint(764 - 230, 13));
    dialog.resize(260, 300); // Cancel would be at 30
    const int cancel = (260 - dialog.btnOK->width() - dialog.btnCancel->width() - 25) / 2;
    EXPECT_EQ(dialog.btnCancel->pos(), QPoint(cancel, 13));
    EXPECT_EQ(dialog.btnOK->pos(), QPoint(260 - cancel - dialog.btnOK->width(), 13));
}

TEST_F(HistoryFormTest, ActivationEnablesFileActionsOnlyWithEntries)
{
    TDMHistory empty(*paths_, nullptr);
    {
        TFormHistory form(*host_, empty, true);
        EXPECT_EQ(form.HistoryCount(), 0);
        form.FormActivate();
        EXPECT_EQ(host_->activePage, kSettingsHistoryPage);
        EXPECT_FALSE(host_->print || host_->excel || host_->csv);
    }
    TDMHistory store(*paths_, nullptr);
    PutSetUps(store, 1);
    {
        TFormHistory form(*host_, store, true);
        host_->activePage = 99;
        form.FormActivate();
        EXPECT_EQ(host_->activePage, kSettingsHistoryPage);
        EXPECT_TRUE(host_->print && host_->excel && host_->csv);
        form.FormDeactivate();
        EXPECT_FALSE(host_->print || host_->excel || host_->csv);
        form.FormActivate();
    }
    // Destruction of a list window turns the three off and forgets the window.
    EXPECT_FALSE(host_->print || host_->excel || host_->csv);
    EXPECT_EQ(host_->destroyed, (std::vector<int>{kSettingsHistoryPage, kSettingsHistoryPage}));

    // The selection dialog never enables them and on leaving turns off print only.
    host_->excel = host_->csv = true;
    TFormHistory dialog(*host_, store, false);
    dialog.FormActivate();
    EXPECT_FALSE(host_->print);
    dialog.FormDeactivate();
    EXPECT_TRUE(host_->excel && host_->csv);
}

TEST_F(HistoryFormTest, ActivationFollowsTheMdiArea)
{
    TDMHistory store(*paths_, nullptr);
    PutSetUps(store, 1);
    QMdiArea area;
    area.resize(1000, 700);
    area.show();
    auto* form = TFormHistory::Construct(*host_, store);
    QMdiSubWindow* sub = area.addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    area.setActiveSubWindow(sub);
    QCoreApplication::processEvents();
    EXPECT_EQ(host_->activePage, kSettingsHistoryPage);
    EXPECT_TRUE(host_->csv);
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(host_->csv);
    EXPECT_EQ(host_->destroyed, std::vector<int>{kSettingsHistoryPage});
}

TEST_F(HistoryFormTest, UnreadableEntryIsReportedAsFatal)
{
    TDMHistory store(*paths_, nullptr);
    PutSetUps(store);
    std::filesystem::resize_file(store.PathOf(1), 3);
    TFormHistory form(*host_, store, true);
    ASSERT_EQ(host_->failures, std::vector<std::string>{kHistoryReadFailedMessage});
    EXPECT_EQ(form.HistoryCount(), 1); // the newest, read before the failure
}

TEST(HistoryCellDrawing, TwoLinesCentredBelowEachOther)
{
    QImage image(120, kHistoryRowHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        QFont font(QStringLiteral("Monospace"));
        font.setPixelSize(kHistoryFontPixels);
        p.setFont(font);
        DrawHistoryCell(p, image.rect(), Qt::cyan, QStringLiteral("MM\nMMMMMM"));
    }
    // Ink rows and columns of the two line bands.
    auto inkSpan = [&](int y0, int y1, int& left, int& right) {
        left = image.width();
        right = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right >= 0;
    };
    EXPECT_EQ(image.pixel(0, 0), QColor(Qt::cyan).rgb());
    int l1, r1, l2, r2;
    ASSERT_TRUE(inkSpan(5, 20, l1, r1));
    ASSERT_TRUE(inkSpan(20, kHistoryRowHeight, l2, r2));
    EXPECT_NEAR((l1 + r1) / 2.0, image.width() / 2.0, 3.0);
    EXPECT_NEAR((l2 + r2) / 2.0, image.width() / 2.0, 3.0);
    EXPECT_GT(r2 - l2, r1 - l1); // the longer line is the second
}

} // namespace
