// The data window offscreen: pages and their colours, the detail table as
// painted, the caption, the close query, action enabling and the view period.
#include "view/ui/DataForm.h"

#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Settings.h"
#include "support/MeasurementFixtures.h"
#include "support/ScriptedMessageService.h"
#include "view/ui/DataFormHost.h"
#include "view/ui/SetViewIntervalForm.h"

#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace ondrel;
using namespace ondrel::ui;
using ondrel::test::SeriesRecord;
using test::ScriptedMessageService;

namespace {

// Builds a whole-minute time with seconds and milliseconds at zero; the dereference assumes the
// date is valid.
TDateTime At(int y, int mo, int d, int h, int mi)
{
    return *TryEncodeDateTime(y, mo, d, h, mi, 0, 0);
}

// Host that records each callback from the form, so tests can check what was asked of it and in
// what order.
class RecordingHost : public DataFormHost {
public:
    // fileActions is empty when the form passed a null pointer, otherwise it holds the pointed-to
    // flag.
    struct Enable {
        int slot;
        bool editBackOrg;
        std::optional<bool> fileActions;
    };

    ScriptedMessageService messages;
    Settings settings{"/nonexistent/Ondrel.ini"};
    std::vector<Enable> enables;
    std::vector<TfrmData*> saveRequests;
    std::vector<int> destroyed;
    // Drives the view-period dialog; when unset, ShowViewIntervalDialog answers false as if the
    // dialog were cancelled.
    std::function<bool(TfrmSetViewInterval&)> viewDialog;
    int viewDialogShown = 0;

    MessageService& Messages() override { return messages; }
    Log* DiagnosticLog() override { return nullptr; }
    const Settings& CurrentSettings() const override { return settings; }
    void DataFormEditGrafEnable(int slot, bool editBackOrg, const bool* fileActions) override
    {
        // The flag is read during the call, so the record holds no pointer into the caller.
        enables.push_back({slot, editBackOrg, fileActions ? std::optional<bool>(*fileActions) : std::nullopt});
    }
    void DataFormSaveRequested(TfrmData* form) override { saveRequests.push_back(form); }
    void DataFormDestroyed(int frmID) override { destroyed.push_back(frmID); }
    void DataFormStatusText(const char*) override {}
    bool ShowViewIntervalDialog(TfrmSetViewInterval& dialog) override
    {
        ++viewDialogShown;
        return viewDialog ? viewDialog(dialog) : false;
    }
};

class DataFormTest : public ::testing::Test {
protected:
    // The form is sized and shown so that layout and painting run before any check reads geometry
    // or grabs pixels.
    std::unique_ptr<TfrmData> Make(const std::vector<double>& temps, int slot = 3)
    {
        auto rec = SeriesRecord(temps);
        auto form = std::make_unique<TfrmData>(host, slot, *rec);
        form->resize(705, 450);
        form->show();
        return form;
    }

    RecordingHost host;
};

QString LabelText(const TfrmData& form, int line)
{
    // Reads one line of the summary page by its index.
    return form.summaryLabels[line]->text();
}

} // namespace

