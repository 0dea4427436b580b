// CSV files compared byte for byte with small expected files (code page 932,
// CR LF) written by hand.
#include "export/CsvExport.h"
#include "histories/HistoryRows.h"
#include "shell/Log.h"
#include "shell/Settings.h"
#include "support/MeasurementFixtures.h"
#include "view/DataViewModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ondrel {
namespace {

using test::At;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Expected(const char* name)
{
    const std::string bytes = ReadBytes(std::string(ONDREL_FIXTURES_DIR "/export/") + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

class CsvExportTest : public ::testing::Test {
protected:
    std::string Write(const std::vector<std::string>& lines)
    {
        const std::string path = dir_.filePath("out.csv").toStdString();
        const IoResult w = WriteCsvFile(path, lines);
        EXPECT_TRUE(w.ok) << w.reason;
        return ReadBytes(path);
    }
    QTemporaryDir dir_;
};

struct DataSetCase {
    const char* name;
    const char* expected;
    std::function<std::unique_ptr<TOndrelAll>()> record;
    DataViewOptions options;
};

class DataSetCsvTest : public CsvExportTest, public ::testing::WithParamInterface<DataSetCase> {};

TEST_P(DataSetCsvTest, MatchesTheExpectedBytes)
{
    const DataSetCase& c = GetParam();
    const DataViewModel view(*c.record(), c.options);
    EXPECT_EQ(Write(DataSetCsvLines(view)), Expected(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, DataSetCsvTest,
                         ::testing::Values(
                             // High limit only: four fields, elapsed and record times quoted.
                             DataSetCase{
                                 "HighLimitCelsius", "dataset_high_c.csv", [] { return test::SampleRecord(3); }, {}},
                             // Both limits in Fahrenheit (30.5 -> 86.9, -10 -> 14), day/month/year.
                             DataSetCase{"BothLimitsFahrenheit",
                                         "dataset_both_f.csv",
                                         [] {
                                             auto r = test::SampleRecord(2);
                                             r->TempLowSet = true;
                                             r->TempLow = -10.0;
                                             return r;
                                         },
                                         {.unit = 1, .dateOrder = 2}},
                             // No limit: three fields; a day of elapsed time; tenths rounded half to even.
                             DataSetCase{"NoLimits",
                                         "dataset_nolimits.csv",
                                         [] {
                                             return test::SeriesRecord({1.0, -0.5, 2.25}, {.interval = 720});
                                         },
                                         {}},
                             // A view period between two records: the header alone.
                             DataSetCase{"EmptyView",
                                         "dataset_empty_view.csv",
                                         [] {
                                             auto r = test::SampleRecord(3);
                                             r->ViewStartTime = At(2024, 5, 1, 10, 1, 0, 0);
                                             r->ViewEndTime = At(2024, 5, 1, 10, 9, 0, 0);
                                             return r;
                                         },
                                         {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CsvExportTest, SettingsHistoryFieldsFollowTheListCells)
{
    const std::vector<std::string> headers = HistoryHeaders(kSettingsHistoryColumns);
    const std::vector<HistoryRow> rows = {
        {"2024/05/01\n  10:00:00", "2C000000\n12345621", "冷蔵, \"A\"\nabcd", "2024/05/02\n09:30", "  10分\n  あり",
         "  30.5℃\n -10.0℃", "memo,1\nmemo \"2\"", "     1,234"},
        // Cells without a line feed; a count cell of blanks.
        {"2024/04/30", "2C000000", "X", "2024/04/30", "1分", "なし", "m", "          "},
    };
    EXPECT_EQ(Write(SettingsHistoryCsvLines(headers, rows)), Expected("settings_history.csv"));
}

TEST_F(CsvExportTest, DownloadHistoryFieldsFollowTheListCells)
{
    const std::vector<std::string> headers = HistoryHeaders(kDownloadHistoryColumns);
    EXPECT_EQ(Write(DownloadHistoryCsvLines(headers, {})), Expected("download_history_empty.csv"));
    const std::vector<HistoryRow> rows = {
        {"2024/05/03\n08:00:00", "倉庫A", "m1\nm2", "DS1921G-F5#", "2C000000\n12345621", "2024/05/01\n10:00",
         "  10分\n  なし", "     2,048", "  20.5℃", "  30.0℃\n  10.0℃", "    12,345"},
    };
    EXPECT_EQ(Write(DownloadHistoryCsvLines(headers, rows)), Expected("download_history.csv"));
}

TEST_F(CsvExportTest, FailureLeavesNoFileAndKeepsTheEarlierOne)
{
    const std::string missing = dir_.filePath("no/such/folder/out.csv").toStdString();
    const IoResult w = WriteCsvFile(missing, {"a"});
    EXPECT_FALSE(w.ok);
    EXPECT_FALSE(w.reason.empty());
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A target that cannot be replaced keeps what it was, and no temporary
    // file is left beside it.
    const std::string busy = dir_.filePath("busy.csv").toStdString();
    std::filesystem::create_directory(busy);
    std::ofstream(busy + "/inside") << "keep";
    EXPECT_FALSE(WriteCsvFile(busy, {"a"}).ok);
    EXPECT_EQ(ReadBytes(busy + "/inside"), "keep");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path().toStdString()))
        entries += e.path().filename().string().find(".tmp") == std::string::npos ? 0 : 1;
    EXPECT_EQ(entries, 0);
}

TEST_F(CsvExportTest, ProgressRunsToOneHundredAndThePasswordStaysOutOfTheLog)
{
    Settings settings(dir_.filePath("Ondrel.ini").toStdString());
    const std::string logFile = dir_.filePath("Ondrel.log").toStdString();
    Log log(logFile, &settings);
    settings.SetValue(kProcessingAnalysis, 1);
    std::vector<int> seen;
    ExportHooks hooks;
    hooks.log = &log;
    hooks.progress = [&](int p) { seen.push_back(p); };
    const std::vector<HistoryRow> rows = {{"d", "i", "name\nsecretpw", "s", "i", "t", "m", "1"},
                                          {"d", "i", "name\nsecretpw", "s", "i", "t", "m", "1"},
                                          {"d", "i", "name\nsecretpw", "s", "i", "t", "m", "1"}};
    const auto lines = SettingsHistoryCsvLines(HistoryHeaders(kSettingsHistoryColumns), rows, hooks);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[1].find("\"secretpw\""), std::string::npos); // the file keeps it
    EXPECT_EQ(seen, (std::vector<int>{25, 50, 75}));
    const std::string path = dir_.filePath("p.csv").toStdString();
    ASSERT_TRUE(WriteCsvFile(path, lines, hooks).ok);
    EXPECT_EQ(seen.back(), 100);
    const std::string logged = ReadBytes(logFile);
    EXPECT_NE(logged.find("strLog=\"d \",\"i\",\"name\",\"****\""), std::string::npos) << logged;
    EXPECT_EQ(logged.find("secretpw"), std::string::npos);
}

} // namespace
} // namespace ondrel
