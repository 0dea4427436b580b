// The print dialog offscreen, driven through its exec hook: printer list and
// index table, paper list, copies and record-number clamping, the period's
// end minute, the two close checks, the no-printer message, and the preview
// window's page buttons and page files.
#include "export/MyPrinters.h"
#include "export/PrintDocument.h"
#include "export/PrintLayouts.h"
#include "export/ui/PrintDialog.h"
#include "export/ui/PrintPreview.h"
#include "support/FixedPrinters.h"
#include "support/MeasurementFixtures.h"
#include "support/ScriptedMessageService.h"
#include "view/DataViewModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>

using namespace ondrel;
using namespace ondrel::ui;
using ondrel::test::At;
using ondrel::test::FixedPrinters;
using ondrel::test::Queue;
using ondrel::test::ScriptedMessageService;

namespace {

// Fixture that builds a TMyPrinter over a FixedPrinters source and runs MyPrintDialog with
// scripted message boxes. The period and record-number arguments are kept as members, so a test
// can read what the dialog wrote back into them.
class PrintDialogTest : public ::testing::Test {
protected:
    // Replaces any earlier printer with one whose source lists exactly these queues and this
    // default name. Run dereferences printer, so each test calls this before Run.
    TMyPrinter& MakePrinter(std::vector<TPrinterEntry> list, std::string defaultName = {})
    {
        auto source = std::make_unique<FixedPrinters>();
        source->list = std::move(list);
        source->defaultName = std::move(defaultName);
        // The source is moved into the printer, so changing the queues later takes a new
        // FixedPrinters and a new TMyPrinter, as NoPrinterInstalled does for its second case.
        printer = std::make_unique<TMyPrinter>(std::move(source));
        return *printer;
    }

    // Runs MyPrintDialog; `drive` acts on the shown dialog and returns its
    // modal result.
    int Run(std::function<int(TFormPD&)> drive, TDateTime kaisi = 0, TDateTime owari = 0, int dted = 0)
    {
        PrintDialogServices s;
        s.messages = &messages;
        s.mainCaption = "Ondrel";
        // The exec hook stands in for the modal loop: whatever drive returns is taken as the
        // dialog's modal result.
        s.exec = std::move(drive);
        Kaisi = kaisi;
        Owari = owari;
        // dtst starts at 99, so a test can see that the dialog overwrote it;
        // OnlyEverythingWithoutPeriodOrRecords expects 0 afterwards.
        dtst = 99;
        // this-> is needed because the dted parameter hides the member of the same name.
        this->dted = dted;
        // The caption string becomes the start of the window title, which
        // PrintersSortedWithTheirIndexAndTheCurrentSelected checks with its suffix.
        return MyPrintDialog(*printer, s, "温度計測データ［概要と詳細データ］", Kaisi, Owari, dtst, this->dted);
    }

    // Puts text into the spin box's inner line edit instead of calling setValue, so the spin box's
    // own handling of typed text runs. Typing "0" into the copies box yields 1, and "50" into a
    // box whose maximum is 20 yields 20.
    static void Type(QSpinBox* edit, const QString& text)
    {
        edit->findChild<QLineEdit*>()->setText(text);
        // Lets pending events run so the reactions to the typed text have finished before the test
        // checks them.
        QApplication::processEvents();
    }

    // Records every box the dialog shows, in order, with its text, caption and flags.
    ScriptedMessageService messages;
    std::unique_ptr<TMyPrinter> printer;
    // MyPrintDialog writes the chosen period and record range into these; tests read them after
    // Run returns.
    TDateTime Kaisi = 0, Owari = 0;
    int dtst = 0, dted = 0;
};

// With no queue, the dialog is never shown, MyPrintDialog returns 0 and a single warning box is
// shown.
TEST_F(PrintDialogTest, NoPrinterInstalled)
{
    MakePrinter({});
    // Stays false only if the exec hook was never called.
    bool shown = false;
    EXPECT_EQ(Run([&](TFormPD&) {
                  shown = true;
                  return 1;
              }),
              0);
    EXPECT_FALSE(shown);
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "プリンタがインストールされていません。");
    // Masking with IconMask compares only the icon bits, whatever button bits the flags also
    // carry.
    EXPECT_EQ(messages.Boxes()[0].flags & mb::IconMask, mb::ICONWARNING);