TEST_F(DataFormTest, PagesInTabOrderWithTheirColours)
{
    auto form = Make({20.0, 25.0});
    // Three pages, with the tabs along the bottom and the summary page selected first.
    ASSERT_EQ(form->pcData->count(), 3);
    EXPECT_EQ(form->pcData->tabText(kSummaryPage), "概要");
    EXPECT_EQ(form->pcData->tabText(kDetailPage), "詳細");
    EXPECT_EQ(form->pcData->tabText(kGraphPage), "グラフ");
    EXPECT_EQ(form->pcData->tabPosition(), QTabWidget::South);
    EXPECT_EQ(form->pcData->currentIndex(), kSummaryPage);
    EXPECT_EQ(form->btnViewPeriod->text(), "表示対象期間の変更");

    DataTabBar* bar = form->pcData->Bar();
    EXPECT_EQ(bar->tabRect(0).size(), QSize(80, 25));
    const QImage image = bar->grab().toImage();
    // Each tab draws its text in its own colour: green, red and blue; the selected tab has a white
    // background and the others grey 212.
    const QColor expectedText[3] = {QColor(0, 128, 0), QColor(255, 0, 0), QColor(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        const QRect r = bar->tabRect(i);
        const QColor background = i == 0 ? QColor(255, 255, 255) : QColor(212, 212, 212);
        // The background is sampled 3 pixels in from the tab's corner, clear of its text.
        EXPECT_EQ(image.pixelColor(r.left() + 3, r.top() + 3), background) << i;
        bool textFound = false;
        // Scans the tab for any pixel exactly in its text colour; both loops stop at the first
        // hit.
        for (int y = r.top(); y <= r.bottom() && !textFound; ++y)
            for (int x = r.left(); x <= r.right() && !textFound; ++x)
                textFound = image.pixelColor(x, y) == expectedText[i];
        EXPECT_TRUE(textFound) << "tab " << i << " has no text in its colour";
    }
    // The selection moves the white background.
    form->pcData->setCurrentIndex(kGraphPage);
    const QImage after = bar->grab().toImage();
    // After the graph page is selected, tab 0 turns grey and tab 2 white.
    EXPECT_EQ(after.pixelColor(bar->tabRect(0).topLeft() + QPoint(3, 3)), QColor(212, 212, 212));
    EXPECT_EQ(after.pixelColor(bar->tabRect(2).topLeft() + QPoint(3, 3)), QColor(255, 255, 255));
}

TEST_F(DataFormTest, SummaryAndDetailShowTheView)
{
    auto form = Make({20.0, 25.0, 25.0, 18.0});
    EXPECT_EQ(LabelText(*form, 0).toStdString(), form->View().AryGaiyou()[0]);
    EXPECT_TRUE(LabelText(*form, 9).contains("4 回"));
    EXPECT_EQ(form->lblOptionInfo->text().toStdString(), form->View().AryGaiyou()[20]);

    QTableView* grid = form->sgHyou;
    ASSERT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(grid->model()->headerData(3, Qt::Horizontal).toString(), "温度(℃)");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "経過時間");
    // The column widths sum to 370, which with the 30 added gives the panel width of 400 checked
    // below.
    const int widths[4] = {40, 90, 140, 100};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(grid->columnWidth(c), widths[c]);
    // The marker role tags row 1, the first 25.0, as the maximum and row 3, 18.0, as the minimum.
    EXPECT_EQ(grid->model()->index(1, 0).data(DetailTableModel::MarkerRole).toString(), "TEMP_MAX");
    EXPECT_EQ(grid->model()->index(3, 0).data(DetailTableModel::MarkerRole).toString(), "TEMP_MIN");

    // The panel is centred on the page with the columns' width + 30.
    form->pcData->setCurrentIndex(kDetailPage);
    form->resize(900, 450);
    // Processing events lets the resize reach the page layout before the panel is measured.
    QApplication::processEvents();
    EXPECT_EQ(form->PanelGrid->width(), 400);
    EXPECT_EQ(form->PanelGrid->x(), (form->TabSheet2->width() - 400) / 2);
    EXPECT_EQ(form->PanelGrid->height(), form->TabSheet2->height() - 2);

    // The delegate paints the max/min backgrounds in the temperature column only.
    const QImage cells = grid->viewport()->grab().toImage();
    auto centre = [&](int row, int col) { return grid->visualRect(grid->model()->index(row, col)).center(); };
    // Sampling 40 pixels left of the centre of the 100-wide temperature cell lands on background
    // beside the text; in the 140-wide column 2, 60 pixels left stays inside that cell.
    EXPECT_EQ(cells.pixelColor(centre(1, 3) + QPoint(-40, 0)), QColor(255, 200, 200));
    EXPECT_EQ(cells.pixelColor(centre(3, 3) + QPoint(-40, 0)), QColor(200, 255, 255));
    EXPECT_NE(cells.pixelColor(centre(1, 2) + QPoint(-60, 0)), QColor(255, 200, 200));
}

