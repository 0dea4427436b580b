// ondrel-cli graph: the data window's graph page of a measurement file as a
// PNG of the requested page size. With ONDREL_GRAPH_SAMPLES_DIR set, the
// files and images are kept there for a look.
#include "histories/MeasurementFile.h"
#include "shell/DateTime.h"
#include "support/CliRunner.h"
#include "support/MeasurementFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

using namespace ondrel;

namespace {

TDateTime At(int d, int h, int mi)
{
    return *TryEncodeDateTime(2009, 8, d, h, mi, 0, 0);
}

// Samples 42 seconds into their minute.
std::unique_ptr<TOndrelAll> Record(int count, double (*temp)(int))
{
    return test::SeriesRecord(count, temp, {.secondsPast = 42.0});
}

double Wave(int i)
{
    return 20.0 + 6.0 * std::sin(i / 20.0) + (i % 7) * 0.25;
}

class GraphCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dir_ = qEnvironmentVariable("ONDREL_GRAPH_SAMPLES_DIR", tmp_.path());
        QDir().mkpath(dir_);

        Write("one-sample", *Record(1, [](int) { return 21.5; }));
        Write("flat", *Record(144, [](int) { return 4.0; }));
        auto alarms = Record(300, Wave);
        alarms->TempHighSet = true;
        alarms->TempHigh = 45.0;
        alarms->TempLowSet = true;
        alarms->TempLow = -5.0;
        Write("alarms-outside", *alarms);
        auto zoomed = Record(2048, Wave);
        zoomed->TempHighSet = true;
        zoomed->TempHigh = 25.0;
        zoomed->ViewStartTime = At(9, 6, 0); // a six-hour period of the record
        zoomed->ViewEndTime = At(9, 12, 0);
        Write("zoomed-period", *zoomed);
    }

    void Write(const char* name, const TOndrelAll& r)
    {
        const IoResult w = WriteMeasurementFile(Path(name, ".thm").toStdString(), r);
        ASSERT_TRUE(w.ok) << w.reason;
    }

    QString Path(const char* name, const char* ext) const { return dir_ + "/" + name + ext; }

    int Graph(QStringList args, std::string* err = nullptr)
    {
        args.prepend("graph");
        const test::CliRun run = test::RunCli(args, tmp_.filePath("home"), 60000);
        if (err)
            *err = run.StdErr();
        return run.exitCode;
    }

    QTemporaryDir tmp_;
    QString dir_;
};

int CountPixels(const QImage& img, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == colour;
    return n;
}

} // namespace

TEST_F(GraphCliTest, WritesThePageAtTheRequestedSize)
{
    struct Case {
        const char* file;
        QStringList size;
        QSize expected;
    };
    const Case cases[] = {
        {"one-sample", {}, {697, 394}},
        {"flat", {}, {697, 394}},
        {"alarms-outside", {}, {697, 394}},
        {"zoomed-period", {}, {697, 394}},
        {"zoomed-period", {"--width", "1200", "--height", "600"}, {1200, 600}},
        {"flat", {"--height", "70"}, {697, 70}},
    };
    for (const Case& c : cases) {
        const QString out = Path(
            c.file, c.size.isEmpty()
                        ? ".png"
                        : QString("-%1x%2.png").arg(c.expected.width()).arg(c.expected.height()).toUtf8().constData());
        std::string err;
        ASSERT_EQ(Graph(QStringList{Path(c.file, ".thm"), "-o", out} + c.size, &err), 0) << c.file << err;
        const QImage img(out);
        ASSERT_FALSE(img.isNull()) << c.file;
        EXPECT_EQ(img.size(), c.expected) << c.file;
        // The frame's fill shows on every page with room for it.
        if (c.expected.height() > 100) {
            EXPECT_GT(CountPixels(img, qRgb(192, 220, 192)), 1000) << c.file;
        }
    }
}

TEST_F(GraphCliTest, AlarmsOutsideTheAxisLeaveNoLineInTheFrame)
{
    const QString out = Path("alarms-check", ".png");
    ASSERT_EQ(Graph({Path("alarms-outside", ".thm"), "-o", out}), 0);
    const QImage img(out);
    int red = 0;
    for (int y = 21; y < 359; ++y)
        for (int x = 48; x < 648; ++x)
            red += img.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_EQ(red, 0);
}

TEST_F(GraphCliTest, ReportsBadArgumentsAndFiles)
{
    const QString out = Path("never", ".png");
    EXPECT_EQ(Graph({Path("flat", ".thm")}), 64) << "no output";
    EXPECT_EQ(Graph({Path("flat", ".thm"), "-o", out, "--width", "0"}), 64);
    EXPECT_EQ(Graph({Path("flat", ".thm"), "-o", out, "--height", "12x"}), 64);
    EXPECT_EQ(Graph({Path("flat", ".thm"), "-o", out, "--depth", "3"}), 64);
    EXPECT_EQ(Graph({Path("missing", ".thm"), "-o", out}), 2);
    EXPECT_EQ(Graph({Path("flat", ".thm"), "-o", dir_ + "/no/such/folder/x.png"}), 73);
    EXPECT_FALSE(QFile::exists(out));
}