    // A server that cannot be reached says so under the same message.
    auto source = std::make_unique<FixedPrinters>();
    // When the source reports a problem, its text is appended to the no-printer message after a
    // CRLF, as the next check expects.
    source->problem = "印刷サーバー(CUPS)に接続できません。(localhost:631: Connection refused)";
    printer = std::make_unique<TMyPrinter>(std::move(source));
    EXPECT_EQ(Run([&](TFormPD&) { return 1; }), 0);
    ASSERT_EQ(messages.Boxes().size(), 2u);
    EXPECT_EQ(messages.Boxes()[1].text, "プリンタがインストールされていません。\r\n"
                                        "印刷サーバー(CUPS)に接続できません。(localhost:631: Connection refused)");
}

// Queues are listed by name, while FPIndex maps each combo position back to the source list. In
// the list {lab, office, Annex, lab}, Annex is entry 2, office is entry 1 and the two labs are
// entries 0 and 3, so positions 0..3 map to 2, 0, 3, 1.
TEST_F(PrintDialogTest, PrintersSortedWithTheirIndexAndTheCurrentSelected)
{
    TPrinterEntry office = Queue("office");
    office.status = PrinterStatusWord(3, {"toner-low-warning"});
    office.driver = "Generic PDF";
    office.location = "2F";
    office.comment = "near the lift";
    MakePrinter({Queue("lab"), office, Queue("Annex"), Queue("lab")}, "office");
    Run([&](TFormPD& d) {
        EXPECT_EQ(d.windowTitle(), "温度計測データ［概要と詳細データ］の印刷");
        QStringList names;
        for (int i = 0; i < d.cbPrinter->count(); ++i)
            names << d.cbPrinter->itemText(i);
        EXPECT_EQ(names, (QStringList{"Annex", "lab", "lab", "office"}));
        EXPECT_EQ(d.FPIndex()[0], 2);
        EXPECT_EQ(d.FPIndex()[1], 0); // two printers named alike keep their own entries
        EXPECT_EQ(d.FPIndex()[2], 3);
        EXPECT_EQ(d.FPIndex()[3], 1);
        // The default name "office" selects its combo position 3, not its source index 1.
        EXPECT_EQ(d.cbPrinter->currentIndex(), 3);
        // Status word 3 with the toner-low reason must produce this label text; the driver,
        // location and comment labels show the entry's fields unchanged.
        EXPECT_EQ(d.lblJoutai->text(), "トナー減少");
        EXPECT_EQ(d.lblSyurui->text(), "Generic PDF");
        EXPECT_EQ(d.lblBasyo->text(), "2F");
        EXPECT_EQ(d.lblComment->text(), "near the lift");
        // The collate box is hidden while the dialog opens with its first queue.
        EXPECT_TRUE(d.cbCollate->isHidden());
        d.cbPrinter->setCurrentIndex(2);
        d.cbPrinterChange();
        // Choosing combo position 2 sets the printer index to FPIndex()[2] = 3, which is the
        // second "lab" entry.
        EXPECT_EQ(printer->PrinterIndex(), 3);
        // That plain queue has no status reasons, and it shows this other status text.
        EXPECT_EQ(d.lblJoutai->text(), "準備完了");
        return 2;
    });
}

