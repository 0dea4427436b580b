// Printing through a real print server: with_private_cupsd.sh starts a
// private cupsd with a cups-pdf queue around this program; the pages that
// queue writes are read back with poppler's tools.
#include "export/MyPrinters.h"
#include "histories/DownloadHistoryStore.h"
#include "histories/MeasurementFile.h"
#include "shell/Cp932.h"
#include "shell/Paths.h"
#include "support/CliRunner.h"
#include "support/MeasurementFixtures.h"
#include "support/PdfText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstring>

using namespace ondrel;
using ondrel::test::CliRun;
using ondrel::test::PdfPageText;
using ondrel::test::Pt;

namespace {

class PrintThroughCups : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("ONDREL_TEST_QUEUE"))
            GTEST_SKIP() << "runs inside tests/cups/with_private_cupsd.sh, which starts the print server";
        queue_ = qEnvironmentVariable("ONDREL_TEST_QUEUE");
        outDir_ = qEnvironmentVariable("ONDREL_TEST_PDF_DIR");
        ASSERT_TRUE(dir_.isValid());
    }

    QString Thm(int rows)
    {
        const QString path = dir_.filePath(QString("s%1.thm").arg(rows));
        auto r = test::SeriesRecord(rows, [](int i) { return 2.0 + (i % 9) * 0.5; });
        EXPECT_TRUE(WriteMeasurementFile(path.toStdString(), *r).ok);
        return path;
    }

    QString Home() const { return dir_.filePath("home"); }

    // Runs ondrel-cli with the queue and waits for the PDF the queue writes.
    QString PrintAndCollect(QStringList args)
    {
        args << "--printer" << queue_;
        const CliRun run = ondrel::test::RunCli(args, Home());
        EXPECT_EQ(run.exitCode, 0) << run.StdErr();
        const auto job = QRegularExpression(R"(as job (\d+))").match(run.err);
        EXPECT_TRUE(job.hasMatch()) << run.StdErr();
        if (!job.hasMatch())
            return {};
        const QString suffix = "-job_" + job.captured(1) + ".pdf";
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 90000) {
            for (const QString& name : QDir(outDir_).entryList({"*" + suffix}, QDir::Files)) {
                const QString path = QDir(outDir_).filePath(name);
                if (ondrel::test::ReadPdfInfo(path)) // complete once poppler can read it
                    return path;
            }
            QThread::msleep(200);
        }
        ADD_FAILURE() << "no PDF for job " << job.captured(1).toStdString() << " in " << outDir_.toStdString();
        return {};
    }

    // Sheet size regardless of the way the server turned the page.
    static void ExpectSheet(const ondrel::test::PdfInfo& info, double shortMM, double longMM)
    {
        EXPECT_NEAR(std::min(info.widthPt, info.heightPt), Pt(shortMM), 3); // PPD sizes are whole points
        EXPECT_NEAR(std::max(info.widthPt, info.heightPt), Pt(longMM), 3);
    }

    QTemporaryDir dir_;
    QString queue_;
    QString outDir_;
};

TEST_F(PrintThroughCups, QueueDetailsFromTheServer)
{
    TMyPrinter printer(MakeCupsPrinterSource());
    const auto& list = printer.Printers();
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const TPrinterEntry& e) { return e.name == queue_.toStdString(); });
    ASSERT_NE(it, list.end()) << CupsLastError();
    EXPECT_EQ(it->location, "test bench");
    EXPECT_EQ(it->comment, "Ondrel test PDF queue");
    EXPECT_NE(it->driver.find("CUPS-PDF"), std::string::npos) << it->driver;
    EXPECT_EQ(PrinterStatusText(it->status), "準備完了");
    for (int code : {kPaperA3, kPaperA4, kPaperB4, kPaperB5})
        EXPECT_NE(std::find(it->papers.begin(), it->papers.end(), code), it->papers.end()) << code;
    EXPECT_EQ(it->defaultPaper, kPaperA4);
    ASSERT_TRUE(printer.SetToDefaultPrinter());
    EXPECT_EQ(printer.Current()->name, queue_.toStdString());
}

