// Measurement files: the seven layouts built byte by byte from their offset
// table, conversion into the current record, view-period clamping, failures,
// round trips and saving that never destroys the previous file.
#include "histories/MeasurementFile.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/Settings.h"
#include "support/MeasurementFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sys/resource.h>
#include <vector>

using namespace ondrel;
using namespace ondrel::test;

namespace {

// What opening a file of `layout` made from `src` must give.
std::unique_ptr<TOndrelAll> ExpectedCurrent(const LayoutSpec& L, const TOndrelAll& src)
{
    auto e = std::make_unique<TOndrelAll>(src);
    const int n = src.RealMissionCnt;
    e->ViewStartTime = n > 0 ? TruncToMinute(src.td[0].Time) : 0;
    e->ViewEndTime = n > 0 ? TruncToMinute(src.td[n - 1].Time) : 0;
    if (L.ruisekiCnt == kNo)
        e->RuisekiCnt = -1;
    if (L.program == kNo)
        e->ProgramOffset = e->ProgramDate = e->RetrieveOffset = e->RetrieveDate = 0;
    if (L.first == kNo)
        e->FirstOffset = e->FirstDate = 0;
    if (L.lastMaxMin == kNo)
        e->LastMaxTemp = e->LastMinTemp = 0;
    if (L.appVer == kNo) {
        e->DataReadAppVer = Text<32>("");
        e->TimeAdjusted = false;
    }
    return e;
}

const std::uint8_t* Raw(const TOndrelAll& r)
{
    return reinterpret_cast<const std::uint8_t*>(&r);
}

// Byte comparison that names the first differing offset.
::testing::AssertionResult SameBytes(const TOndrelAll& a, const TOndrelAll& b)
{
    for (std::size_t i = 0; i < sizeof(TOndrelAll); ++i)
        if (Raw(a)[i] != Raw(b)[i])
            return ::testing::AssertionFailure()
                   << "records differ first at byte " << i << ": " << int(Raw(a)[i]) << " vs " << int(Raw(b)[i]);
    return ::testing::AssertionSuccess();
}

Bytes FileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    return Bytes(data.begin(), data.end());
}

void WriteBytes(const QString& path, const Bytes& b)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size())), qint64(b.size()));
}

std::string Std(const QString& s)
{
    return s.toStdString();
}

// ---- the seven layouts ---------------------------------------------------

class LayoutTest : public ::testing::TestWithParam<LayoutSpec> {};

TEST_P(LayoutTest, ConvertsToCurrentRecord)
{
    const LayoutSpec& L = GetParam();
    const auto src = SampleRecord(5);
    const Bytes file = Encode(L, *src);

    const MeasurementReadResult read = ReadMeasurementBytes(file, "a.thm");
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.sourceLayout, L.version);
    EXPECT_TRUE(SameBytes(*read.record, *ExpectedCurrent(L, *src)));
    // The view period follows the samples, not what older layouts stored at 224..239.
    EXPECT_EQ(read.record->ViewStartTime, At(2024, 5, 1, 10, 0, 0, 0));
    EXPECT_EQ(read.record->ViewEndTime, At(2024, 5, 1, 10, 40, 0, 0));

    // Saved again, it is a current-layout file that reads back to the same record.
    QTemporaryDir dir;
    const std::string path = Std(dir.filePath("again.thm"));
    ASSERT_TRUE(WriteMeasurementFile(path, *read.record).ok);
    const MeasurementReadResult again = ReadMeasurementFile(path);
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_EQ(again.sourceLayout, "01.9");
    EXPECT_TRUE(SameBytes(*again.record, *read.record));
}