// The group title lists the sizes the queue offers among the four known ones. A choice goes into
// the printer at once, so cancelling the dialog does not undo it.
TEST_F(PrintDialogTest, PaperListAndChoiceSurviveCancel)
{
    MakePrinter({Queue("p", kPaperA4, {kPaperA3, kPaperA4, kPaperB4, kPaperB5}), Queue("q", kPaperB5, {})});
    const int result = Run([&](TFormPD& d) {
        EXPECT_EQ(d.gbPaper->title(), "用紙 ( A3 A4 B4 B5 )");
        EXPECT_EQ(d.cbPaper->currentText(), "A4");
        d.cbPaper->setCurrentIndex(d.cbPaper->findText("B4"));
        d.cbPaperChange();
        return 2; // キャンセル
    });
    // Cancel (2) makes MyPrintDialog return 0.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printer->GetPaperSize(), kPaperB4);

    // A queue that offers none of the four: empty list, the queue's paper stays.
    Run([&](TFormPD& d) {
        // Queue "q" offers none of the four sizes, so the paper combo ends up empty and the title
        // is left with no sizes.
        d.cbPrinter->setCurrentIndex(1);
        d.cbPrinterChange();
        EXPECT_EQ(d.cbPaper->count(), 0);
        EXPECT_EQ(d.gbPaper->title(), "用紙 ( )");
        return 2;
    });
    // The printer takes q's own default size B5, even though the combo lists nothing.
    EXPECT_EQ(printer->GetPaperSize(), kPaperB5);
}

// With both period ends at 0 and dted at 0, only "all" can be chosen, and all four outputs come
// back as 0, which also clears the 99 that Run put into dtst.
TEST_F(PrintDialogTest, OnlyEverythingWithoutPeriodOrRecords)
{
    MakePrinter({Queue("p")});
    const int result = Run([&](TFormPD& d) {
        EXPECT_TRUE(d.rbAll->isChecked());
        EXPECT_FALSE(d.rbKikan->isEnabled());
        EXPECT_FALSE(d.dtpOwariTime->isEnabled());
        EXPECT_FALSE(d.rbDtNo->isEnabled());
        EXPECT_FALSE(d.edtKaisi->isEnabled());
        return kPrintDialogPreview;
    });
    // Preview maps to 1 here; PeriodEndIncludesItsMinute shows that print maps to 2.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Kaisi, 0);
    EXPECT_EQ(Owari, 0);
    EXPECT_EQ(dtst, 0);
    EXPECT_EQ(dted, 0);
}

// The start 9:58:42 is shown as 9:58 because the seconds are dropped. The chosen end 10:05 is
// written back as 10:05:00 plus 59 seconds, so records inside the last minute are included.
TEST_F(PrintDialogTest, PeriodEndIncludesItsMinute)
{
    MakePrinter({Queue("p")});
    const int result = Run(
        [&](TFormPD& d) {
            EXPECT_TRUE(d.rbKikan->isEnabled());
            EXPECT_EQ(d.dtpKaisiTime->time(), QTime(9, 58)); // cut to the minute
            d.dtpKaisiTime->setTime(QTime(10, 0));
            d.dtpOwariTime->setTime(QTime(10, 5));
            d.rbKikan->setChecked(true);
            // done goes through the close checks; result() then holds the code, and the hook
            // passes it on as the modal result.
            d.done(kPrintDialogPrint);
            return d.result();
        },
        At(2024, 6, 1, 9, 58, 42, 0), At(2024, 6, 1, 12, 30, 0, 0), 20);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(Kaisi, At(2024, 6, 1, 10, 0, 0, 0));
    // TDateTime counts days, so 59 seconds is added as 59/86400 of a day; EXPECT_DOUBLE_EQ allows
    // for rounding in that fraction.
    EXPECT_DOUBLE_EQ(Owari, At(2024, 6, 1, 10, 5, 0, 0) + 59.0 / 86400.0);
    // When a period is chosen, both record numbers are written back as 0.
    EXPECT_EQ(dtst, 0);
    EXPECT_EQ(dted, 0);
}

