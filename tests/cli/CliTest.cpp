// ondrel-cli run as a real process on measurement files made by the test.
#include "histories/MeasurementFile.h"
#include "support/CliRunner.h"
#include "support/MeasurementFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace ondrel;
using namespace ondrel::test;
using test::CliRun;
using test::RunCli;

namespace {

// Writes raw bytes, replacing any earlier file at the path. A failed ASSERT here returns only from
// this helper.
void WriteBytes(const QString& path, const Bytes& b)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size())), qint64(b.size()));
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    // Whole file content, or an empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Each test gets a fresh QTemporaryDir, removed with the fixture, so file names can repeat across
// tests.
class CliTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(CliTest, InfoPrintsEveryFieldAtFullPrecision)
{
    auto record = SampleRecord(7);
    record->td[1].Temp = 0.1 + 0.2; // needs 17 significant digits
    record->td[2].Time += 1e-9;     // a value no short form reproduces
    record->TempLowSet = true;
    const QString file = Path("full.thm");
    ASSERT_TRUE(WriteMeasurementFile(file.toStdString(), *record).ok);

    const CliRun run = RunCli({"info", file});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.jsonError.error, QJsonParseError::NoError) << run.jsonError.errorString().toStdString();
    const QJsonObject o = run.Object();

    // The key set must match exactly: sorting both lists makes order irrelevant, while a missing
    // or extra key still fails.
    const QStringList expectedKeys = {
        "headder",        "MeasID",        "Memo1",          "Memo2",        "ROMStr",      "KataBan",
        "StartTime",      "ViewStartTime", "ViewEndTime",    "TempHigh",     "TempLow",     "MissionCnt",
        "RealMissionCnt", "Interval",      "TempHighSet",    "TempLowSet",   "RollOver",    "RuisekiCnt",
        "ProgramOffset",  "ProgramDate",   "RetrieveOffset", "RetrieveDate", "FirstOffset", "FirstDate",
        "LastMaxTemp",    "LastMinTemp",   "DataReadAppVer", "TimeAdjusted", "td",          "EndDataMark",
        "SourceLayout"};
    QStringList keys = o.keys();
    QStringList sortedExpected = expectedKeys;
    keys.sort();
    sortedExpected.sort();
    EXPECT_EQ(keys, sortedExpected);

    EXPECT_EQ(o["headder"].toObject()["AppliVersion"].toString(), "01.9");
    EXPECT_EQ(o["headder"].toObject()["OndrelLength"].toInt(), 33176);
    EXPECT_EQ(o["MeasID"].toString(), QString::fromUtf8("倉庫A 冷蔵室"));
    EXPECT_EQ(o["Memo1"].toString(), QString::fromUtf8("メモ一行目"));
    EXPECT_EQ(o["KataBan"].toString(), "DS1921G-F50");
    // Exact double comparisons: the JSON must give back the written bits, not a rounded form.
    EXPECT_EQ(o["StartTime"].toDouble(), record->StartTime);
    // The view start is expected as the first sample's time truncated to the minute.
    EXPECT_EQ(o["ViewStartTime"].toDouble(), TruncToMinute(record->td[0].Time));
    EXPECT_EQ(o["ProgramOffset"].toDouble(), -0.375);
    EXPECT_EQ(o["TempLow"].toDouble(), -10.25);
    EXPECT_EQ(o["MissionCnt"].toInt(), 2100);
    EXPECT_EQ(o["RuisekiCnt"].toInt(), 12345);
    EXPECT_EQ(o["TempHighSet"], QJsonValue(true));
    EXPECT_EQ(o["TempLowSet"], QJsonValue(true));
    EXPECT_EQ(o["TimeAdjusted"], QJsonValue(true));
    EXPECT_EQ(o["DataReadAppVer"].toString(), "2.2.8.49");
    EXPECT_EQ(o["EndDataMark"].toString(), " END");
    EXPECT_EQ(o["SourceLayout"].toString(), "01.9");

    const QJsonArray td = o["td"].toArray();
    ASSERT_EQ(td.size(), 7);
    // Checks every sample, including the two altered above, in both fields against the record that
    // was written.
    for (int i = 0; i < td.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(td[i].toObject()["Time"].toDouble(), record->td[i].Time);
        EXPECT_EQ(td[i].toObject()["Temp"].toDouble(), record->td[i].Temp);
    }
}

