// Decoding a download: mirror + 2112-byte buffer -> TOndrelAll.
#include "support/MeasurementFixtures.h"
#include "logger/DataReadDecoder.h"
#include "logger/LoggerModels.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace ondrel;

namespace {

constexpr int kInterval = 10;

TDateTime MissionStart()
{
    return *TryEncodeDateTime(2024, 1, 10, 8, 30, 0, 0);
}

TDateTime PlusMinutes(TDateTime t, long long minutes)
{
    return t + static_cast<double>(minutes) / 1440.0;
}

// The byte the logger wrote for sample k: the log is a ring of 2048 bytes,
// so later samples overwrite earlier ones at k mod 2048.
std::uint8_t SampleByte(long long k)
{
    return static_cast<std::uint8_t>((k * 7 + 3) % 251);
}

std::vector<std::uint8_t> Buffer(int missionCnt, bool rollOver)
{
    std::vector<std::uint8_t> b(kDownloadBufferSize, 0xEE);
    b[26] = missionCnt & 0xFF;
    b[27] = (missionCnt >> 8) & 0xFF;
    b[28] = (missionCnt >> 16) & 0xFF;
    // Without roll-over the logger stops writing when the log is full.
    const int written = rollOver ? missionCnt : std::min(missionCnt, 2048);
    for (int k = 0; k < written; ++k)
        b[64 + k % 2048] = SampleByte(k);
    return b;
}

DataReadMirror Mirror(const char* kataBan, bool rollOver)
{
    DataReadMirror m;
    m.ROMStr = "3E0000001A2B3C21";
    m.KataBan = kataBan;
    m.MissionTime = MissionStart();
    StoreString(m.SokuteiJouken.MeasID, "冷蔵庫A");
    StoreString(m.SokuteiJouken.Memo1, "一階");
    StoreString(m.SokuteiJouken.Memo2, "北側");
    StoreString(m.SokuteiJouken.PassWord, "ab12");
    m.SokuteiJouken.Interval = kInterval;
    m.SokuteiJouken.RollOver = rollOver;
    m.SokuteiJouken.TempHigh = 30.0;
    m.SokuteiJouken.TempLow = -5.0;
    m.SokuteiJouken.TempHighSet = true;
    m.SokuteiJouken.TempLowSet = false;
    m.RuisekiCnt = 51234;
    m.ProgramDate = *TryEncodeDateTime(2024, 1, 10, 8, 20, 15, 0);
    m.ProgramOffset = -0.375;
    m.FirstDate = *TryEncodeDateTime(2023, 5, 1, 9, 0, 0, 0);
    m.FirstOffset = -0.375;
    m.LastMaxTemp = 41.5;
    m.LastMinTemp = -12.0;
    return m;
}

std::unique_ptr<TOndrelAll> Blank()
{
    auto r = test::ZeroedRecord();
    return r;
}

struct DownloadCase {
    const char* name;
    int missionCnt;
    bool rollOver;
    bool isRunning;
    long long retrieveAfterLastSample; // minutes from the last sample's logger time to the PC's now
    int expectedCount;
    long long firstSample; // sample number of entry 0
    bool timeAdjusted;
    long long shiftMinutes; // how far the times were moved
};

class DownloadCaseTest : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(DownloadCaseTest, SamplesTimesAndAdjustment)
{
    const DownloadCase& c = GetParam();
    const auto buffer = Buffer(c.missionCnt, c.rollOver);
    const TDateTime lastSample = PlusMinutes(MissionStart(), (c.missionCnt - 1LL) * kInterval);
    DataReadContext ctx;
    ctx.pcNow = PlusMinutes(lastSample, c.retrieveAfterLastSample) + 37.0 / 86400.0; // 37 s past the minute
    ctx.isRunning = c.isRunning;
    auto r = Blank();

