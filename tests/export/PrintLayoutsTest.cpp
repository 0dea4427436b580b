// Printed layouts: what lands on which page, the print range rules, the
// printer object's bookkeeping and status texts, and preview page files.
#include "export/MyPrinters.h"
#include "export/PrintDocument.h"
#include "export/PrintLayouts.h"
#include "support/FixedPrinters.h"
#include "support/MeasurementFixtures.h"
#include "support/PdfText.h"
#include "view/DataViewModel.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QPicture>
#include <QTemporaryDir>

#include <filesystem>

using namespace ondrel;
using ondrel::test::At;
using ondrel::test::FixedPrinters;
using ondrel::test::Queue;

namespace {

// ---- page plans ---------------------------------------------------------------

struct DetailCase {
    int rows;
    PaperClass paper;
    int pages;
    std::vector<int> blockRows; // rows of each block in order
};

// Names the case in test listings and failure messages.
[[maybe_unused]] void PrintTo(const DetailCase& c, std::ostream* os)
{
    *os << c.rows << " rows on " << (c.paper == PaperClass::A3 ? "A3" : "A4");
}

class DetailPlanTest : public ::testing::TestWithParam<DetailCase> {};

TEST_P(DetailPlanTest, BlocksAndPages)
{
    const DetailCase& c = GetParam();
    const DetailPlan plan = PlanDetailPages(c.rows, c.paper);
    EXPECT_EQ(plan.pages, c.pages);
    std::vector<int> rows;
    int next = 0;
    for (const DetailBlock& b : plan.blocks) {
        rows.push_back(b.rows);
        EXPECT_EQ(b.firstRow, next);
        next += b.rows;
    }
    EXPECT_EQ(rows, c.blockRows);
}

INSTANTIATE_TEST_SUITE_P(Edges, DetailPlanTest,
                         ::testing::Values(DetailCase{60, PaperClass::A4, 1, {30, 30}},
                                           DetailCase{61, PaperClass::A4, 2, {30, 30, 1}},
                                           DetailCase{160, PaperClass::A4, 2, {30, 30, 50, 50}},
                                           DetailCase{161, PaperClass::A3, 2, {30, 30, 50, 50, 1}},
                                           DetailCase{160, PaperClass::A3, 1, {30, 30, 50, 50}},
                                           DetailCase{3, PaperClass::A4, 1, {3}},
                                           // nothing in range: one page whose table shows its heading once
                                           DetailCase{0, PaperClass::A4, 1, {0}}));

TEST(DetailPlan, BlockPlacesOnThePage)
{
    const DetailPlan a4 = PlanDetailPages(111, PaperClass::A4);
    ASSERT_EQ(a4.blocks.size(), 4u);
    // first page: below the summary box; later pages from the top
    EXPECT_EQ(a4.blocks[0].topY, 1200);
    EXPECT_EQ(a4.blocks[1].topY, 1200);
    EXPECT_EQ(a4.blocks[1].x, 1100);
    EXPECT_EQ(a4.blocks[2].page, 2);
    EXPECT_EQ(a4.blocks[2].topY, 200);
    EXPECT_EQ(a4.blocks[2].x, 150);
    EXPECT_EQ(a4.blocks[3].rows, 1);

    const DetailPlan a3 = PlanDetailPages(160, PaperClass::A3);
    EXPECT_EQ(a3.blocks[2].topY, 200); // beside the summary box
    EXPECT_EQ(a3.blocks[3].x, 3150);
}

TEST(DetailPlan, ColumnWidthsFollowTheScreenTable)
{
    EXPECT_EQ(DetailColumnWidths(850), (std::array<int, 4>{92, 207, 322, 230}));
    EXPECT_EQ(DetailColumnWidths(900), (std::array<int, 4>{97, 219, 341, 243}));
}

TEST(PaperCorrection, B4AndB5ShrinkTheLayoutUnit)
{
    TPrintTarget t;
    SetPrtDots(t, 4961, 210, 7016, 297, kPaperA4);
    EXPECT_DOUBLE_EQ(t.PrtDotX, 4961.0 / 210 / 10);
    EXPECT_DOUBLE_EQ(t.PrtDotY, 7016.0 / 297 / 10);
    SetPrtDots(t, 4961, 210, 7016, 297, kPaperB5);
    EXPECT_DOUBLE_EQ(t.PrtDotX, 4961.0 / 210 * 182 / 210 / 10);
    EXPECT_DOUBLE_EQ(t.PrtDotY, 7016.0 / 297 * 257 / 297 / 10);
    EXPECT_EQ(PaperCorrection(kPaperB4), std::make_pair(250.0 / 297.0, 354.0 / 420.0));
}

TEST(PaperClass, A3AndB4AgainstTheRest)
{
    EXPECT_EQ(PaperClassOf(kPaperA3), PaperClass::A3);
    EXPECT_EQ(PaperClassOf(kPaperB4), PaperClass::A3);
    EXPECT_EQ(PaperClassOf(kPaperA4), PaperClass::A4);
    EXPECT_EQ(PaperClassOf(kPaperB5), PaperClass::A4);
    EXPECT_EQ(PaperClassOf(1), PaperClass::A4);
}

// ---- print range ----------------------------------------------------------------

class DetailRangeTest : public ::testing::Test {
protected:
    // 20 samples every 5 minutes from 10:00, each 42 s past the minute.
    DetailRangeTest()
        : view_(*test::SeriesRecord(20, [](int i) { return 5.0 + i; },
                                    {.interval = 5, .start = At(2024, 6, 1, 10, 0, 0, 0), .secondsPast = 42}),
                {})
    {}
    DataViewModel view_;
};

TEST_F(DetailRangeTest, RecordNumbersPrintTheirOwnRowNumbers)
{
    const RowRange r = DetailRowRange(view_, 0, 0, 5, 7);
    ASSERT_EQ(r.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QString::fromStdString(view_.Rows()[r.first + i].cells[0]).trimmed().toInt(), 5 + i);
}

TEST_F(DetailRangeTest, PeriodIncludesTheWholeEndMinute)
{
    // what the dialog returns for 10:00 .. 10:05: the end minute plus 59 s
    const RowRange r = DetailRowRange(view_, At(2024, 6, 1, 10, 0, 0, 0), At(2024, 6, 1, 10, 5, 59, 0), 0, 0);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.last, 1); // 10:00:42 and 10:05:42
}