TEST_F(CliTest, InfoOfOlderLayoutsShowsTheConvertedRecord)
{
    // Each older layout is encoded directly and read by info. info reports the record after
    // conversion: header version "01.9", SourceLayout naming the layout read, and -1 or empty text
    // for fields the layout lacks (kNo).
    for (const LayoutSpec& spec : kSpecs) {
        SCOPED_TRACE(spec.version);
        // Layouts that need samples get three, the others none; either way td must have
        // RealMissionCnt entries.
        const auto record = SampleRecord(spec.samplesRequired ? 3 : 0);
        const QString file = Path("old.thm");
        // The same path is overwritten in each pass.
        WriteBytes(file, Encode(spec, *record));
        const CliRun run = RunCli({"info", file});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject o = run.Object();
        EXPECT_EQ(o["SourceLayout"].toString(), spec.version);
        EXPECT_EQ(o["headder"].toObject()["AppliVersion"].toString(), "01.9");
        EXPECT_EQ(o["td"].toArray().size(), record->RealMissionCnt);
        EXPECT_EQ(o["RuisekiCnt"].toInt(), spec.ruisekiCnt == kNo ? -1 : 12345);
        EXPECT_EQ(o["DataReadAppVer"].toString(), spec.appVer == kNo ? "" : "2.2.8.49");
    }
}

TEST_F(CliTest, ConvertWritesWhatTheWriterWrites)
{
    const QString in = Path("in.thm");
    const QString out = Path("out.thm");
    const QString reference = Path("reference.thm");
    WriteBytes(in, Encode(kSpecs[1], *SampleRecord(9))); // "01.4"

    // The reference is what reading the input and writing it in-process produces, so convert must
    // match it byte for byte.
    const CliRun run = RunCli({"convert", in, out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const MeasurementReadResult read = ReadMeasurementFile(in.toStdString());
    ASSERT_TRUE(read.ok);
    ASSERT_TRUE(WriteMeasurementFile(reference.toStdString(), *read.record).ok);
    EXPECT_EQ(FileBytes(out).size(), 33176);
    EXPECT_EQ(FileBytes(out), FileBytes(reference));
}

TEST_F(CliTest, UnreadableFilesExitWithTwoAndTheMessage)
{
    const QString missing = Path("missing.thm");
    const QString unknown = Path("unknown.thm");
    const QString shortFile = Path("short.thm");
    Bytes b = Encode(kSpecs[6], *SampleRecord(2));
    // Stamping "02.0" at offset 0 gives a layout text that the reader refuses with the update
    // message.
    Put(b, 0, Text<4>("02.0"));
    WriteBytes(unknown, b);
    WriteBytes(shortFile, Bytes(5, 4));

    struct Case {
        QString file;
        std::string message;
    };
    const Case cases[] = {
        {missing, ReadFailedMessage(missing.toStdString())},
        {unknown, "このファイルは開けません。\nOndrelを最新バージョンに更新してから\n開いてみてください。"},
        {shortFile, NotDataFileMessage(shortFile.toStdString())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Both commands must fail the same way for each file: exit 2, the exact message plus a
        // newline on stderr, and nothing on stdout.
        for (const QStringList& args : {QStringList{"info", c.file}, QStringList{"convert", c.file, Path("o.thm")}}) {
            const CliRun run = RunCli(args);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.err, Q(c.message) + "\n");
            EXPECT_TRUE(run.out.isEmpty());
        }
    }
    // convert never creates its output for an unreadable input.
    EXPECT_FALSE(QFile::exists(Path("o.thm")));
}

TEST_F(CliTest, ConvertToUnwritableTargetFails)
{
    const QString in = Path("in.thm");
    ASSERT_TRUE(WriteMeasurementFile(in.toStdString(), *SampleRecord(2)).ok);
    const QString target = in + "/x.thm"; // a folder part that is a file
    const CliRun run = RunCli({"convert", in, target});
    // Exit 73 with the write message at the start of stderr; more text may follow it.
    EXPECT_EQ(run.exitCode, 73);
    EXPECT_TRUE(run.err.startsWith(Q(WriteFailedMessage(target.toStdString())))) << run.err.toStdString();
}

TEST_F(CliTest, UsageAndHelp)
{
    const CliRun help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("info FILE"));
    EXPECT_TRUE(help.out.contains("convert IN OUT"));

    // Empty arguments, an unknown command, too few or too many operands, and an unknown option
    // must each give exit 64 and the usage text.
    const QStringList usageErrors[] = {
        {}, {"nosuch"}, {"info"}, {"convert", "a"}, {"info", "a", "b"}, {"--bogus", "info", "a"}};
    for (const QStringList& args : usageErrors) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 64);
        EXPECT_TRUE(run.err.contains("Usage: ondrel-cli"));
    }
}

} // namespace