    ASSERT_EQ(DecodeDataRead(Mirror("DS1921G-F50", c.rollOver), buffer, ctx, *r), 1);
    EXPECT_EQ(r->MissionCnt, c.missionCnt);
    ASSERT_EQ(r->RealMissionCnt, c.expectedCount);
    EXPECT_EQ(bool(r->TimeAdjusted), c.timeAdjusted);
    EXPECT_EQ(r->StartTime, MissionStart()); // the stored start is the logger's, adjusted or not
    for (int j : {0, 1, c.expectedCount / 2, c.expectedCount - 1}) {
        const long long k = c.firstSample + j;
        SCOPED_TRACE(j);
        EXPECT_DOUBLE_EQ(r->td[j].Temp, SampleByte(k) * 0.5 - 40.0);
        EXPECT_EQ(
            FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", r->td[j].Time),
            FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", PlusMinutes(MissionStart(), k * kInterval + c.shiftMinutes)));
    }
    EXPECT_EQ(r->ViewStartTime, TruncToMinute(r->td[0].Time));
    EXPECT_EQ(r->ViewEndTime, TruncToMinute(r->td[c.expectedCount - 1].Time));
    EXPECT_EQ(r->RetrieveDate, TruncToMinute(ctx.pcNow));
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, DownloadCaseTest,
    ::testing::Values(DownloadCase{"TenSamples", 10, false, true, 5, 10, 0, false, 0},
                      DownloadCase{"FullLogWithoutRollOver", 2048, false, false, 0, 2048, 0, false, 0},
                      DownloadCase{"ThreeThousandWithRollOver", 3000, true, false, 0, 2048, 952, false, 0},
                      DownloadCase{"ThreeThousandWithoutRollOver", 3000, false, false, 0, 2048, 0, false, 0},
                      // Running roll-over missions: the last sample a day away from now.
                      DownloadCase{"Running1439MinutesIsKept", 3000, true, true, 1439, 2048, 952, false, 0},
                      DownloadCase{"Running1440MinutesMovesLater", 3000, true, true, 1440, 2048, 952, true, 1440},
                      DownloadCase{"RunningLogClockAheadMovesEarlier", 3000, true, true, -1440, 2048, 952, true, -1440},
                      // 1445 minutes = 144 intervals + 5: one interval more when moving back.
                      DownloadCase{"RunningPartIntervalRoundsBack", 3000, true, true, -1445, 2048, 952, true, -1450},
                      DownloadCase{"PartIntervalForwardTruncates", 3000, true, true, 1445, 2048, 952, true, 1440},
                      // Only a running mission is re-based.
                      DownloadCase{"Stopped1440MinutesIsKept", 3000, true, false, 1440, 2048, 952, false, 0},
                      // Without overwritten samples the start is known.
                      DownloadCase{"Running2048IsKept", 2048, true, true, 5000, 2048, 0, false, 0}),
    [](const ::testing::TestParamInfo<DownloadCase>& info) { return std::string(info.param.name); });

struct ByteCase {
    const char* kataBan;
    std::uint8_t byte;
    double celsius;
};

TEST(DataReadDecoder, EachModelConvertsItsBytes)
{
    const ByteCase cases[] = {
        {"DS1921G-F50", 0, -40.0},  {"DS1921G-F50", 250, 85.0},  {"DS1921L-F50", 1, -39.5}, {"DS1921L-F51", 100, 10.0},
        {"DS1921L-F52", 255, 87.5}, {"DS1921L-F53", 80, 0.0},    {"DS1921Z-F5", 0, -5.5},   {"DS1921Z-F5", 255, 26.375},
        {"DS1921H-F5", 0, 14.5},    {"DS1921H-F5", 253, 46.125},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(std::string(c.kataBan) + " byte " + std::to_string(c.byte));
        auto buffer = Buffer(1, false);
        buffer[64] = c.byte;
        auto r = Blank();
        ASSERT_EQ(DecodeDataRead(Mirror(c.kataBan, false), buffer, DataReadContext{}, *r), 1);
        ASSERT_EQ(r->RealMissionCnt, 1);
        EXPECT_DOUBLE_EQ(r->td[0].Temp, c.celsius);
    }
}

TEST(DataReadDecoder, RecordTakesTheMirrorAndTheCircumstances)
{
    const DataReadMirror m = Mirror("DS1921H-F5", false);
    DataReadContext ctx;
    ctx.pcNow = *TryEncodeDateTime(2024, 1, 11, 9, 15, 42, 500);
    ctx.timeZoneBiasDays = -540.0 / 1440.0;
    ctx.productVersion = "1.0.3.0";
    auto r = Blank();
    ASSERT_EQ(DecodeDataRead(m, Buffer(10, false), ctx, *r), 1);

    EXPECT_EQ(ReadString(r->MeasID), "冷蔵庫A");
    EXPECT_EQ(ReadString(r->Memo1), "一階");
    EXPECT_EQ(ReadString(r->Memo2), "北側");
    EXPECT_EQ(ReadString(r->ROMStr), "3E0000001A2B3C21");
    EXPECT_EQ(ReadString(r->KataBan), "DS1921H-F5");
    EXPECT_EQ(r->Interval, kInterval);
    EXPECT_EQ(r->TempHigh, 30.0);
    EXPECT_EQ(r->TempLow, -5.0);
    EXPECT_TRUE(r->TempHighSet);
    EXPECT_FALSE(r->TempLowSet);
    EXPECT_FALSE(r->RollOver);
    EXPECT_EQ(r->RuisekiCnt, 51234);
    EXPECT_EQ(r->ProgramDate, m.ProgramDate);
    EXPECT_EQ(r->ProgramOffset, m.ProgramOffset);
    EXPECT_EQ(r->FirstDate, m.FirstDate);
    EXPECT_EQ(r->FirstOffset, m.FirstOffset);
    EXPECT_EQ(r->LastMaxTemp, 41.5);
    EXPECT_EQ(r->LastMinTemp, -12.0);
    EXPECT_EQ(r->RetrieveOffset, -0.375);
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", r->RetrieveDate), "2024/01/11 09:15:00.000");
    EXPECT_EQ(ReadString(r->DataReadAppVer), "1.0.3.0");
    EXPECT_EQ(r->td[0].Time, MissionStart());
}

TEST(DataReadDecoder, NoSamplesGivesAnEmptyRecord)
{
    auto r = Blank();
    ASSERT_EQ(DecodeDataRead(Mirror("DS1921G-F50", true), Buffer(0, true), DataReadContext{}, *r), 1);
    EXPECT_EQ(r->RealMissionCnt, 0);
    EXPECT_EQ(r->ViewStartTime, 0.0);
    EXPECT_EQ(r->ViewEndTime, 0.0);
}

TEST(DataReadDecoder, FailureLeavesTheRecordUntouched)
{
    struct Bad {
        const char* name;
        const char* kataBan;
        std::size_t size;
    };
    for (const Bad& bad : {Bad{"short buffer", "DS1921G-F50", 2111}, Bad{"unknown model", "DS1922L", 2112}}) {
        SCOPED_TRACE(bad.name);
        auto buffer = Buffer(10, false);
        buffer.resize(bad.size);
        auto r = Blank();
        std::memset(r.get(), 0x5A, sizeof(TOndrelAll));
        const auto before = std::make_unique<TOndrelAll>(*r);
        EXPECT_EQ(DecodeDataRead(Mirror(bad.kataBan, false), buffer, DataReadContext{}, *r), -1);
        EXPECT_EQ(std::memcmp(r.get(), before.get(), sizeof(TOndrelAll)), 0);
    }
}

TEST(DataReadDecoder, RunningRollOverWithoutIntervalDoesNotDivide)
{
    DataReadMirror m = Mirror("DS1921G-F50", true);
    m.SokuteiJouken.Interval = 0;
    DataReadContext ctx;
    ctx.isRunning = true;
    ctx.pcNow = PlusMinutes(MissionStart(), 100000);
    auto r = Blank();
    ASSERT_EQ(DecodeDataRead(m, Buffer(3000, true), ctx, *r), 1);
    EXPECT_FALSE(r->TimeAdjusted);
    EXPECT_EQ(r->RealMissionCnt, 2048);
}

} // namespace
