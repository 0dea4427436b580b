// Cell texts of the two history list windows.
#include "histories/DownloadHistoryStore.h"
#include "histories/HistoryRows.h"
#include "histories/HistoryStore.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Paths.h"
#include "support/ShellServicesFixture.h"

#include <gtest/gtest.h>

using namespace ondrel;

namespace {

// A history file name: 14 digits of date and time, an underscore, a 16-character id and an
// extension. The rows take the date, time and id cells from this name.
constexpr const char* kName = "20240131235959_3E0000001A2B3C21.cfg";

// A positive width keeps the start and pads on the right; a negative one keeps the end and pads on
// the left. Widths count CP932 bytes: 冷蔵庫 is 6 bytes, so a cut at 5 keeps 4 bytes plus a blank,
// and "12.5℃" is 6 bytes, so it gets 4 spaces to reach 10.
TEST(HistoryRows, FitBytesPadsAndCutsByCp932Bytes)
{
    struct Case {
        const char* text;
        int width;
        const char* fitted;
    };
    const Case cases[] = {
        {"abc", 5, "abc  "},
        {"abc", -5, "  abc"},
        {"abcdef", 3, "abc"},
        {"abcdef", -3, "def"},
        {"", -4, "    "},
        {"冷蔵庫", 6, "冷蔵庫"},
        {"冷蔵庫", 8, "冷蔵庫  "},
        // A cut through a double-byte character leaves a blank, never half of it.
        {"冷蔵庫", 5, "冷蔵 "},
        {"冷蔵庫", -5, " 蔵庫"},
        {"ﾟF", -3, " ﾟF"},
        {"12.5℃", -10, "    12.5℃"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitBytes(c.text, c.width), c.fitted) << c.text << " " << c.width;
        // Whatever the text, the result must be exactly |width| CP932 bytes long.
        EXPECT_EQ(Cp932Length(FitBytes(c.text, c.width)), static_cast<std::size_t>(std::abs(c.width)));
    }
}

TEST(HistoryRows, DateAndTimeFromTheFileNameInEachOrder)
{
    EXPECT_EQ(DateFromFileName(kName, "yyyy/MM/dd"), "2024/01/31");
    EXPECT_EQ(DateFromFileName(kName, "MM/dd/yyyy"), "01/31/2024");
    EXPECT_EQ(DateFromFileName(kName, "dd/MM/yyyy"), "31/01/2024");
    EXPECT_EQ(TimeFromFileName(kName), "23:59:59");
}

// A settings record that several tests use and then change.
TSokuteiJouken SetUp1()
{
    TSokuteiJouken sj{};
    StoreString(sj.MeasID, "冷蔵庫A");
    StoreString(sj.Memo1, "一階");
    StoreString(sj.Memo2, "");
    sj.StartTime = *TryEncodeDateTime(2024, 2, 1, 9, 5, 0, 0);
    sj.Interval = 10;
    sj.RollOver = true;
    sj.TempHighSet = true;
    sj.TempHigh = 30.25; // 30.2 after rounding to the even tenth
    sj.TempLowSet = false;
    sj.TempLow = -5.0;
    sj.Version = 1;
    // Shown right-aligned in 10 bytes with thousands separators, as " 1,234,567".
    sj.RuisekiCnt = 1234567;
    return sj;
}

TEST(HistoryRows, SettingsRowCells)
{
    HistoryRowFormat format;
    format.realYMDFmt = "dd/MM/yyyy";
    const HistoryRow row = SettingsHistoryRow(kName, SetUp1(), format);
    ASSERT_EQ(row.size(), std::size(kSettingsHistoryColumns));
    // The file's date is shown in realYMDFmt, and the time is on a second line indented by two
    // blanks.
    EXPECT_EQ(row[0], "31/01/2024\n  23:59:59");
    // The 16-character id is split into two halves of 8.
    EXPECT_EQ(row[1], "3E000000\n1A2B3C21");
    // The measurement id and the password state are each padded to 32 bytes; an empty PassWord
    // gives the fixed text shown here.
    EXPECT_EQ(row[2], FitBytes("冷蔵庫A", 32) + "\n" + FitBytes("PassWord 未設定", 32));
    // The start time is shown without seconds and padded on the right.
    EXPECT_EQ(row[3], "01/02/2024\n  09:05   ");
    EXPECT_EQ(row[4], "    10分\n    あり");
    // The high limit is shown rounded to a tenth, and the low limit, which is off, shows the other
    // word.
    EXPECT_EQ(row[5], "    30.2℃\n      なし");
    // An empty Memo2 becomes 64 blanks.
    EXPECT_EQ(row[6], FitBytes("一階", 64) + "\n" + std::string(64, ' '));
    EXPECT_EQ(row[7], " 1,234,567");
}

TEST(HistoryRows, SettingsRowPasswordFahrenheitAndOldEntries)
{
    TSokuteiJouken sj = SetUp1();
    StoreString(sj.PassWord, "ab12");
    StoreString(sj.MeasID, std::string(40, 'M'));
    sj.TempLowSet = true;
    sj.Version = 0;
    HistoryRowFormat format;
    format.tempUnit = 1;
    const HistoryRow row = SettingsHistoryRow(kName, sj, format);
    // A 40-character id is cut to 32 bytes, and a set password is shown inside parentheses.
    EXPECT_EQ(row[2], std::string(32, 'M') + "\n" + FitBytes("PassWord (ab12)", 32));
    // tempUnit 1 converts from °C: 30.25 °C becomes 86.4 and -5 °C becomes 23.0 °F. Once
    // TempLowSet is true, the low limit is shown as well.
    EXPECT_EQ(row[5], "    86.4ﾟF\n    23.0ﾟF");
    EXPECT_EQ(row[7], std::string(10, ' ')); // written before the count existed
}

// The stored statistics are printed as they are, with the symbol of the current unit; no
// conversion is applied.
TEST(HistoryRows, DownloadRowShowsStoredStatisticsWithTodaysSymbol)
{
    TDownloadInfo info{};
    StoreString(info.KataBan, "DS1921G-F50");
    StoreString(info.MeasID, "冷蔵庫A");
    StoreString(info.Memo1, "m1");
    StoreString(info.Memo2, "m2");
    info.StartTime = *TryEncodeDateTime(2024, 2, 1, 9, 5, 0, 0);
    info.Interval = 5;
    info.RollOver = false;
    info.RealMissionCnt = 2048;
    info.AveTemp = 72.25; // stored in °F at the download
    info.MaxTemp = 77.0;
    info.MinTemp = -40.0;
    info.RuisekiCnt = 51234;
    HistoryRowFormat format; // °C now
    const HistoryRow row = DownloadHistoryRow("20240131235959_3E0000001A2B3C21.Tdd", info, format);
    ASSERT_EQ(row.size(), std::size(kDownloadHistoryColumns));
    EXPECT_EQ(row[0], "2024/01/31\n  23:59:59");
    EXPECT_EQ(row[1], FitBytes("冷蔵庫A", 32));
    EXPECT_EQ(row[2], FitBytes("m1", 64) + "\n" + FitBytes("m2", 64));
    // The model cell is expected in this form, padded to its column width.
    EXPECT_EQ(row[3], "DS1921G-F5# ");
    EXPECT_EQ(row[4], "3E000000\n1A2B3C21");
    EXPECT_EQ(row[5], "2024/02/01\n  09:05   ");
    EXPECT_EQ(row[6], "     5分\n    なし");
    // The sample count uses the same 10-byte layout with separators as the other counts.
    EXPECT_EQ(row[7], "     2,048");
    EXPECT_EQ(row[8], "    72.2℃");
    EXPECT_EQ(row[9], "    77.0℃\n   -40.0℃");
    EXPECT_EQ(row[10], "    51,234");
}

// With no samples, the average is 0 and max and min hold the sentinels; -99999.0℃ fills the whole
// 9-byte cell.
TEST(HistoryRows, ZeroSampleDownloadShowsItsSentinels)
{
    TDownloadInfo info{};
    info.MaxTemp = -99999.0;
    info.MinTemp = 99999.0;
    const HistoryRow row = DownloadHistoryRow("20240131235959_3E0000001A2B3C21.Tdd", info, HistoryRowFormat{});
    EXPECT_EQ(row[8], "     0.0℃");
    EXPECT_EQ(row[9], "-99999.0℃\n 99999.0℃");
}

class HistoryRowsStoreTest : public test::TempHomeTest {};

// Entries are put on March 1, 2 and 3; rows come out newest first, so row 0 is March 3.
TEST_F(HistoryRowsStoreTest, RowsAreNewestFirstAndStopAtAnUnreadableEntry)
{
    const auto paths = OndrelPaths::Create(Home(), "");
    ASSERT_TRUE(paths);
    TDMHistory store(*paths, nullptr);
    for (int i = 0; i < 3; ++i) {
        store.SetClockForTest([i] { return *TryEncodeDateTime(2024, 3, 1 + i, 12, 0, 0, 0); });
        TSokuteiJouken sj = SetUp1();
        StoreString(sj.MeasID, "set-up " + std::to_string(i));
        ASSERT_TRUE(store.PutSokuteiJouken("3E0000001A2B3C21", sj).ok);
    }
    HistoryRows rows = BuildSettingsHistoryRows(store, HistoryRowFormat{});
    ASSERT_TRUE(rows.status.ok);
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.rows[0][0].substr(0, 10), "2024/03/03");
    EXPECT_EQ(rows.rows[0][2].substr(0, 8), "set-up 2");
    EXPECT_EQ(rows.rows[2][2].substr(0, 8), "set-up 0");

    // PathOf(1) is the middle entry. Building stops when that entry cannot be read: the status is
    // not ok and only the newest row, built before it, is kept.
    std::filesystem::remove(store.PathOf(1));
    rows = BuildSettingsHistoryRows(store, HistoryRowFormat{});
    EXPECT_FALSE(rows.status.ok);
    EXPECT_EQ(rows.rows.size(), 1u);
}

} // namespace