// A start after the end is refused for both print and preview, each with a box, while cancel
// closes without any check. Three boxes follow: 0 and 1 from the two refused CanClose calls, and 2
// from the refused record range 7..5.
TEST_F(PrintDialogTest, CloseChecksKeepTheDialogOpen)
{
    MakePrinter({Queue("p")});
    const int result = Run(
        [&](TFormPD& d) {
            d.rbKikan->setChecked(true);
            d.dtpKaisiTime->setTime(QTime(11, 0));
            d.dtpOwariTime->setTime(QTime(10, 0));
            EXPECT_FALSE(d.CanClose(kPrintDialogPrint));
            EXPECT_FALSE(d.CanClose(kPrintDialogPreview));
            EXPECT_TRUE(d.CanClose(2)); // キャンセル skips the checks
            d.rbDtNo->setChecked(true);
            d.edtKaisi->setValue(7);
            d.edtOwari->setValue(5);
            d.done(kPrintDialogPrint); // refused: stays open
            // The refused done leaves the result at 0, so the dialog is still open.
            EXPECT_EQ(d.result(), 0);
            d.edtOwari->setValue(7);
            // A range of 7..7 passes, so equal record numbers are allowed.
            d.done(kPrintDialogPrint);
            return d.result();
        },
        At(2024, 6, 1, 9, 0, 0, 0), At(2024, 6, 1, 12, 0, 0, 0), 20);
    ASSERT_EQ(messages.Boxes().size(), 3u);
    EXPECT_EQ(messages.Boxes()[0].text, "開始日時は終了日時より前にしてください。");
    EXPECT_EQ(messages.Boxes()[2].text, "開始データNoは終了データNoより小さくしてください。");
    // The box caption comes from the services' mainCaption.
    EXPECT_EQ(messages.Boxes()[2].caption, "Ondrel");
    EXPECT_EQ(result, 2);
    EXPECT_EQ(dtst, 7);
    EXPECT_EQ(dted, 7);
}

// With dted 20, the record edits run from 1 to 20. Copies go into the printer as they are typed,
// so the value survives the cancel at the end.
TEST_F(PrintDialogTest, EditsClampToTheirUpDowns)
{
    MakePrinter({Queue("p")});
    Run(
        [&](TFormPD& d) {
            EXPECT_EQ(d.edtKaisi->value(), 1);
            EXPECT_EQ(d.edtOwari->value(), 20);
            Type(d.edtBusuu, "0");
            // Typed 0 is clamped to the minimum of 1, and the printer copies follow the clamped
            // value.
            EXPECT_EQ(d.edtBusuu->value(), 1);
            EXPECT_EQ(printer->Copies(), 1);
            Type(d.edtBusuu, "3");
            EXPECT_EQ(printer->Copies(), 3);
            // More than one copy enables the collate box.
            EXPECT_TRUE(d.cbCollate->isEnabled());
            Type(d.edtOwari, "50");
            EXPECT_EQ(d.edtOwari->value(), 20);
            // Both the value and the shown text drop back to the maximum of 20.
            EXPECT_EQ(d.edtOwari->findChild<QLineEdit*>()->text(), "20");
            d.edtKaisi->setValue(4); // an up-down moving selects the record numbers
            EXPECT_TRUE(d.rbDtNo->isChecked());
            return 2;
        },
        At(2024, 6, 1, 9, 0, 0, 0), At(2024, 6, 1, 12, 0, 0, 0), 20);
    EXPECT_EQ(printer->Copies(), 3); // kept after the dialog, as the paper is
}

// The properties callback gets the QPrinter; when it returns true, its page size and copy count
// are read back into the printer, the paper combo and the copies box.
TEST_F(PrintDialogTest, PrinterPropertiesBringTheirPaperBack)
{
    MakePrinter({Queue("p", kPaperA4, {kPaperA3, kPaperA4})});
    PrintDialogServices s;
    s.messages = &messages;
    s.propertyDialog = [](QPrinter& p, QWidget*) {
        p.setPageSize(QPageSize(QPageSize::A3));
        p.setCopyCount(2);
        return true;
    };
    // The dialog is built directly and not through Run, because btnPropertyClick is called without
    // any modal loop.
    TFormPD d(*printer, s);
    d.btnPropertyClick();
    EXPECT_EQ(printer->GetPaperSize(), kPaperA3);
    EXPECT_EQ(d.cbPaper->currentText(), "A3");
    EXPECT_EQ(d.edtBusuu->value(), 2);
    // The dialog is expected to be enabled once the property callback has returned.
    EXPECT_TRUE(d.isEnabled());
}

