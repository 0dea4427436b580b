#include "support/ShellServicesFixture.h"

#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/Settings.h"

#include <filesystem>

using namespace ondrel;
namespace fs = std::filesystem;

namespace {

class SettingsTest : public test::TempHomeTest {
protected:
    std::string File() const { return InHome("Ondrel.ini"); }
};

TEST_F(SettingsTest, IniAccessWritesAllFiveAndReadsThemBack)
{
    WriteFile(File(), "[履歴]\nNo.0=/a.thm\n");
    Settings s(File());
    s.SetValues({1, 1, 2, 7, 1});
    s.IniAccess(true);
    EXPECT_EQ(ReadFile(File()), "[履歴]\nNo.0=/a.thm\n"
                                "[環境設定]\n表示言語選択=1\n温度単位選択=1\n年月日表示選択=2\n"
                                "通信ポート選択=7\nProcessingAnalysis=1\nオーバードライブ選択=1\n");

    Settings read(File());
    read.IniAccess(false);
    EXPECT_EQ(read.Values(), (EnvironmentValues{1, 1, 2, 7, 1}));
    EXPECT_STREQ(read.DateFormat(), "dd/MM/yyyy");
    EXPECT_EQ(read.PortName(), "シリアルポート7");
}

// Overdrive is on unless the file says 0; what IniAccess writes it reads back.
TEST_F(SettingsTest, OverdriveSwitchIsOnUnlessTheFileSaysZero)
{
    const std::pair<const char*, bool> cases[] = {{"", true},
                                                  {"オーバードライブ選択=1\n", true},
                                                  {"オーバードライブ選択=0\n", false},
                                                  {"オーバードライブ選択=x\n", true}};
    for (const auto& [line, on] : cases) {
        WriteFile(File(), std::string("[環境設定]\n") + line);
        Settings s(File());
        s.SetOverdriveSelect(!on);
        s.IniAccess(false);
        EXPECT_EQ(s.OverdriveSelect(), on) << line;
    }
    Settings off(File());
    off.SetOverdriveSelect(false);
    off.IniAccess(true);
    Settings read(File());
    read.IniAccess(false);
    EXPECT_FALSE(read.OverdriveSelect());
}

TEST_F(SettingsTest, MissingOrUnreadableFileReadsZeros)
{
    Settings s(File());
    s.SetValues({1, 1, 1, 1, 1});
    s.IniAccess(false);
    EXPECT_EQ(s.Values(), (EnvironmentValues{0, 0, 0, 0, 0}));

    fs::create_directory(File());
    s.SetValues({1, 1, 1, 1, 1});
    s.IniAccess(false);
    EXPECT_EQ(s.Values(), (EnvironmentValues{0, 0, 0, 0, 0}));
}

// Values a hand edit or a damaged file may hold: each falls back to 0
// (Japanese, °C, year first, USB, log off) rather than to a wrong display.
TEST_F(SettingsTest, OutOfRangeValuesFromTheFileBecomeZero)
{
    struct Case {
        int index;
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {kLanguage, "1", 1},   {kLanguage, "2", 0},  {kTempUnit, "1", 1},           {kTempUnit, "2", 0},
        {kTempUnit, "-1", 0},  {kDateOrder, "2", 2}, {kDateOrder, "3", 0},          {kCommPort, "100", 100},
        {kCommPort, "101", 0}, {kCommPort, "-2", 0}, {kProcessingAnalysis, "1", 1}, {kProcessingAnalysis, "5", 0},
        {kTempUnit, "one", 0},
    };
    for (const auto& c : cases) {
        WriteFile(File(), std::string("[環境設定]\n") + kEnvironmentKeys[std::size_t(c.index)] + "=" + c.text + "\n");
        Settings s(File());
        s.IniAccess(false);
        EXPECT_EQ(s.Value(c.index), c.expected) << kEnvironmentKeys[std::size_t(c.index)] << "=" << c.text;
    }

    Settings s(File());
    s.SetValue(kDateOrder, 9);
    EXPECT_EQ(s.Value(kDateOrder), 0);
    s.SetValue(kDateOrder, 1);
    EXPECT_EQ(s.Value(kDateOrder), 1);
}

TEST_F(SettingsTest, IniAccessIsLoggedWhileTheSwitchIsOn)
{
    Settings s(File());
    Log log(InHome("Ondrel.log"), &s);
    s.AttachLog(&log);

    s.IniAccess(true); // switch off: nothing
    EXPECT_FALSE(fs::exists(log.FileName()));

    s.SetValue(kProcessingAnalysis, 1);
    s.IniAccess(true);
    const std::string text = ReadFile(log.FileName());
    EXPECT_NE(text.find(" IniAccess begin\r\n"), std::string::npos) << text;
}

TEST_F(SettingsTest, DerivedValues)
{
    struct TempCase {
        double celsius;
        int unit;
        double shown;
        double factor;
        const char* text;
    };
    const TempCase temps[] = {
        {25.0, 0, 25.0, 1.0, "℃"}, {25.0, 1, 77.0, 1.8, "ﾟF"}, {-40.0, 1, -40.0, 1.8, "ﾟF"},
        {0.0, 1, 32.0, 1.8, "ﾟF"}, {-5.5, 0, -5.5, 1.0, "℃"},
    };
    for (const auto& c : temps) {
        EXPECT_DOUBLE_EQ(DisplayTemp(c.celsius, c.unit), c.shown) << c.celsius << " unit " << c.unit;
        EXPECT_DOUBLE_EQ(TempDiffFactor(c.unit), c.factor);
        EXPECT_STREQ(UnitText(c.unit), c.text);
    }

    // 2024-03-05 as each date order shows it, on screen and in Excel.
    const TDateTime day = *TryEncodeDate(2024, 3, 5);
    struct DateCase {
        int order;
        const char* display;
        const char* excel;
        const char* shown;
    };
    const DateCase dates[] = {
        {0, "yyyy/MM/dd", "yyyy/mm/dd", "2024/03/05"},
        {1, "MM/dd/yyyy", "mm/dd/yyyy", "03/05/2024"},
        {2, "dd/MM/yyyy", "dd/mm/yyyy", "05/03/2024"},
    };
    for (const auto& c : dates) {
        EXPECT_STREQ(DisplayDateFormat(c.order), c.display);
        EXPECT_STREQ(ExcelDateFormat(c.order), c.excel);
        EXPECT_EQ(FormatDateTime(DisplayDateFormat(c.order), day), c.shown);
        EXPECT_EQ(FormatDateTime(ExcelDateFormat(c.order), day), c.shown);
    }

    EXPECT_EQ(PortName(0), "USBポート");
    EXPECT_EQ(PortName(1), "シリアルポート1");
    EXPECT_EQ(PortName(100), "シリアルポート100");

    Settings s(File());
    s.SetValues({0, 1, 1, 3, 0});
    EXPECT_DOUBLE_EQ(s.DisplayTemp(10.0), 50.0);
    EXPECT_STREQ(s.UnitText(), "ﾟF");
    EXPECT_STREQ(s.DateFormat(), "MM/dd/yyyy");
    EXPECT_STREQ(s.ExcelDateFormat(), "mm/dd/yyyy");
    EXPECT_EQ(s.PortName(), "シリアルポート3");
}

TEST_F(SettingsTest, OtherEntriesOfTheSettingsFile)
{
    Settings s(File());
    s.SetValues({0, 1, 0, 0, 0});
    s.IniAccess(true);
    for (int n = 0; n < kRecentFileCount; ++n)
        s.SetRecentFile(n, "/data/測定" + std::to_string(n) + ".thm");
    s.SetRecentFile(10, "/ignored.thm");
    s.SetRecentFile(-1, "/ignored.thm");
    s.SetExcelLastFile("/data/冷蔵庫.xlsx");
    s.SetOldHistoryCopyFlag(1);

    const std::string text = ReadFile(File());
    EXPECT_NE(text.find("[履歴]\nNo.0=/data/測定0.thm\nNo.1="), std::string::npos) << text;
    EXPECT_NE(text.find("No.9=/data/測定9.thm\n"), std::string::npos);
    EXPECT_EQ(text.find("ignored"), std::string::npos);
    EXPECT_NE(text.find("[EXCEL]\nLAST_FILE=/data/冷蔵庫.xlsx\n"), std::string::npos);
    EXPECT_NE(text.find("[OLD_HISTORY]\nCOPY_FLG=1\n"), std::string::npos);

    Settings read(File());
    read.IniAccess(false);
    EXPECT_EQ(read.Value(kTempUnit), 1);
    EXPECT_EQ(read.RecentFile(0), "/data/測定0.thm");
    EXPECT_EQ(read.RecentFile(9), "/data/測定9.thm");
    EXPECT_EQ(read.RecentFile(10), "");
    EXPECT_EQ(read.ExcelLastFile(), "/data/冷蔵庫.xlsx");
    EXPECT_EQ(read.OldHistoryCopyFlag(), 1);
}

TEST_F(SettingsTest, AFailedStoreIsLoggedAsAnError)
{
    fs::create_directory(File());
    Settings s(File());
    Log log(InHome("Ondrel.log"), &s);
    s.AttachLog(&log);
    s.IniAccess(true); // switch off, yet the failure is recorded
    EXPECT_NE(ReadFile(log.FileName()).find("IniAccess write error: " + File()), std::string::npos);
}

} // namespace