TEST_F(DataFormTest, AlarmRowsPaintTheirTextInAlarmColours)
{
    // The first sample, 30.0, lies above the high limit of 28.0; the second does not.
    auto rec = SeriesRecord({30.0, 20.0});
    rec->TempHighSet = true;
    rec->TempHigh = 28.0;
    TfrmData form(host, 1, *rec);
    const QModelIndex high = form.sgHyou->model()->index(0, 1);
    // The above-limit row gives red as its text colour, while the other row returns no colour
    // value at all.
    EXPECT_EQ(high.data(DetailTableModel::CellTextColorRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_FALSE(form.sgHyou->model()->index(1, 1).data(DetailTableModel::CellTextColorRole).isValid());
}

TEST_F(DataFormTest, CaptionFollowsTheFileName)
{
    auto form = Make({20.0});
    // The caption is the file name, or the untitled text when there is none, then " - " and the
    // record's measurement id.
    EXPECT_EQ(form->windowTitle(), "無題 - 冷蔵庫A");
    form->SetFileName("/data/freezer.thm");
    EXPECT_EQ(form->windowTitle(), "/data/freezer.thm - 冷蔵庫A");
    EXPECT_EQ(form->FileName(), "/data/freezer.thm");

    // Rebuild shows the new record and keeps the file name.
    auto other = SeriesRecord({21.0, 22.0});
    StoreString(other->MeasID, "B");
    // Rebuild swaps in the other record: the caption's file name stays, while the row count and
    // measurement id come from the new record.
    form->Rebuild(*other);
    EXPECT_EQ(form->FileName(), "/data/freezer.thm");
    EXPECT_EQ(form->ViewCount(), 2);
    EXPECT_EQ(form->OndrelMeasID(), "B");
    EXPECT_EQ(form->sgHyou->model()->rowCount(), 2);
}

TEST_F(DataFormTest, CloseQueryAsksOnceForUnsavedData)
{
    struct Case {
        const char* name;
        std::string fileName;
        std::optional<int> answer;
        bool asks;
        bool saves;
    };
    // Data without a file name counts as unsaved and asks once; data opened from a file closes
    // without asking.
    const Case cases[] = {
        {"download_yes", "", mb::IDYES, true, true},
        {"download_no", "", mb::IDNO, true, false},
        {"from_file", "/data/a.thm", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        host.messages.Clear();
        host.saveRequests.clear();
        auto form = Make({20.0});
        if (!c.fileName.empty())
            form->SetFileName(c.fileName);
        if (c.answer)
            host.messages.AnswerBox(*c.answer);

        EXPECT_TRUE(form->close()) << c.name; // closes in every case
        EXPECT_TRUE(form->close()) << c.name; // a second close asks nothing
        // Across both closes, one box at most.
        ASSERT_EQ(host.messages.Boxes().size(), c.asks ? 1u : 0u) << c.name;
        if (c.asks) {
            const auto& box = host.messages.Boxes()[0];
            EXPECT_EQ(box.text, "表示されているデータは保存されていません。保存しますか？");
            // The box uses the window caption as its own caption.
            EXPECT_EQ(box.caption, "無題 - 冷蔵庫A");
            EXPECT_EQ(box.flags, mb::YESNO | mb::ICONWARNING);
        }
        EXPECT_EQ(host.saveRequests.size(), c.saves ? 1u : 0u) << c.name;
        EXPECT_EQ(host.messages.Unscripted(), 0) << c.name;
        // Closing switches the window's actions off.
        ASSERT_FALSE(host.enables.empty());
        // The last enabling call from the closing form passes false for the file actions.
        EXPECT_EQ(host.enables.back().fileActions, std::optional<bool>(false)) << c.name;
    }
}

TEST_F(DataFormTest, DestroyEmptiesTheSlot)
{
    auto form = Make({20.0}, 7);
    // Destroying the form reports its slot, 7, to the host.
    form.reset();
    EXPECT_EQ(host.destroyed, std::vector<int>{7});
}

TEST_F(DataFormTest, EditGrafEnableRules)
{
    auto form = Make({20.0, 21.0}, 4);

    host.enables.clear();
    // Activation by the form enables the file actions for slot 4; back actions stay off with only
    // the full scale on the stack.
    form->FormActivate(EditSender::Form);
    ASSERT_EQ(host.enables.size(), 1u);
    EXPECT_EQ(host.enables[0].slot, 4);
    EXPECT_EQ(host.enables[0].fileActions, std::optional<bool>(true));
    EXPECT_FALSE(host.enables[0].editBackOrg);

    // With a zoom step, the back actions need the graph page.
    TRirekiScale zoom = form->View().FullScale();
    // Pushing a copy of the full scale gives the stack a second entry.
    ASSERT_TRUE(form->View().PushScale(zoom));
    host.enables.clear();
    // With the summary page shown, back actions stay off even with two entries, and a None sender
    // passes no file flag.
    form->EditGrafEnable(EditSender::None, true);
    EXPECT_FALSE(host.enables.back().editBackOrg);
    EXPECT_FALSE(host.enables.back().fileActions.has_value());

    form->pcData->setCurrentIndex(kGraphPage); // page shown: FormActivate(page)
    EXPECT_TRUE(host.enables.back().editBackOrg);
    EXPECT_FALSE(host.enables.back().fileActions.has_value());
    // A Form sender with false switches the file actions and the back actions off together.
    form->EditGrafEnable(EditSender::Form, false);
    EXPECT_FALSE(host.enables.back().editBackOrg);
    EXPECT_EQ(host.enables.back().fileActions, std::optional<bool>(false));

    // Going back to the full scale leaves one entry, so back actions turn off even on the graph
    // page.
    form->WMRirekiScale(0); // back to the full scale
    EXPECT_EQ(form->View().RirekiScaleC(), 1);
    EXPECT_FALSE(host.enables.back().editBackOrg);

    form->pcData->setCurrentIndex(kSummaryPage); // page hidden: FormDeactivate(page)
    EXPECT_FALSE(host.enables.back().editBackOrg);
    EXPECT_EQ(host.enables.back().slot, 4);
}

TEST_F(DataFormTest, ActivationInsideAnMdiArea)
{
    QMdiArea area;
    area.resize(900, 700);
    auto rec = SeriesRecord({20.0});
    // The sub-windows are created through addSubWindow, which gives the area ownership of both
    // forms.
    auto* first = new TfrmData(host, 1, *rec);
    auto* second = new TfrmData(host, 2, *rec);
    QMdiSubWindow* s1 = area.addSubWindow(first);
    QMdiSubWindow* s2 = area.addSubWindow(second);
    area.show();
    s1->show();
    s2->show();
    host.enables.clear();
    // Activating each sub-window in turn must activate its form, reported with file actions on and
    // the form's own slot.
    area.setActiveSubWindow(s1);
    area.setActiveSubWindow(s2);
    bool firstActivated = false, secondActivated = false;
    for (const auto& e : host.enables) {
        if (e.fileActions == std::optional<bool>(true)) {
            firstActivated |= e.slot == 1;
            secondActivated |= e.slot == 2;
        }
    }
    EXPECT_TRUE(firstActivated);
    EXPECT_TRUE(secondActivated);
    EXPECT_EQ(host.enables.back().slot, 2);
    // The sub-window takes its caption from the form.
    EXPECT_EQ(s2->windowTitle(), "無題 - 冷蔵庫A");
}

TEST_F(DataFormTest, ViewPeriodButtonNarrowsAllPages)
{
    // The script checks the data range and end time preset in the dialog, then narrows the period
    // to 10:10–10:20 and accepts it; the samples at 10:10 and 10:20 both remain, so both ends
    // count.
    auto form = Make({20.0, 21.0, 22.0, 23.0, 24.0}); // 10:00 … 10:40
    host.viewDialog = [&](TfrmSetViewInterval& d) {
        EXPECT_DOUBLE_EQ(d.DataStartDT(), At(2009, 8, 8, 10, 0));
        EXPECT_DOUBLE_EQ(d.DataEndDT(), At(2009, 8, 8, 10, 40));
        EXPECT_EQ(d.dtpStartDate->displayFormat(), "yyyy/MM/dd");
        EXPECT_EQ(d.edtKirokuEndTime->text(), "10:40");
        EXPECT_DOUBLE_EQ(d.ViewEndTime(), At(2009, 8, 8, 10, 40));
        d.dtpStartTime->setTime(QTime(10, 10));
        d.dtpEndTime->setTime(QTime(10, 20));
        return true;
    };
    form->btnViewPeriod->click();
    EXPECT_EQ(host.viewDialogShown, 1);
    EXPECT_EQ(form->ViewCount(), 2);
    EXPECT_DOUBLE_EQ(form->OndrelData().ViewStartTime, At(2009, 8, 8, 10, 10));
    EXPECT_EQ(form->sgHyou->model()->rowCount(), 2);
    EXPECT_TRUE(LabelText(*form, 9).contains("2 回"));

    // Cancel changes nothing.
    host.viewDialog = [](TfrmSetViewInterval& d) {
        d.dtpStartTime->setTime(QTime(10, 0));
        return false;
    };
    form->btnViewPeriod->click();
    EXPECT_EQ(form->ViewCount(), 2);
}

TEST_F(DataFormTest, ViewPeriodNeedsSamples)
{
    auto form = Make({});
    // Without samples the button is disabled, and calling its handler directly still opens no
    // dialog.
    EXPECT_FALSE(form->btnViewPeriod->isEnabled());
    form->btnViewPeriodClick();
    EXPECT_EQ(host.viewDialogShown, 0);
    EXPECT_EQ(form->sgHyou->model()->rowCount(), 0);
}

TEST(SetViewIntervalForm, OkChecksThePeriodAgainstTheData)
{
    struct Case {
        const char* name;
        TDateTime start, end;
        const char* refusal; // nullptr: accepted
    };
    // The data runs from 10:00 on the first day to 9:00 two days later; each refused case misses
    // by one minute, a one-minute period with start equal to end is accepted, and an inverted
    // period is reported before any range check.
    const Case cases[] = {
        {"start_before_data", At(2009, 8, 8, 9, 59), At(2009, 8, 9, 0, 0), "開始日時がデータ範囲外です。"},
        {"single_minute", At(2009, 8, 8, 10, 0), At(2009, 8, 8, 10, 0), nullptr},
        {"whole_record", At(2009, 8, 8, 10, 0), At(2009, 8, 10, 9, 0), nullptr},
        {"end_after_data", At(2009, 8, 9, 0, 0), At(2009, 8, 10, 9, 1), "終了日時がデータ範囲外です。"},
        // Inverted wins over outside.
        {"inverted_and_outside", At(2009, 8, 11, 0, 0), At(2009, 8, 8, 9, 0),
         "開始日時は終了日時より前にしてください。"},
    };
    for (const Case& c : cases) {
        ScriptedMessageService messages;
        TfrmSetViewInterval dialog(messages, nullptr);
        dialog.SetDataPeriod(At(2009, 8, 8, 10, 0), At(2009, 8, 10, 9, 0), "yyyy/MM/dd");
        dialog.SetViewPeriod(c.start, c.end);
        // The view start reads back the value set, before OK is pressed.
        EXPECT_DOUBLE_EQ(dialog.ViewStartTime(), c.start) << c.name;
        int finishedCount = 0;
        // The finished signal is counted to tell whether OK closed the dialog.
        QObject::connect(&dialog, &QDialog::finished, [&] { ++finishedCount; });
        dialog.show();
        dialog.btnOk->click();
        if (c.refusal) {
            ASSERT_EQ(messages.Boxes().size(), 1u) << c.name;
            EXPECT_EQ(messages.Boxes()[0].text, c.refusal) << c.name;
            EXPECT_EQ(messages.Boxes()[0].caption, "表示期間の設定") << c.name;
            EXPECT_EQ(messages.Boxes()[0].flags, mb::OK | mb::ICONWARNING) << c.name;
            EXPECT_EQ(finishedCount, 0) << c.name; // stays open with the entries
            EXPECT_TRUE(dialog.isVisible()) << c.name;
            dialog.btnCancel->click(); // Cancel always closes
            EXPECT_EQ(finishedCount, 1) << c.name;
            EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.name;
        } else {
            EXPECT_TRUE(messages.Boxes().empty()) << c.name;
            ASSERT_EQ(finishedCount, 1) << c.name;
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
        }
    }
}
