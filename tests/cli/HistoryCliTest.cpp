// ondrel-cli history: the rows of the history list windows as JSON.
#include "support/MeasurementFixtures.h"
#include "histories/DownloadHistoryStore.h"
#include "histories/HistoryRows.h"
#include "histories/HistoryStore.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "support/CliRunner.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstring>
#include <filesystem>
#include <memory>

using namespace ondrel;
using test::CliRun;

namespace {

class HistoryCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        paths_ = OndrelPaths::Create(home(), "");
        ASSERT_TRUE(paths_);
    }

    std::string home() const { return dir_.filePath("home").toStdString(); }

    CliRun History(const QString& which) { return test::RunCli({"history", which}, QString::fromStdString(home())); }

    static std::vector<std::vector<std::string>> Rows(const QJsonDocument& doc)
    {
        std::vector<std::vector<std::string>> rows;
        for (const QJsonValue& row : doc.array()) {
            rows.emplace_back();
            for (const QJsonValue& cell : row.toArray())
                rows.back().push_back(cell.toString().toStdString());
        }
        return rows;
    }

    QTemporaryDir dir_;
    std::optional<OndrelPaths> paths_;
};

TEST_F(HistoryCliTest, DownloadsAsTheGridHoldsThemNewestFirst)
{
    Settings settings(paths_->SettingsFile());
    settings.SetValue(kTempUnit, 1);
    settings.SetValue(kDateOrder, 2);
    settings.IniAccess(true);

    TDMDownloadHistory store(*paths_, nullptr);
    auto dt = test::ZeroedRecord();
    StoreString(dt->ROMStr, "3E0000001A2B3C21");
    StoreString(dt->KataBan, "DS1921H-F5");
    dt->td[0].Temp = 20.0;
    dt->RealMissionCnt = 1;
    for (int i = 0; i < 2; ++i) {
        StoreString(dt->MeasID, "run " + std::to_string(i));
        store.SetClockForTest([i] { return *TryEncodeDateTime(2024, 1, 31, 23, 59, 50 + i, 0); });
        ASSERT_TRUE(store.PutDownloadInfo(*dt, 1).ok);
    }

    const CliRun run = History("downloads");
    ASSERT_EQ(run.exitCode, 0) << run.StdErr();
    const auto rows = Rows(run.json);
    ASSERT_EQ(rows.size(), 2u);
    HistoryRowFormat format;
    format.tempUnit = 1;
    format.realYMDFmt = "dd/MM/yyyy";
    TDownloadInfo newest{};
    ASSERT_TRUE(store.GetDownloadInfo(1, newest).ok);
    const HistoryRow expected = DownloadHistoryRow(store.History()[1], newest, format);
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(rows[0][0], "31/01/2024\n  23:59:51");
    EXPECT_EQ(rows[0][8], "    68.0ﾟF");
    EXPECT_EQ(rows[1][1].substr(0, 5), "run 0");
}

TEST_F(HistoryCliTest, SettingsHistoryAndEmptyHistories)
{
    CliRun run = History("settings");
    ASSERT_EQ(run.exitCode, 0) << run.StdErr();
    EXPECT_TRUE(run.json.isArray());
    EXPECT_TRUE(run.json.array().isEmpty());

    TDMHistory store(*paths_, nullptr);
    TSokuteiJouken sj{};
    StoreString(sj.MeasID, "冷蔵庫");
    sj.Version = 1;
    sj.RuisekiCnt = 12;
    ASSERT_TRUE(store.PutSokuteiJouken("3E0000001A2B3C21", sj).ok);
    run = History("settings");
    ASSERT_EQ(run.exitCode, 0) << run.StdErr();
    const auto rows = Rows(run.json);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 8u);
    EXPECT_EQ(rows[0][1], "3E000000\n1A2B3C21");
    EXPECT_EQ(rows[0][7], "        12");
}

TEST_F(HistoryCliTest, FailuresHaveTheirExitCodes)
{
    EXPECT_EQ(History("printers").exitCode, 64);

    TDMHistory store(*paths_, nullptr);
    TSokuteiJouken sj{};
    ASSERT_TRUE(store.PutSokuteiJouken("3E0000001A2B3C21", sj).ok);
    std::filesystem::resize_file(store.PathOf(0), 10);
    const CliRun run = History("settings");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.StdErr().find(store.History()[0]), std::string::npos) << run.StdErr();
}

} // namespace
