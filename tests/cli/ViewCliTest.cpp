// ondrel-cli view: the data window's view of a measurement file as JSON,
// with the unit and date order from the options or from Ondrel.ini.
#include "support/MeasurementFixtures.h"
#include "histories/MeasurementFile.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "support/CliRunner.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

using namespace ondrel;
using test::CliRun;

namespace {

TDateTime At(int h, int mi)
{
    return *TryEncodeDateTime(2009, 8, 8, h, mi, 0, 0);
}

class ViewCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // 10:00 … 10:30 every 10 minutes; the view shows 10:10 … 10:30.
        auto r = test::ZeroedRecord();
        StoreString(r->MeasID, "冷蔵庫A");
        StoreString(r->KataBan, "DS1921H-F5");
        r->Interval = 10;
        r->RuisekiCnt = 3;
        r->StartTime = At(10, 0);
        const double temps[] = {20.0, 25.0, 25.0, 18.0};
        r->RealMissionCnt = r->MissionCnt = 4;
        for (int i = 0; i < 4; ++i) {
            r->td[i].Time = At(10, 10 * i);
            r->td[i].Temp = temps[i];
        }
        r->TempHighSet = true;
        r->TempHigh = 25.0;
        r->ViewStartTime = At(10, 10);
        r->ViewEndTime = At(10, 30);
        file_ = dir_.filePath("data.thm");
        const IoResult w = WriteMeasurementFile(file_.toStdString(), *r);
        ASSERT_TRUE(w.ok) << w.reason;
    }

    // Ondrel.ini of the test's data root: Fahrenheit, day/month/year.
    void WriteSettings(int unit, int dateOrder)
    {
        const auto paths = OndrelPaths::Create(home(), "");
        ASSERT_TRUE(paths.has_value());
        Settings settings(paths->SettingsFile());
        settings.SetValue(kTempUnit, unit);
        settings.SetValue(kDateOrder, dateOrder);
        settings.IniAccess(true);
    }

    std::string home() const { return dir_.filePath("home").toStdString(); }

    CliRun View(QStringList args)
    {
        args.prepend("view");
        return test::RunCli(args, QString::fromStdString(home()));
    }

    static QStringList Row(const QJsonObject& o, int i)
    {
        QStringList cells;
        for (const QJsonValue& v : o["rows"].toArray()[i].toArray())
            cells << v.toString();
        return cells;
    }

    QTemporaryDir dir_;
    QString file_;
};

} // namespace

TEST_F(ViewCliTest, PrintsStatisticsRowsSummaryAndScale)
{
    const CliRun run = View({file_, "--unit", "0", "--date-order", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.StdErr();
    const QJsonObject o = run.Object();
    EXPECT_EQ(o["FViewCount"].toInt(), 3);
    EXPECT_EQ(o["FStartViewIndex"].toInt(), 1);
    EXPECT_NEAR(o["Fave"].toDouble(), 68.0 / 3.0, 1e-12);
    EXPECT_EQ(o["Fmax"].toDouble(), 25.0);
    EXPECT_EQ(o["Fmin"].toDouble(), 18.0);
    EXPECT_NEAR(o["FHyoujunHensa"].toDouble(), 3.2998316455372216, 1e-12);
    EXPECT_EQ(o["Fhc"].toInt(), 2);
    EXPECT_EQ(o["Flc"].toInt(), 0);

    ASSERT_EQ(o["rows"].toArray().size(), 3);
    EXPECT_EQ(Row(o, 0), QStringList({"   1", "     00:00", "2009/08/08 10:10", "25.0", "TEMP_MAX"}));
    EXPECT_EQ(Row(o, 1), QStringList({"   2", "     00:10", "2009/08/08 10:20", "25.0", "TEMP_MAX"}));
    EXPECT_EQ(Row(o, 2), QStringList({"   3", "     00:20", "2009/08/08 10:30", "18.0", "TEMP_MIN"}));

    const QJsonArray lines = o["FAryGaiyou"].toArray();
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines[0].toString(), "測定名称" + QString(20, ' ') + ": 冷蔵庫A");
    EXPECT_EQ(lines[4].toString(), "サーモクロン型番" + QString(12, ' ') + ": DS1921H-F5#");
    EXPECT_EQ(lines[11].toString(), "最高温度(℃)" + QString(16, ' ') + ": 25.0 ℃");
    EXPECT_TRUE(lines[20].toString().endsWith(" (TM3) ")) << lines[20].toString().toStdString();

    const QJsonObject scale = o["scale"].toObject();
    EXPECT_EQ(scale["min"].toDouble(), 10.0); // Down(18, 5) starts at the tens: 10
    EXPECT_EQ(scale["max"].toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(scale["Kaisi"].toDouble(), At(10, 10));
    EXPECT_DOUBLE_EQ(scale["Owari"].toDouble(), At(10, 30));
}

TEST_F(ViewCliTest, UnitAndDateOrderFromSettingsUnlessGiven)
{
    WriteSettings(1, 2);
    const CliRun fromIni = View({file_});
    ASSERT_EQ(fromIni.exitCode, 0) << fromIni.StdErr();
    EXPECT_EQ(Row(fromIni.Object(), 0), QStringList({"   1", "     00:00", "08/08/2009 10:10", "77.0", "TEMP_MAX"}));
    EXPECT_EQ(fromIni.json["Fmax"].toDouble(), 77.0);
    EXPECT_EQ(fromIni.json["Fhc"].toInt(), 2); // the limit converts as well

    // An option wins over the settings file; the other value still comes from it.
    const CliRun mixed = View({"--unit", "0", file_});
    ASSERT_EQ(mixed.exitCode, 0) << mixed.StdErr();
    EXPECT_EQ(Row(mixed.Object(), 0)[2], "08/08/2009 10:10");
    EXPECT_EQ(Row(mixed.Object(), 0)[3], "25.0");
}

TEST_F(ViewCliTest, RejectsBadArgumentsAndUnreadableFiles)
{
    struct Case {
        QStringList args;
        int exitCode;
    };
    const Case cases[] = {
        {{"--unit", "2"}, 64}, {{"--date-order", "3"}, 64}, {{"--unit"}, 64}, {{"--colour", "1"}, 64}, {{}, 0},
    };
    for (const Case& c : cases) {
        QStringList args = c.args;
        args.prepend(file_);
        EXPECT_EQ(View(args).exitCode, c.exitCode) << args.join(' ').toStdString();
    }
    EXPECT_EQ(View({dir_.filePath("missing.thm")}).exitCode, 2);
    EXPECT_EQ(View({file_, file_}).exitCode, 64);
}