TEST_F(DetailRangeTest, AllAndEmptyPeriod)
{
    EXPECT_EQ(DetailRowRange(view_, 0, 0, 0, 0).Count(), 20);
    const RowRange none = DetailRowRange(view_, At(2024, 6, 2, 0, 0, 0, 0), At(2024, 6, 2, 1, 0, 59, 0), 0, 0);
    EXPECT_EQ(none.Count(), 0);
}

// ---- history lists ----------------------------------------------------------------

std::vector<HistoryRow> HistoryRowsEveryHour(int n)
{
    std::vector<HistoryRow> rows;
    for (int i = n - 1; i >= 0; --i) { // newest first, as the list shows them
        const TDateTime t = At(2024, 3, 1, 0, 0, 0, 0) + i / 24.0;
        rows.push_back({FormatDateTime("yyyy/mm/dd", t) + "\n  " + FormatDateTime("hh:nn:ss", t), "x"});
    }
    return rows;
}

TEST(HistoryPlan, EntriesPerPageByPaper)
{
    const auto rows = HistoryRowsEveryHour(21);
    const HistoryPlan a4 = PlanHistoryPages(rows, "yyyy/MM/dd", 0, 0, PaperClass::A4);
    EXPECT_EQ(a4.rows.size(), 21u);
    EXPECT_EQ(a4.pages, 2);
    EXPECT_EQ(PlanHistoryPages(rows, "yyyy/MM/dd", 0, 0, PaperClass::A3).pages, 1);
    EXPECT_EQ(PlanHistoryPages(HistoryRowsEveryHour(20), "yyyy/MM/dd", 0, 0, PaperClass::A4).pages, 1);
    EXPECT_EQ(PlanHistoryPages({}, "yyyy/MM/dd", 0, 0, PaperClass::A4).pages, 0);
}

TEST(HistoryPlan, PeriodKeepsTheEntriesInside)
{
    const auto rows = HistoryRowsEveryHour(10); // 00:00 .. 09:00
    const HistoryPlan plan =
        PlanHistoryPages(rows, "yyyy/MM/dd", At(2024, 3, 1, 2, 0, 0, 0), At(2024, 3, 1, 4, 0, 59, 0), PaperClass::A4);
    EXPECT_EQ(plan.rows, (std::vector<int>{5, 6, 7})); // 04:00, 03:00, 02:00
}

