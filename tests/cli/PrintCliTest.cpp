// ondrel-cli print / print-history into PDF files, their range options, and
// what happens without a print server.
#include "histories/MeasurementFile.h"
#include "support/CliRunner.h"
#include "support/MeasurementFixtures.h"
#include "support/PdfText.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace ondrel;
using ondrel::test::CliRun;
using ondrel::test::PdfPageText;
using ondrel::test::Pt;

namespace {

class PrintCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ondrel::test::HavePoppler())
            GTEST_SKIP() << "pdfinfo/pdftotext (poppler-utils) not installed";
        ASSERT_TRUE(dir_.isValid());
        // 20 samples every 5 minutes from 10:00:42.
        auto r = test::SeriesRecord(20, [](int i) { return 5.0 + i * 0.1; },
                                    {.interval = 5, .start = test::At(2024, 6, 1, 10, 0, 0, 0), .secondsPast = 42});
        thm_ = dir_.filePath("s.thm");
        ASSERT_TRUE(WriteMeasurementFile(thm_.toStdString(), *r).ok);
    }

    CliRun Print(QStringList extra)
    {
        return ondrel::test::RunCli(QStringList{"print", thm_} + extra, dir_.filePath("home"));
    }

    static QStringList RowNumbers(const std::string& text)
    {
        QStringList numbers;
        static const QRegularExpression row(R"((?:^|\n)\s*(\d+)\s+\d\d:\d\d\s+\d{4}/)");
        for (auto it = row.globalMatch(QString::fromStdString(text)); it.hasNext();)
            numbers << it.next().captured(1);
        return numbers;
    }

    QTemporaryDir dir_;
    QString thm_;
};

TEST_F(PrintCliTest, PeriodPrintsTheRowsUpToTheEndOfItsLastMinute)
{
    const QString pdf = dir_.filePath("p.pdf");
    const CliRun run = Print({"--layout", "table", "--period", "2024-06-01 10:00..2024-06-01 10:05", "-o", pdf});
    ASSERT_EQ(run.exitCode, 0) << run.StdErr();
    EXPECT_EQ(RowNumbers(PdfPageText(pdf)), (QStringList{"1", "2"})); // 10:00:42 and 10:05:42
}

TEST_F(PrintCliTest, EmptyPeriodPrintsSummaryAndTheTableHeadingOnce)
{
    const QString pdf = dir_.filePath("e.pdf");
    const CliRun run = Print({"--layout", "table", "--period", "2024-07-01 00:00..2024-07-01 01:00", "-o", pdf});
    ASSERT_EQ(run.exitCode, 0) << run.StdErr();
    const auto info = ondrel::test::ReadPdfInfo(pdf);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pages, 1);
    const QString text = QString::fromStdString(PdfPageText(pdf));
    EXPECT_TRUE(text.contains("測定名称"));
    EXPECT_EQ(text.count("経過時間"), 1);
    EXPECT_TRUE(text.contains("Page.1/1"));
    EXPECT_TRUE(RowNumbers(text.toStdString()).isEmpty());
}

TEST_F(PrintCliTest, LayoutsAndPapers)
{
    struct Case {
        QStringList args;
        double shortMM, longMM;
        bool landscape;
        const char* heading;
    };
    const Case cases[] = {
        {{"--layout", "graph"}, 210, 297, true, "冷蔵庫A"},
        {{"--layout", "graph", "--paper", "A3"}, 297, 420, true, "冷蔵庫A"},
        {{"--layout", "summary-graph", "--paper", "B4"}, 257, 364, true, "温度計測データ［概要とグラフ］"},
        {{"--layout", "summary-graph"}, 210, 297, false, "温度計測データ［概要とグラフ］"},
        {{"--layout", "table", "--paper", "B5"}, 182, 257, false, "温度計測データ［概要と詳細データ］"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString pdf = dir_.filePath(QString("l%1.pdf").arg(n++));
        const CliRun run = Print(c.args + QStringList{"-o", pdf});
        ASSERT_EQ(run.exitCode, 0) << run.StdErr();
        const auto info = ondrel::test::ReadPdfInfo(pdf);
        ASSERT_TRUE(info) << c.args.join(' ').toStdString();
        EXPECT_EQ(info->pages, 1);
        EXPECT_NEAR(c.landscape ? info->heightPt : info->widthPt, Pt(c.shortMM), 1) << c.args.join(' ').toStdString();
        EXPECT_NEAR(c.landscape ? info->widthPt : info->heightPt, Pt(c.longMM), 1);
        EXPECT_NE(PdfPageText(pdf).find(c.heading), std::string::npos) << c.args.join(' ').toStdString();
    }
}

TEST_F(PrintCliTest, BadChoicesAreUsageErrors)
{
    const QString pdf = dir_.filePath("x.pdf");
    const QStringList bad[] = {
        {"--layout", "poster", "-o", pdf},
        {"--layout", "table"},                              // nowhere to print
        {"--layout", "table", "-o", pdf, "--printer", "P"}, // two places
        {"--layout", "table", "--records", "0-3", "-o", pdf},
        {"--layout", "table", "--records", "7-5", "-o", pdf},
        {"--layout", "table", "--records", "1-21", "-o", pdf},
        {"--layout", "graph", "--records", "1-2", "-o", pdf},
        {"--layout", "table", "--paper", "Letter", "-o", pdf},
        {"--layout", "table", "--copies", "0", "-o", pdf},
        {"--layout", "table", "--period", "2024-06-01 10:05..2024-06-01 10:00", "-o", pdf},
    };
    for (const QStringList& args : bad) {
        const CliRun run = Print(args);
        EXPECT_EQ(run.exitCode, 64) << args.join(' ').toStdString() << "\n" << run.StdErr();
    }
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PrintCliTest, NoPrintServerMeansNoPrinter)
{
    // Nothing listens on this port: the client finds no printer at all.
    qputenv("CUPS_SERVER", "127.0.0.1:9");
    const CliRun run = Print({"--layout", "table", "--printer", "Any"});
    qunsetenv("CUPS_SERVER");
    EXPECT_EQ(run.exitCode, 69);
    EXPECT_NE(run.StdErr().find("プリンタがインストールされていません。"), std::string::npos) << run.StdErr();
    EXPECT_NE(run.StdErr().find("印刷サーバー(CUPS)に接続できません。"), std::string::npos) << run.StdErr();
}

TEST_F(PrintCliTest, UnwritableOutput)
{
    const CliRun run = Print({"--layout", "table", "-o", dir_.filePath("no/such/dir/x.pdf")});
    EXPECT_EQ(run.exitCode, 73);
    EXPECT_NE(run.StdErr().find("cannot write"), std::string::npos) << run.StdErr();
}

} // namespace