TEST_F(PrintThroughCups, TableOf61RowsTakesTwoA4Pages)
{
    const QString pdf = PrintAndCollect({"print", Thm(61), "--layout", "table"});
    ASSERT_FALSE(pdf.isEmpty());
    const auto info = ondrel::test::ReadPdfInfo(pdf);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pages, 2);
    EXPECT_NEAR(info->widthPt, Pt(210), 2);
    EXPECT_NEAR(info->heightPt, Pt(297), 2);
    const std::string first = PdfPageText(pdf, 1);
    EXPECT_NE(first.find("温度計測データ［概要と詳細データ］"), std::string::npos) << first;
    EXPECT_NE(first.find("Page.1/2"), std::string::npos);
    EXPECT_NE(first.find("測定名称"), std::string::npos);
    const std::string second = PdfPageText(pdf, 2);
    EXPECT_NE(second.find("Page.2/2"), std::string::npos);
    EXPECT_TRUE(QString::fromStdString(second).contains(QRegularExpression(R"((^|\n)\s*61\s)"))) << second;
}

TEST_F(PrintThroughCups, RecordsFiveToSevenOnA3)
{
    const QString pdf = PrintAndCollect({"print", Thm(30), "--layout", "table", "--records", "5-7", "--paper", "A3"});
    ASSERT_FALSE(pdf.isEmpty());
    const auto info = ondrel::test::ReadPdfInfo(pdf);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pages, 1);
    ExpectSheet(*info, 297, 420);
    const QString text = QString::fromStdString(PdfPageText(pdf));
    EXPECT_TRUE(text.contains("Page.1/1"));
    EXPECT_TRUE(text.contains("測定名称"));
    for (int row : {5, 6, 7})
        EXPECT_TRUE(text.contains(QRegularExpression(QString(R"((^|\n)\s*%1\s+\d\d:\d\d)").arg(row)))) << row;
    for (int row : {4, 8})
        EXPECT_FALSE(text.contains(QRegularExpression(QString(R"((^|\n)\s*%1\s+\d\d:\d\d)").arg(row)))) << row;
}

TEST_F(PrintThroughCups, CopiesTravelWithTheJobOnB5)
{
    const QString pdf =
        PrintAndCollect({"print", Thm(10), "--layout", "summary-graph", "--paper", "B5", "--copies", "2"});
    ASSERT_FALSE(pdf.isEmpty());
    const auto info = ondrel::test::ReadPdfInfo(pdf);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pages, 2); // one page, twice
    ExpectSheet(*info, 182, 257);
    EXPECT_NE(PdfPageText(pdf, 2).find("温度計測データ［概要とグラフ］"), std::string::npos);
}

TEST_F(PrintThroughCups, DownloadHistoryOf21EntriesOnTwoPages)
{
    const auto paths = OndrelPaths::Create(Home().toStdString(), "");
    ASSERT_TRUE(paths);
    {
        TDMDownloadHistory store(*paths, nullptr);
        auto dt = std::make_unique<TOndrelAll>();
        std::memset(dt.get(), 0, sizeof(TOndrelAll));
        StoreString(dt->ROMStr, "3E0000001A2B3C21");
        StoreString(dt->KataBan, "DS1921H-F5");
        dt->RealMissionCnt = 1;
        for (int i = 0; i < 21; ++i) {
            StoreString(dt->MeasID, "run " + std::to_string(i));
            store.SetClockForTest([i] { return *TryEncodeDateTime(2024, 2, 1, 8, i, 0, 0); });
            ASSERT_TRUE(store.PutDownloadInfo(*dt, 1).ok);
        }
    }
    const QString pdf = PrintAndCollect({"print-history", "downloads", "--paper", "A4"});
    ASSERT_FALSE(pdf.isEmpty());
    const auto info = ondrel::test::ReadPdfInfo(pdf);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pages, 2);
    ExpectSheet(*info, 210, 297);
    // The server turns the landscape pages onto the portrait sheet; the text
    // of turned pages does not always survive the queue's PostScript detour
    // (the drawn glyphs do), so only the headings are read here. Labels and
    // rows of the same layout are read from the PDF output in test_export.
    for (int page : {1, 2})
        EXPECT_NE(PdfPageText(pdf, page).find("回収履歴一覧表"), std::string::npos) << page;
}

} // namespace
