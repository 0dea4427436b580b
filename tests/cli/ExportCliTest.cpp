// ondrel-cli export-csv, export-xlsx, combine and history --csv/--xlsx: the
// files of the main window's exports, from measurement files.
#include "histories/MeasurementFile.h"
#include "shell/Paths.h"
#include "support/CliRunner.h"
#include "support/MeasurementFixtures.h"
#include "support/XlsxReader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ondrel;
using ondrel::test::At;
using ondrel::test::RunCli;

namespace {

std::string ReadBytes(const std::string& path)
{
    // Binary mode keeps CRLF line ends exactly as written.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExportCliTest : public ::testing::Test {
protected:
    // Each test starts with OndrelPaths created for its own home folder, and the same folder is
    // passed to every RunCli.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(OndrelPaths::Create(Home().toStdString(), ""));
    }
    QString Home() const { return dir_.filePath("home"); }
    QString Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    // Writes record to a measurement file under dir_, checks that the write succeeded and returns
    // the path.
    QString Thm(const char* name, const TOndrelAll& record) const
    {
        const QString path = Path(name);
        EXPECT_TRUE(WriteMeasurementFile(path.toStdString(), record, nullptr).ok);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(ExportCliTest, ExportCsvWritesTheDetailTableAsTheWindowDoes)
{
    const QString thm = Thm("a.thm", *test::SampleRecord(2));
    // The whole file, header row and CRLF line ends included, must equal the expected bytes.
    const auto run = RunCli({"export-csv", thm, "-o", Path("a.csv"), "--unit", "1", "--date-order", "2"}, Home());
    ASSERT_EQ(run.exitCode, 0) << run.StdErr();
    // Same record as the Fahrenheit fixture except the low limit.
    EXPECT_EQ(ReadBytes(Path("a.csv").toStdString()),
              std::string("\x8co\x89\xdf\x8e\x9e\x8a\xd4,\x8bL\x98^\x93\xfa\x8e\x9e,\x89\xb7\x93x(\xdf"
                          "F),"
                          "\x8f\xe3\x8c\xc0\x89\xb7\x93x\r\n"
                          "\"00:00\",\"01/05/2024 10:00\",68.0,86.9\r\n"
                          "\"00:10\",\"01/05/2024 10:10\",68.9,86.9\r\n"));

    // Failure cases: unit 7 and a missing -o give 64, an absent input gives 2, and a missing
    // output folder gives 73.
    const auto bad = RunCli({"export-csv", thm, "-o", Path("x.csv"), "--unit", "7"}, Home());
    EXPECT_EQ(bad.exitCode, 64);
    EXPECT_EQ(RunCli({"export-csv", thm}, Home()).exitCode, 64);
    EXPECT_EQ(RunCli({"export-csv", Path("none.thm"), "-o", Path("x.csv")}, Home()).exitCode, 2);
    EXPECT_EQ(RunCli({"export-csv", thm, "-o", Path("no/dir/x.csv")}, Home()).exitCode, 73);
}

TEST_F(ExportCliTest, ExportXlsxAndCombineWriteWorkbooks)
{
    const QString a = Thm("a.thm", *test::SampleRecord(4));
    const auto one = RunCli({"export-xlsx", a, "-o", Path("a.xlsx")}, Home());
    ASSERT_EQ(one.exitCode, 0) << one.StdErr();
    const auto x = ondrel::test::ReadXlsx(Path("a.xlsx").toStdString());
    ASSERT_TRUE(x.ok) << x.error.toStdString();
    // A single export has three sheets in a fixed order.
    EXPECT_EQ(x.SheetNames(), (QStringList{"概要", "詳細", "グラフ"}));

    const QString b = Thm("b.thm", *test::SampleRecord(3));
    const auto both = RunCli({"combine", a, b, "--axis", "time", "-o", Path("ab.xlsx")}, Home());
    ASSERT_EQ(both.exitCode, 0) << both.StdErr();
    const auto c = ondrel::test::ReadXlsx(Path("ab.xlsx").toStdString());
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.SheetNames(), (QStringList{"詳細", "グラフ", "概要1", "概要2"}));
    // Both inputs come from SampleRecord and share its measurement name. Cell D1 of the first
    // sheet shows that name with "(2)" appended.
    EXPECT_EQ(c.Cell(0, "D1")["v"].toString(), "倉庫A 冷蔵室(2)");

    // A single input, or the unknown axis "days", is a usage error.
    EXPECT_EQ(RunCli({"combine", a, "--axis", "time", "-o", Path("x.xlsx")}, Home()).exitCode, 64);
    EXPECT_EQ(RunCli({"combine", a, b, "--axis", "days", "-o", Path("x.xlsx")}, Home()).exitCode, 64);
}

TEST_F(ExportCliTest, CombineRefusesWithTheMessagesAndExit65)
{
    // 130 samples at interval 255 against interval 1. On the elapsed axis this combine is refused
    // with exit 65 and its message, and no workbook is left behind.
    auto wide = test::SeriesRecord(130, [](int) { return 1.0; }, {.interval = 255});
    auto fine = test::SeriesRecord(100, [](int) { return 2.0; }, {.interval = 1});
    const QString a = Thm("wide.thm", *wide);
    const QString b = Thm("fine.thm", *fine);
    const auto tooLong = RunCli({"combine", a, b, "--axis", "elapsed", "-o", Path("x.xlsx")}, Home());
    EXPECT_EQ(tooLong.exitCode, 65);
    EXPECT_NE(tooLong.StdErr().find("結合させるデータの時間的な開きが大き過ぎです。"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Path("x.xlsx").toStdString()));

    auto between = test::SeriesRecord(5, [](int) { return 3.0; }, {.interval = 10});
    // Both view bounds lie strictly between the first two samples, so this file has no sample
    // inside its view.
    between->ViewStartTime = between->td[0].Time + kOneMinute; // between two records
    between->ViewEndTime = between->td[1].Time - kOneMinute;
    const QString gap = Thm("gap.thm", *between);
    const auto none = RunCli({"combine", a, gap, "--axis", "time", "-o", Path("x.xlsx")}, Home());
    EXPECT_EQ(none.exitCode, 65) << none.StdErr();
    EXPECT_NE(none.StdErr().find("結合データの中にレコードがないものがあります。"), std::string::npos);
}

TEST_F(ExportCliTest, HistoryWritesCsvOrWorkbook)
{
    // A fresh home has no download history, so the CSV must equal the empty-history fixture.
    const auto csv = RunCli({"history", "downloads", "--csv", Path("d.csv")}, Home());
    ASSERT_EQ(csv.exitCode, 0) << csv.StdErr();
    EXPECT_EQ(ReadBytes(Path("d.csv").toStdString()),
              ReadBytes(ONDREL_FIXTURES_DIR "/export/download_history_empty.csv"));
    const auto xlsx = RunCli({"history", "settings", "--xlsx", Path("s.xlsx")}, Home());
    ASSERT_EQ(xlsx.exitCode, 0) << xlsx.StdErr();
    const auto x = ondrel::test::ReadXlsx(Path("s.xlsx").toStdString());
    ASSERT_TRUE(x.ok);
    EXPECT_EQ(x.SheetNames(), (QStringList{"設定入力履歴一覧表"}));
    EXPECT_EQ(x.Cell(0, "A1")["v"].toString(), "設定日");
    // Giving both --csv and --xlsx is a usage error.
    EXPECT_EQ(RunCli({"history", "settings", "--csv", Path("a"), "--xlsx", Path("b")}, Home()).exitCode, 64);
}

} // namespace