// ---- preview -------------------------------------------------------------------

TEST(PrintPreviewTest, PageButtonsAndPageFiles)
{
    // An empty FixedPrinters source is enough to lay out preview pages.
    TMyPrinter printer(std::make_unique<FixedPrinters>());
    // Builds 200 samples whose values cycle through 1 to 5.
    const DataViewModel view(*test::SeriesRecord(200, [](int i) { return 1.0 + i % 5; }), {});
    TMetaFileList pages;
    // Preview output writes each page to its own file, listed in pages.
    TPrintDocument doc(printer, PrintOutput::Preview, {}, &pages);
    ASSERT_TRUE(DataPrint(doc, view, 0, 0, 0, 0));
    // 200 records fill 3 pages.
    ASSERT_EQ(pages.Count(), 3);
    // The names are copied now so the files can be checked after the preview block has ended.
    const std::vector<std::string> files = pages.Files();
    {
        ScriptedMessageService messages;
        TfrmPreview preview(pages, &messages, nullptr);
        // Shows page 1; a false return means the page file could not be shown.
        ASSERT_TRUE(preview.DrawPreview(1, 0));
        // This is the image height the test expects for a portrait page.
        EXPECT_EQ(preview.Image->height(), 743); // portrait page
        EXPECT_EQ(preview.lblPage->text(), "Page 1/3");
        // Prev is disabled on the first page, and Next is disabled on the last.
        EXPECT_FALSE(preview.btnPrev->isEnabled());
        EXPECT_TRUE(preview.btnNext->isEnabled());
        preview.btnNext->click();
        EXPECT_EQ(preview.FDispPage(), 2);
        EXPECT_TRUE(preview.btnPrev->isEnabled());
        EXPECT_TRUE(preview.btnNext->isEnabled());
        preview.btnNext->click();
        EXPECT_EQ(preview.lblPage->text(), "Page 3/3");
        EXPECT_TRUE(preview.btnPrev->isEnabled());
        EXPECT_FALSE(preview.btnNext->isEnabled());
        // The page shows something other than white inside its frame.
        const QImage shown = preview.Image->pixmap().toImage();
        bool ink = false;
        // Scans the image without its 5-pixel border and stops at the first pixel that is not
        // white.
        for (int y = 5; y < shown.height() - 5 && !ink; ++y)
            for (int x = 5; x < shown.width() - 5 && !ink; ++x)
                ink = shown.pixelColor(x, y) != Qt::white;
        EXPECT_TRUE(ink);
        preview.btnClose->click();
        EXPECT_EQ(preview.result(), kPreviewClose);
        EXPECT_TRUE(messages.Boxes().empty());
    }
    // After the preview is destroyed at the end of the block, no page file is left, even though
    // pages is still alive.
    for (const std::string& f : files)
        EXPECT_FALSE(QFile::exists(QString::fromStdString(f))) << f;
}

// The name is in the list but no file was written, so drawing fails with a box and the preview's
// result is set to kPreviewClose.
TEST(PrintPreviewTest, UnreadablePageIsReported)
{
    TMetaFileList pages;
    pages.Append(pages.NextName()); // a name without a file
    ScriptedMessageService messages;
    TfrmPreview preview(pages, &messages, nullptr);
    EXPECT_FALSE(preview.DrawPreview(1, 0));
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "プレビュー表示に失敗しました。");
    EXPECT_EQ(messages.Boxes()[0].caption, "印刷プレビュー");
    EXPECT_EQ(preview.result(), kPreviewClose);
}

} // namespace