TEST_P(LayoutTest, SampleCountLimits)
{
    const LayoutSpec& L = GetParam();
    struct Case {
        int count;
        bool opens;
    };
    const Case cases[] = {
        {-1, false},          {0, !L.samplesRequired},   {1, true},
        {kSampleSlots, true}, {kSampleSlots + 1, false}, {0x7fffffff, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const auto src = SampleRecord(c.count);
        const MeasurementReadResult read = ReadMeasurementBytes(Encode(L, *src), "n.thm");
        ASSERT_EQ(read.ok, c.opens) << read.message;
        if (!c.opens) {
            EXPECT_EQ(read.error, MeasurementFileError::NotDataFile);
            EXPECT_EQ(read.message, NotDataFileMessage("n.thm"));
            EXPECT_FALSE(read.record);
            continue;
        }
        EXPECT_TRUE(SameBytes(*read.record, *ExpectedCurrent(L, *src)));
    }
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, LayoutTest, ::testing::ValuesIn(kSpecs), [](const auto& info) {
    std::string name = std::string("v") + info.param.version;
    name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
    return name;
});

// ---- failures ------------------------------------------------------------

Bytes Current(int count = 5)
{
    return Encode(kSpecs[6], *SampleRecord(count));
}

struct FailureCase {
    const char* name;
    std::function<Bytes()> make;
    MeasurementFileError error;
};

TEST(MeasurementFileRead, FailureTable)
{
    const FailureCase cases[] = {
        {"empty file", [] { return Bytes{}; }, MeasurementFileError::NotDataFile},
        {"short header",
         [] {
             Bytes b = Current();
             b.resize(7);
             return b;
         },
         MeasurementFileError::NotDataFile},
        {"shorter than OndrelLength",
         [] {
             Bytes b = Current();
             b.pop_back();
             return b;
         },
         MeasurementFileError::NotDataFile},
        {"shorter than its layout, header says less",
         [] {
             Bytes b = Current();
             Put(b, 8, std::int32_t(12));
             b.resize(20000);
             return b;
         },
         MeasurementFileError::NotDataFile},
        {"unknown version",
         [] {
             Bytes b = Current();
             Put(b, 0, Text<4>("02.0"));
             return b;
         },
         MeasurementFileError::UnknownVersion},
        {"version with wrong length byte",
         [] {
             Bytes b = Current();
             b[0] = 3;
             return b;
         },
         MeasurementFileError::UnknownVersion},
        {"bad end mark",
         [] {
             Bytes b = Current();
             Put(b, 33168, Text<4>("END "));
             return b;
         },
         MeasurementFileError::NotDataFile},
        {"end mark of another layout",
         [] {
             Bytes b = Encode(kSpecs[1], *SampleRecord(5));
             Put(b, 0, Text<4>("01.5"));
             b.resize(33072);
             return b;
         },
         MeasurementFileError::NotDataFile},
        {"count above 2049", [] { return Current(2050); }, MeasurementFileError::NotDataFile},
        {"negative count", [] { return Current(-5); }, MeasurementFileError::NotDataFile},
        {"longer file opens",
         [] {
             Bytes b = Current();
             b.resize(b.size() + 1000, 0xEE);
             return b;
         },
         MeasurementFileError::None},
        {"header announces more than the record, file that long",
         [] {
             Bytes b = Current();
             Put(b, 8, std::int32_t(50000));
             b.resize(50000);
             return b;
         },
         MeasurementFileError::None},
        {"negative OndrelLength",
         [] {
             Bytes b = Current();
             Put(b, 8, std::int32_t(-1));
             return b;
         },
         MeasurementFileError::None},
    };
    QTemporaryDir dir;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("f.thm");
        WriteBytes(path, c.make());
        const MeasurementReadResult read = ReadMeasurementFile(Std(path));
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(bool(read.record), c.error == MeasurementFileError::None);
        switch (c.error) {
        case MeasurementFileError::NotDataFile:
            EXPECT_EQ(read.message, "ファイル(" + Std(path) + ")はサーモクロンのデータファイルではありません。");
            break;
        case MeasurementFileError::UnknownVersion:
            EXPECT_EQ(read.message,
                      "このファイルは開けません。\r\nOndrelを最新バージョンに更新してから\r\n開いてみてください。");
            break;
        default: EXPECT_EQ(read.message, "");
        }
    }
}

TEST(MeasurementFileRead, UnopenableFiles)
{
    QTemporaryDir dir;
    const std::string missing = Std(dir.filePath("missing.thm"));
    const std::string folder = Std(dir.path());
    for (const std::string& path : {missing, folder, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        const MeasurementReadResult read = ReadMeasurementFile(path);
        EXPECT_EQ(read.error, MeasurementFileError::CannotOpen);
        EXPECT_EQ(read.message, "ファイル(" + path + ")の読み込みに失敗しました。");
    }
}

// ---- view-period clamping ------------------------------------------------

TEST(MeasurementFileClamp, ViewPeriodCases)
{
    const TDateTime first = At(2024, 5, 1, 10, 0, 0, 0); // samples at 10:00:42 .. 10:40:42
    const TDateTime last = At(2024, 5, 1, 10, 40, 0, 0);
    const TDateTime inside1 = At(2024, 5, 1, 10, 10, 0, 0);
    const TDateTime inside2 = At(2024, 5, 1, 10, 20, 0, 0);
    struct Case {
        const char* name;
        int count;
        TDateTime start, end;
        TDateTime wantStart, wantEnd;
    };
    const Case cases[] = {
        {"wider than the samples", 5, first - 1, last + 1, first, last},
        {"inside stays", 5, inside1, inside2, inside1, inside2},
        {"exactly the samples", 5, first, last, first, last},
        {"start after end is left alone", 5, inside2, inside1, inside2, inside1},
        {"one sample", 1, 0, 99999, first, first},
        {"no samples: empty period", 0, inside1, inside2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = SampleRecord(c.count);
        r->ViewStartTime = c.start;
        r->ViewEndTime = c.end;
        EXPECT_TRUE(ClampViewPeriod(*r));
        EXPECT_EQ(r->ViewStartTime, c.wantStart);
        EXPECT_EQ(r->ViewEndTime, c.wantEnd);
    }

    auto bad = SampleRecord(kSampleSlots + 1);
    EXPECT_FALSE(ClampViewPeriod(*bad));
    EXPECT_EQ(bad->ViewEndTime, 99999.0);
}

// ---- writing ---------------------------------------------------------------

TEST(MeasurementFileWrite, RoundTripIsByteIdentical)
{
    // Padding, bytes past each text and unused slots hold noise: all of it
    // must come back exactly.
    auto r = std::make_unique<TOndrelAll>();
    std::mt19937 gen(1921);
    auto* raw = reinterpret_cast<std::uint8_t*>(r.get());
    for (std::size_t i = 0; i < sizeof(TOndrelAll); ++i)
        raw[i] = static_cast<std::uint8_t>(gen());
    const auto sample = SampleRecord(3);
    r->MeasID.len = 5;
    r->RealMissionCnt = 3;
    std::memcpy(r->td, sample->td, 3 * sizeof(TSample));
    r->ViewStartTime = TruncToMinute(r->td[0].Time);
    r->ViewEndTime = TruncToMinute(r->td[2].Time);
    r->headder.OndrelLength = 7; // the writer sets header and end mark
    r->EndDataMark.len = 0;

    QTemporaryDir dir;
    const QString path = dir.filePath("round.thm");
    const IoResult written = WriteMeasurementFile(Std(path), *r);
    ASSERT_TRUE(written.ok) << written.reason;

    auto image = std::make_unique<TOndrelAll>(*r);
    PrepareForWriting(*image);
    const Bytes bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), sizeof(TOndrelAll));
    EXPECT_EQ(std::memcmp(bytes.data(), image.get(), sizeof(TOndrelAll)), 0);
    EXPECT_EQ(std::memcmp(bytes.data(),
                          "\x04"
                          "01.9",
                          5),
              0);
    EXPECT_EQ(std::memcmp(bytes.data() + 33168,
                          "\x04"
                          " END",
                          5),
              0);

    const MeasurementReadResult read = ReadMeasurementFile(Std(path));
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_TRUE(SameBytes(*read.record, *image));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"round.thm"});
}