TEST(HistoryPlan, RowTimeInEachDateOrder)
{
    const TDateTime t = At(2024, 1, 31, 23, 59, 51, 0);
    EXPECT_EQ(HistoryRowTime({"2024/01/31\n  23:59:51"}, "yyyy/MM/dd"), t);
    EXPECT_EQ(HistoryRowTime({"01/31/2024\n  23:59:51"}, "MM/dd/yyyy"), t);
    EXPECT_EQ(HistoryRowTime({"31/01/2024\n  23:59:51"}, "dd/MM/yyyy"), t);
    EXPECT_EQ(HistoryRowTime({"garbage"}, "yyyy/MM/dd"), 0);
}

// ---- printer object ------------------------------------------------------------------

TEST(MyPrinter, DefaultPrinterMatchesIgnoringCaseAndTakesItsPaper)
{
    auto source = std::make_unique<FixedPrinters>();
    source->list = {Queue("Office"), Queue("Lab_A3", kPaperA3)};
    source->defaultName = "lab_a3";
    TMyPrinter printer(std::move(source));
    ASSERT_TRUE(printer.SetToDefaultPrinter());
    EXPECT_EQ(printer.PrinterIndex(), 1);
    EXPECT_EQ(printer.GetPaperSize(), kPaperA3);
}

TEST(MyPrinter, NoPrintersNoCurrent)
{
    TMyPrinter printer(std::make_unique<FixedPrinters>());
    EXPECT_TRUE(printer.Printers().empty());
    EXPECT_FALSE(printer.SetToDefaultPrinter());
    EXPECT_EQ(printer.Current(), nullptr);
}

TEST(MyPrinter, PaperRefusedWhilePrintingCopiesAtLeastOne)
{
    TMyPrinter printer(std::make_unique<FixedPrinters>());
    ASSERT_TRUE(printer.BeginDoc2(kPaperB5, kLandscape));
    EXPECT_FALSE(printer.WritePaperSize(kPaperA3));
    EXPECT_EQ(printer.GetPaperSize(), kPaperB5);
    EXPECT_DOUBLE_EQ(printer.PageWidthInMM(), 257);
    EXPECT_DOUBLE_EQ(printer.PageHeightInMM(), 182);
    printer.AbortDoc();
    EXPECT_TRUE(printer.WritePaperSize(kPaperA3));
    printer.SetCopies(0);
    EXPECT_EQ(printer.Copies(), 1);
}

TEST(MyPrinter, StatusWordsFromCupsStateAndReasons)
{
    struct Case {
        int state;
        std::vector<std::string> reasons;
        const char* text;
    };
    const Case cases[] = {
        {3, {}, "準備完了"},
        {3, {"none"}, "準備完了"},
        {5, {"paused"}, "一時停止中"},
        {3, {"media-empty-error"}, "用紙なし"},
        {3, {"offline-report"}, "オフライン中"},
        {3, {"toner-low-warning"}, "トナー減少"},
        {3, {"media-jam-error", "toner-low-warning"}, "紙ずまり中"}, // lowest bit first
        {4, {}, "印刷中"},
        {3, {"cover-open-error"}, "ドアーオープン"},
        {3, {"some-vendor-thing-error"}, "エラー発生中"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrinterStatusText(PrinterStatusWord(c.state, c.reasons)), c.text) << c.state;
    EXPECT_EQ(PrinterStatusText(0x80000), "不明");
    EXPECT_EQ(PrinterStatusText(0x1000000), "POWER_SAVE");
}

TEST(MyPrinter, MediaNamesToPaperCodes)
{
    EXPECT_EQ(PaperCodeOfMedia("iso_a4_210x297mm"), kPaperA4);
    EXPECT_EQ(PaperCodeOfMedia("iso_a3_297x420mm"), kPaperA3);
    EXPECT_EQ(PaperCodeOfMedia("jis_b4_257x364mm"), kPaperB4);
    EXPECT_EQ(PaperCodeOfMedia("jis_b4_257x363mm"), kPaperB4); // as CUPS names the PPD size
    EXPECT_EQ(PaperCodeOfMedia("JISB5"), kPaperB5);
    EXPECT_EQ(PaperCodeOfMedia("B5"), kPaperB5);
    EXPECT_EQ(PaperCodeOfMedia("A4"), kPaperA4);
    EXPECT_EQ(PaperCodeOfMedia("iso_b5_176x250mm"), std::nullopt);
    EXPECT_EQ(PaperCodeOfMedia("na_letter_8.5x11in"), std::nullopt);
}

// ---- documents -------------------------------------------------------------------------

DataViewModel SeriesView(int n)
{
    return DataViewModel(*test::SeriesRecord(n, [](int i) { return 3.0 + (i % 7); }), {});
}

TEST(PrintDocument, PreviewPagesArePrivateFilesRemovedWithTheirList)
{
    TMyPrinter printer(std::make_unique<FixedPrinters>());
    const DataViewModel view = SeriesView(200); // A4: 60 + 100 + 40 rows
    std::string folder;
    std::vector<std::string> files;
    {
        TMetaFileList meta;
        TPrintDocument doc(printer, PrintOutput::Preview, {}, &meta);
        ASSERT_TRUE(DataPrint(doc, view, 0, 0, 0, 0));
        ASSERT_EQ(meta.Count(), 3);
        folder = meta.Folder();
        files = meta.Files();
        EXPECT_EQ(std::filesystem::path(files[2]).filename(), "MetaFie.2");
        const auto perms = std::filesystem::status(folder).permissions();
        EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none);
        QPicture page;
        ASSERT_TRUE(page.load(QString::fromStdString(files[0])));
        // A4 portrait at the document's resolution
        EXPECT_NEAR(page.boundingRect().width(), 210 / 25.4 * TPrintDocument::kResolution, 1);
        EXPECT_NEAR(page.boundingRect().height(), 297 / 25.4 * TPrintDocument::kResolution, 1);

        // a second preview replaces the pages of the first
        TPrintDocument again(printer, PrintOutput::Preview, {}, &meta);
        ASSERT_TRUE(GrafPrint(again, {&view, view.CurrentScale()}));
        EXPECT_EQ(meta.Count(), 1);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(files[2])));
    }
    for (const std::string& f : files)
        EXPECT_FALSE(QFile::exists(QString::fromStdString(f)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder)));
}

