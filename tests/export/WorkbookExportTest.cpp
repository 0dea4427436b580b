// Workbooks read back with openpyxl: sheets and their order, tab colours,
// cell values and types, number formats, widths, frozen panes, charts.
#include "export/CombinedExport.h"
#include "export/ExcelExport.h"
#include "export/HistoryWorkbook.h"
#include "export/Workbook.h"
#include "shell/AtomicFile.h"
#include "support/MeasurementFixtures.h"
#include "support/XlsxReader.h"
#include "view/DataViewModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ondrel {
namespace {

using test::At;
using test::ReadXlsx;
using test::XlsxRead;

// A width as the reader reports it: the character width plus the cell padding.
double Width(const XlsxRead& x, int sheet, const char* col)
{
    return x.Sheet(sheet)["widths"].toObject()[QString::fromLatin1(col)].toDouble() - 0.7109375;
}

QString Text(const XlsxRead& x, int sheet, const char* cell)
{
    return x.Cell(sheet, cell)["v"].toString();
}

double Number(const XlsxRead& x, int sheet, const char* cell)
{
    return x.Cell(sheet, cell)["v"].toDouble();
}

class WorkbookExportTest : public ::testing::Test {
protected:
    std::string PathOf(const char* name) const { return dir_.filePath(name).toStdString(); }
    XlsxRead Read(const std::string& path)
    {
        XlsxRead x = ReadXlsx(path);
        EXPECT_TRUE(x.ok) << x.error.toStdString();
        return x;
    }
    QTemporaryDir dir_;
};

TEST(WorkbookPalette, IndexesGiveTheDefaultPaletteColours)
{
    EXPECT_EQ(ExcelPaletteColor(1), 0x000000u);
    EXPECT_EQ(ExcelPaletteColor(3), 0xFF0000u);
    EXPECT_EQ(ExcelPaletteColor(5), 0x0000FFu);
    EXPECT_EQ(ExcelPaletteColor(15), 0xC0C0C0u);
    EXPECT_EQ(ExcelPaletteColor(16), 0x808080u);
    EXPECT_EQ(ExcelPaletteColor(56), 0x333333u);
    EXPECT_EQ(ExcelPaletteColor(0), 0u);
    EXPECT_EQ(ExcelPaletteColor(57), 0u);
}

TEST_F(WorkbookExportTest, OneDataSetHasSummaryDetailAndChart)
{
    auto record = test::SampleRecord(3); // high limit only, RuisekiCnt and FirstDate set
    const DataViewModel view(*record, {});
    const std::string path = PathOf("one.xlsx");
    const WrittenFile r = CreateExcelFile(view, path);
    ASSERT_TRUE(r.ok) << r.reason;
    const XlsxRead x = Read(path);
    ASSERT_EQ(x.SheetNames(), (QStringList{"概要", "詳細", "グラフ"}));
    EXPECT_EQ(x.book["active"].toString(), "概要");
    EXPECT_EQ(x.Sheet(0)["tab"].toString(), "00FF00");
    EXPECT_EQ(x.Sheet(1)["tab"].toString(), "FF0000");
    EXPECT_EQ(x.Sheet(2)["tab"].toString(), "0000FF");

    // Summary: texts as the window shows them, labels right-aligned text.
    EXPECT_EQ(Text(x, 0, "A2"), "測定名称:");
    EXPECT_EQ(Text(x, 0, "B2"), "倉庫A 冷蔵室");
    EXPECT_EQ(Text(x, 0, "B6"), "DS1921G-F5#");
    EXPECT_EQ(Text(x, 0, "B11"), "10 分");
    EXPECT_EQ(Text(x, 0, "B12"), "3 回");
    EXPECT_EQ(Text(x, 0, "A13"), "平均温度(℃):");
    EXPECT_EQ(Text(x, 0, "B13").toStdString(), view.GetAveTemp());
    EXPECT_EQ(x.Cell(0, "A2")["align"].toString(), "right");
    EXPECT_EQ(x.Cell(0, "B2")["f"].toString(), "@");
    EXPECT_TRUE(x.Cell(0, "A7").isEmpty() || x.Cell(0, "A7")["v"].isNull());
    EXPECT_DOUBLE_EQ(x.Sheet(0)["heights"].toObject()["20"].toDouble(), 17.0);
    EXPECT_DOUBLE_EQ(Width(x, 0, "A"), 25.0);
    EXPECT_EQ(x.Cell(0, "B22")["size"].toDouble(), 8.0);
    EXPECT_EQ(Text(x, 0, "B22").toStdString(),
              view.GetOptionInfo() + "  " + view.GetRuisekiCnt() + " " + view.GetDataReadAppVer());
    EXPECT_EQ(Text(x, 0, "B23").toStdString(), view.GetOptionInfo2());

    // Detail: real date-time numbers with the formats; temperatures as numbers.
    EXPECT_EQ(Text(x, 1, "A2"), "経過時間");
    EXPECT_EQ(Text(x, 1, "C2"), "温度(℃)");
    EXPECT_EQ(Text(x, 1, "D2"), "上限温度");
    EXPECT_TRUE(x.Cell(1, "E2").isEmpty());
    EXPECT_EQ(x.Cell(1, "A4")["t"].toString(), "d");
    EXPECT_EQ(x.Cell(1, "A4")["f"].toString(), "d hh:mm");
    EXPECT_NEAR(Number(x, 1, "A4"), 10.0 / 1440.0, 1e-9);
    EXPECT_EQ(x.Cell(1, "B3")["t"].toString(), "d");
    EXPECT_EQ(x.Cell(1, "B3")["f"].toString(), "yyyy/mm/dd hh:mm");
    EXPECT_NEAR(Number(x, 1, "B3"), At(2024, 5, 1, 10, 0, 0, 0), 1e-9); // seconds cut
    EXPECT_EQ(x.Cell(1, "C5")["t"].toString(), "n");
    EXPECT_EQ(x.Cell(1, "C5")["f"].toString(), "0.0");
    EXPECT_DOUBLE_EQ(Number(x, 1, "C5"), 21.0);
    EXPECT_DOUBLE_EQ(Number(x, 1, "D5"), 30.5);
    EXPECT_EQ(x.Cell(1, "C5")["align"].toString(), "center");
    EXPECT_DOUBLE_EQ(Width(x, 1, "A"), 12.0);
    EXPECT_DOUBLE_EQ(Width(x, 1, "B"), 20.0);
    EXPECT_DOUBLE_EQ(Width(x, 1, "D"), 15.0);
    EXPECT_FALSE(x.Sheet(1)["widths"].toObject().contains("E"));
    EXPECT_EQ(x.Sheet(1)["max_row"].toInt(), 5);

    // Chart: B3:E5 by columns, series colours by palette index, no legend.
    const QJsonObject chart = x.Chart(2);
    EXPECT_EQ(chart["type"].toString(), "lineChart");
    ASSERT_EQ(chart["series"].toArray().size(), 3);
    EXPECT_EQ(x.Series(2, 0)["cat"].toString(), "'詳細'!$B$3:$B$5");
    EXPECT_EQ(x.Series(2, 0)["val"].toString(), "'詳細'!$C$3:$C$5");
    EXPECT_EQ(x.Series(2, 2)["val"].toString(), "'詳細'!$E$3:$E$5");
    EXPECT_EQ(x.Series(2, 0)["color"].toString(), "000000");
    EXPECT_EQ(x.Series(2, 1)["color"].toString(), "FF0000");
    EXPECT_TRUE(x.Series(2, 2)["color"].isNull()); // no low limit: left uncoloured
    EXPECT_EQ(chart["x_title"].toString(), "日時");
    EXPECT_EQ(chart["y_title"].toString(), "温度(℃)");
    EXPECT_EQ(chart["x_line"].toString(), "808080");
    EXPECT_EQ(chart["y_grid"].toString(), "808080");
    EXPECT_EQ(chart["y_tick"].toString(), "out");
    EXPECT_FALSE(chart["legend"].toBool());
    // One category per record (never a date axis), the axis at the minimum.
    EXPECT_EQ(chart["x_auto"], QJsonValue(false));
    EXPECT_EQ(chart["x_crosses"].toString(), "min");
}

TEST_F(WorkbookExportTest, EmptyViewFahrenheitMonthFirstAndNoOptionRows)
{
    auto record = test::SeriesRecord({-5.0, 0.0, 5.0}); // RuisekiCnt -1, FirstDate 0, no limits
    record->ViewStartTime = record->td[0].Time + 2 * kOneMinute;
    record->ViewEndTime = record->td[1].Time - 2 * kOneMinute;
    const DataViewModel view(*record, {.unit = 1, .dateOrder = 1});
    const std::string path = PathOf("empty.xlsx");
    ASSERT_TRUE(CreateExcelFile(view, path).ok);
    const XlsxRead x = Read(path);
    EXPECT_EQ(Text(x, 1, "C2"), "温度(ﾟF)");
    EXPECT_EQ(x.Sheet(1)["max_row"].toInt(), 2);
    EXPECT_EQ(x.Cell(1, "B2")["f"].toString(), "mm/dd/yyyy hh:mm");
    EXPECT_EQ(x.Series(2, 0)["val"].toString(), "'詳細'!$C$3:$C$2");
    EXPECT_EQ(x.Series(2, 2)["val"].toString(), "'詳細'!$E$3:$E$2");
    EXPECT_TRUE(x.Series(2, 1)["color"].isNull());
    EXPECT_FALSE(x.Sheet(0)["cells"].toObject().contains("B22"));
    EXPECT_FALSE(x.Sheet(0)["cells"].toObject().contains("B23"));
    EXPECT_EQ(Text(x, 0, "B12"), "0 回");
}

TEST_F(WorkbookExportTest, AFailedExportKeepsTheEarlierFileAndLeavesNoTemporary)
{
    auto record = test::SampleRecord(3);
    const DataViewModel view(*record, {});
    const std::string path = PathOf("kept.xlsx");
    {
        std::ofstream(path) << "earlier";
    }
    ASSERT_TRUE(CreateExcelFile(view, path).ok); // replaced once complete
    EXPECT_TRUE(Read(path).ok);

    const std::string blocked = PathOf("blocked.xlsx");
    std::filesystem::create_directory(blocked);
    {
        std::ofstream(blocked + "/inside") << "earlier";
    }
    const WrittenFile r = CreateExcelFile(view, blocked);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.reason.empty());
    EXPECT_TRUE(std::filesystem::exists(blocked + "/inside"));
    EXPECT_FALSE(CreateExcelFile(view, PathOf("gone/x.xlsx")).ok);
    for (const auto& e : std::filesystem::directory_iterator(dir_.path().toStdString()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(WorkbookExportTest, AWorkbookInProgressKeepsItsTemporaryAndAKilledOnesIsCleared)
{
    const std::string folder = dir_.path().toStdString();
    const std::string leftover = PathOf(".report.xlsx.tmp0123abcd"); // a killed writer's
    {
        std::ofstream(leftover) << "PK half";
    }
    auto record = test::SampleRecord(3);
    const DataViewModel view(*record, {});
    {
        Workbook book(PathOf("other.xlsx"));
        ASSERT_TRUE(book.Ok()) << book.Error();
        EXPECT_EQ(RemoveStaleTemporaries(folder, "other.xlsx"), 0) << "a live writer's temporary stays";
    }
    EXPECT_TRUE(std::filesystem::exists(leftover)) << "another target's leftover is not this writer's";
    ASSERT_TRUE(CreateExcelFile(view, PathOf("report.xlsx")).ok);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(WorkbookExportTest, HistoryWorkbookShadesBordersAndFreezesTheHeading)
{
    const std::vector<std::string> headers = HistoryHeaders(kSettingsHistoryColumns);
    const std::vector<HistoryRow> rows = {
        {"2024/05/01\n  10:00:00", "2C000000\n12345621", "名前\nabcd", "2024/05/02\n09:30", "10分\nあり",
         "30.5℃\n-10.0℃", "m1\nm2", "     1,234"},
        {"2024/04/30\n  09:00:00", "2C000000\n12345622", "x\n", "2024/04/30\n09:00", "1分\nなし", "\n", "\n",
         "         0"},
    };
    const std::string path = PathOf("settings.xlsx");
    const WrittenFile r = CreateExcelFile(HistoryList::Settings, headers, rows, path, false);
    ASSERT_TRUE(r.ok) << r.reason;
    const XlsxRead x = Read(path);
    ASSERT_EQ(x.SheetNames(), (QStringList{"設定入力履歴一覧表"}));
    EXPECT_EQ(x.Sheet(0)["freeze"].toString(), "A2");
    EXPECT_EQ(Text(x, 0, "C1"), "測定名称\nPassWord");
    EXPECT_EQ(x.Cell(0, "C1")["fill"].toString(), "C0C0C0");
    EXPECT_EQ(x.Cell(0, "A1")["align"].toString(), "center");
    EXPECT_EQ(Text(x, 0, "A2"), "2024/05/01\n10:00:00"); // lines trimmed
    EXPECT_EQ(Text(x, 0, "H2"), "     1,234");           // no line feed: unchanged
    EXPECT_EQ(x.Cell(0, "A2")["align"].toString(), "right");
    EXPECT_EQ(x.Cell(0, "C2")["t"].toString(), "s");
    // Outline medium, inside thin: [top, bottom, left, right].
    EXPECT_EQ(x.Cell(0, "A1")["border"].toArray(), (QJsonArray{"medium", "thin", "medium", "thin"}));
    EXPECT_EQ(x.Cell(0, "H3")["border"].toArray(), (QJsonArray{"thin", "medium", "thin", "medium"}));
    EXPECT_EQ(x.Cell(0, "D2")["border"].toArray(), (QJsonArray{"thin", "thin", "thin", "thin"}));
    EXPECT_DOUBLE_EQ(Width(x, 0, "C"), 33.0);
    EXPECT_DOUBLE_EQ(Width(x, 0, "G"), 65.0);
    EXPECT_NEAR(Width(x, 0, "F"), 8.43, 0.01); // the default width (F carries the alignment)
}

TEST_F(WorkbookExportTest, EmptyDownloadHistoryHasTheHeadingBoxedAloneAndNeverOverwrites)
{
    const std::vector<std::string> headers = HistoryHeaders(kDownloadHistoryColumns);
    const std::string path = PathOf("回収履歴一覧表.xlsx");
    {
        std::ofstream(path) << "mine";
    }
    const WrittenFile r = CreateExcelFile(HistoryList::Downloads, headers, {}, path, true);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.path, PathOf("回収履歴一覧表 (2).xlsx"));
    std::ifstream in(path);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "mine");
    const XlsxRead x = Read(r.path);
    ASSERT_EQ(x.SheetNames(), (QStringList{"回収履歴一覧表"}));
    EXPECT_EQ(x.Sheet(0)["max_row"].toInt(), 1);
    EXPECT_EQ(x.Cell(0, "K1")["border"].toArray(), (QJsonArray{"medium", "medium", "thin", "medium"}));
    EXPECT_DOUBLE_EQ(Width(x, 0, "B"), 33.0);
    EXPECT_DOUBLE_EQ(Width(x, 0, "K"), 13.0);
    const WrittenFile third = CreateExcelFile(HistoryList::Downloads, headers, {}, path, true);
    EXPECT_EQ(third.path, PathOf("回収履歴一覧表 (3).xlsx"));
}

// Data set P every 10 minutes from 09:00, Q every 15 minutes from 09:05.
struct TwoSets {
    std::unique_ptr<TOndrelAll> p = test::SeriesRecord(
        4, [](int i) { return 10.0 + i; }, {.measId = "P", .interval = 10, .start = At(2024, 1, 1, 9, 0, 0, 0)});
    std::unique_ptr<TOndrelAll> q = test::SeriesRecord(
        3, [](int i) { return 20.0 + i; }, {.measId = "Q", .interval = 15, .start = At(2024, 1, 1, 9, 5, 0, 0)});
    DataViewModel pv{*p, {}};
    DataViewModel qv{*q, {}};
    std::vector<const DataViewModel*> sets{&pv, &qv};
};

TEST_F(WorkbookExportTest, CombinedRecordTimeWorkbookPlacesEachRecordOnItsRow)
{
    TwoSets two;
    const std::string path = PathOf("combined.xlsx");
    const KetugoResult r = CreateKetugoExcelFile(two.sets, true, path, false);
    ASSERT_EQ(r.result, 1) << r.errMsg;
    const XlsxRead x = Read(path);
    ASSERT_EQ(x.SheetNames(), (QStringList{"詳細", "グラフ", "概要1", "概要2"}));
    EXPECT_EQ(x.book["active"].toString(), "グラフ");
    EXPECT_EQ(x.Sheet(2)["tab"].toString(), "00FF00");
    EXPECT_EQ(Text(x, 0, "C1"), "P");
    EXPECT_EQ(x.Cell(0, "C1")["f"].toString(), "@");
    EXPECT_EQ(Text(x, 0, "A2"), "経過時間");
    EXPECT_EQ(Text(x, 0, "B2"), "記録日時");
    EXPECT_EQ(Text(x, 0, "D2"), "温度(℃)");
    // 5-minute rows from 09:00 to 09:35: P at 09:00, 09:10, 09:20, 09:30; Q at 09:05, 09:20, 09:35.
    EXPECT_EQ(x.Sheet(0)["max_row"].toInt(), 2 + 8);
    EXPECT_NEAR(Number(x, 0, "B4"), At(2024, 1, 1, 9, 5, 0, 0), 1e-9);
    EXPECT_EQ(x.Cell(0, "B4")["f"].toString(), "yyyy/mm/dd hh:mm");
    EXPECT_NEAR(Number(x, 0, "A10"), 35.0 / 1440.0, 1e-9);
    EXPECT_EQ(x.Cell(0, "A10")["f"].toString(), "d hh:mm");
    EXPECT_DOUBLE_EQ(Number(x, 0, "C3"), 10.0);
    EXPECT_TRUE(x.Cell(0, "C4").isEmpty());
    EXPECT_DOUBLE_EQ(Number(x, 0, "C5"), 11.0);
    EXPECT_DOUBLE_EQ(Number(x, 0, "D4"), 20.0);
    EXPECT_DOUBLE_EQ(Number(x, 0, "D7"), 21.0);
    EXPECT_DOUBLE_EQ(Number(x, 0, "C7"), 12.0);
    EXPECT_DOUBLE_EQ(Number(x, 0, "D10"), 22.0);
    EXPECT_DOUBLE_EQ(Width(x, 0, "B"), 20.0);
    EXPECT_DOUBLE_EQ(Width(x, 0, "D"), 15.0);

    const QJsonObject chart = x.Chart(1);
    EXPECT_EQ(x.Series(1, 0)["cat"].toString(), "'詳細'!$B$3:$B$10");
    EXPECT_EQ(x.Series(1, 1)["val"].toString(), "'詳細'!$D$3:$D$10");
    EXPECT_EQ(x.Series(1, 1)["name"].toString(), "Q");
    EXPECT_EQ(chart["blanks"].toString(), "span");
    EXPECT_EQ(chart["x_title"].toString(), "日時");
    EXPECT_EQ(chart["x_auto"], QJsonValue(false));
    EXPECT_TRUE(chart["legend"].toBool());
    // Summary j: the data set's name in B2, rows 22 and 23 always.
    EXPECT_EQ(Text(x, 3, "B2"), "Q");
    EXPECT_TRUE(x.Sheet(3)["cells"].toObject().contains("B22"));
    EXPECT_TRUE(x.Sheet(3)["cells"].toObject().contains("B23"));
}

TEST_F(WorkbookExportTest, CombinedElapsedWorkbookWithTwentySetsRepeatsColoursDotted)
{
    std::vector<std::unique_ptr<TOndrelAll>> records;
    std::vector<std::unique_ptr<DataViewModel>> views;
    std::vector<const DataViewModel*> sets;
    for (int j = 0; j < 20; ++j) {
        records.push_back(
            test::SeriesRecord(2, [j](int i) { return j + i * 0.5; },
                               {.measId = "ABC", .interval = 10, .start = At(2024, 1, 1 + j, 9, 0, 0, 0)}));
        views.push_back(std::make_unique<DataViewModel>(*records.back(), DataViewOptions{}));
        sets.push_back(views.back().get());
    }
    const std::string path = PathOf("twenty.xlsx");
    const KetugoResult r = CreateKetugoExcelFile(sets, false, path, false);
    ASSERT_EQ(r.result, 1) << r.errMsg;
    const XlsxRead x = Read(path);
    EXPECT_EQ(x.SheetNames().size(), 22);
    EXPECT_EQ(x.SheetNames().last(), "概要20");
    // Elapsed axis: the days overlap from row 0 on; one lead column.
    EXPECT_EQ(x.Sheet(0)["max_row"].toInt(), 4);
    EXPECT_DOUBLE_EQ(Number(x, 0, "U4"), 19.5);
    EXPECT_EQ(Text(x, 0, "B1"), "ABC");
    EXPECT_EQ(Text(x, 0, "C1"), "ABC(2)");
    EXPECT_EQ(Text(x, 0, "D1"), "ABC(3)");
    EXPECT_EQ(x.Chart(1)["x_title"].toString(), "経過時間");
    EXPECT_EQ(x.Series(1, 0)["cat"].toString(), "'詳細'!$A$3:$A$4");
    EXPECT_EQ(x.Series(1, 19)["val"].toString(), "'詳細'!$U$3:$U$4");
    for (int j = 0; j < 20; ++j) {
        const QJsonObject s = x.Series(1, j);
        EXPECT_EQ(s["color"].toString().toUInt(nullptr, 16), ExcelPaletteColor(kKetugoSeriesColors[j])) << j;
        EXPECT_EQ(s["dash"].toString(), j + 1 >= 14 ? "sysDot" : "solid") << j;
    }
}

} // namespace
} // namespace ondrel