// Saving over an existing file that then fails must leave that file as it was.
TEST(MeasurementFileWrite, FailureKeepsPreviousFile)
{
    QTemporaryDir dir;
    const QString old = dir.filePath("old.thm");
    const Bytes previous = Current(2);
    WriteBytes(old, previous);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.thm"));
    const QString plainFile = dir.filePath("plain");
    WriteBytes(plainFile, Bytes{1, 2, 3});

    const auto record = SampleRecord(5);
    struct Case {
        const char* name;
        QString target;
        bool limitFileSize; // make write() fail part-way
    };
    const Case cases[] = {
        {"target is a folder", dir.filePath("folder.thm"), false},
        {"folder part is a file", plainFile + "/x.thm", false},
        {"folder does not take files", "/proc/ondrel-test.thm", false},
        {"write fails part-way", old, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IoResult written;
        if (c.limitFileSize) {
            // Works as root too: the file-size limit applies to every user.
            rlimit saved{};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
            rlimit small = saved;
            small.rlim_cur = 4096;
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            written = WriteMeasurementFile(Std(c.target), *record);
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
        } else {
            written = WriteMeasurementFile(Std(c.target), *record);
        }
        EXPECT_FALSE(written.ok);
        EXPECT_EQ(written.message, "ファイル(" + Std(c.target) + ")の書き込みに失敗しました。");
        EXPECT_FALSE(written.reason.empty());
    }
    EXPECT_EQ(FileBytes(old), previous);
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.thm")).isDir());
    EXPECT_EQ(FileBytes(plainFile), (Bytes{1, 2, 3}));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"folder.thm", "old.thm", "plain"}));
}

TEST(MeasurementFileWrite, ReplacesExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("same.thm");
    WriteBytes(path, Bytes(100, 0x55));
    const auto record = SampleRecord(4);
    ASSERT_TRUE(WriteMeasurementFile(Std(path), *record).ok);
    const MeasurementReadResult read = ReadMeasurementFile(Std(path));
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.record->RealMissionCnt, 4);
}

// ---- diagnostic log --------------------------------------------------------

TEST(MeasurementFileLog, WritesVersionClampAndFailureLines)
{
    QTemporaryDir dir;
    Settings settings(Std(dir.filePath("Ondrel.ini")));
    settings.SetValue(kProcessingAnalysis, 1);
    Log log(Std(dir.filePath("Ondrel.log")), &settings);

    const Bytes wide = Current(5); // view period 1.0 .. 99999.0
    ASSERT_TRUE(ReadMeasurementBytes(wide, "w.thm", &log).ok);
    ASSERT_FALSE(ReadMeasurementBytes(Current(3000), "c.thm", &log).ok);

    QFile f(dir.filePath("Ondrel.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string text = f.readAll().toStdString();
    EXPECT_NE(text.find("AppliVersion=01.9"), std::string::npos) << text;
    EXPECT_NE(text.find("dtWork=2024/05/01 10:00:00"), std::string::npos) << text;
    EXPECT_NE(text.find("dt.ViewStartTime=2024/05/01 10:00:00"), std::string::npos) << text;
    EXPECT_NE(text.find("dt.ViewEndTime=2024/05/01 10:40:00"), std::string::npos) << text;
    EXPECT_NE(text.find("ファイル読み込み失敗: RealMissionCnt 3000"), std::string::npos) << text;
}

} // namespace