TEST(PrintDocument, QueueGetsOnePdfWithCopiesAndPaper)
{
    auto source = std::make_unique<FixedPrinters>();
    FixedPrinters* fixed = source.get();
    source->list = {Queue("Office")};
    TMyPrinter printer(std::move(source));
    printer.SetPrinterIndex(0);
    printer.WritePaperSize(kPaperB4);
    printer.SetCopies(3);
    const DataViewModel view = SeriesView(5);
    TPrintDocument doc(printer, PrintOutput::Printer);
    ASSERT_TRUE(GaiyoAndGrafPrint(doc, {&view, view.CurrentScale()})) << doc.Error();
    EXPECT_EQ(fixed->submitted, 1);
    EXPECT_EQ(fixed->lastCopies, 3);
    EXPECT_EQ(fixed->lastPaper, kPaperB4);
    EXPECT_FALSE(printer.Printing());
}

TEST(PrintDocument, UnwritablePdfIsReported)
{
    TMyPrinter printer(std::make_unique<FixedPrinters>());
    const DataViewModel view = SeriesView(5);
    TPrintDocument doc(printer, PrintOutput::Pdf, "/nonexistent-folder/x.pdf");
    EXPECT_FALSE(DataPrint(doc, view, 0, 0, 0, 0));
    EXPECT_NE(doc.Error().find("/nonexistent-folder/x.pdf"), std::string::npos);
}

TEST(PrintDocument, HistoryPdfPagesAndLabels)
{
    if (!ondrel::test::HavePoppler())
        GTEST_SKIP() << "pdfinfo/pdftotext (poppler-utils) not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("h.pdf");
    TMyPrinter printer(std::make_unique<FixedPrinters>());
    const auto rows = HistoryRowsEveryHour(21);
    TPrintDocument doc(printer, PrintOutput::Pdf, pdf.toStdString());
    ASSERT_TRUE(HistoryPrint(doc, HistoryListSource(HistoryKind::Downloads, rows, "yyyy/MM/dd"), 0, 0));
    const auto info = ondrel::test::ReadPdfInfo(pdf);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pages, 2);
    EXPECT_NEAR(info->widthPt, ondrel::test::Pt(297), 1); // landscape A4
    EXPECT_NEAR(info->heightPt, ondrel::test::Pt(210), 1);
    EXPECT_NE(ondrel::test::PdfPageText(pdf, 1).find("Page.1/2"), std::string::npos);
    const std::string second = ondrel::test::PdfPageText(pdf, 2);
    EXPECT_NE(second.find("Page.2/2"), std::string::npos);
    EXPECT_NE(second.find("回収履歴一覧表"), std::string::npos);
    EXPECT_NE(second.find("2024/03/01"), std::string::npos); // the oldest entry, 00:00
    EXPECT_NE(second.find("00:00:00"), std::string::npos);
}

} // namespace
