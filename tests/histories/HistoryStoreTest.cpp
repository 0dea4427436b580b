// The settings history and the download history stores on a temporary
// data root: naming, the 300 limit, ignored names, failures, statistics and
// the one-time copy of an older settings history.
#include "support/MeasurementFixtures.h"
#include "histories/DownloadHistoryStore.h"
#include "histories/HistoryStore.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "support/ShellServicesFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

using namespace ondrel;
namespace fs = std::filesystem;

namespace {

// Gives 2024-01-31 23:00:00 plus the given seconds as a fraction of a day; Clock(59) names a file
// "20240131230059_…".
TDateTime Clock(int second)
{
    return *TryEncodeDateTime(2024, 1, 31, 23, 0, 0, 0) + second / 86400.0;
}

// The two stores behind one face, so the shared rules are tested on both.
struct SettingsStore {
    using Store = TDMHistory;
    // The history file extension; names with any other extension are not listed.
    static constexpr const char* kExt = "cfg";
    // The size of one history record in bytes; Plant writes files of exactly this size.
    static constexpr std::size_t kRecordSize = 224;
    static std::string Folder(const OndrelPaths& p) { return p.SettingsHistoryFolder(); }
    // Stores a blank record whose Interval carries the tag, so a later read can tell entries
    // apart.
    static IoResult Put(Store& s, const std::string& id, int tag)
    {
        TSokuteiJouken sj{};
        sj.Interval = tag;
        return s.PutSokuteiJouken(id, sj);
    }
    // Tag of entry idx, or -1 when the record was left unchanged.
    static int Tag(const Store& s, int idx, IoResult* status = nullptr)
    {
        TSokuteiJouken sj{};
        // Starting at -1 shows whether Get left the record alone.
        sj.Interval = -1;
        const IoResult st = s.GetSokuteiJouken(idx, sj);
        if (status)
            *status = st;
        return sj.Interval;
    }
    static void Delete(Store& s, int idx) { s.DeleteSokuteiJouken(idx); }
};

struct DownloadStore {
    using Store = TDMDownloadHistory;
    static constexpr const char* kExt = "Tdd";
    static constexpr std::size_t kRecordSize = 240;
    static std::string Folder(const OndrelPaths& p) { return p.DownloadHistoryFolder(); }
    static IoResult Put(Store& s, const std::string& id, int tag)
    {
        // Download entries take their id from the record's ROMStr, so the id is stored there
        // rather than passed on its own.
        auto dt = test::ZeroedRecord();
        StoreString(dt->ROMStr, id);
        dt->Interval = tag;
        return s.PutDownloadInfo(*dt, 0);
    }
    static int Tag(const Store& s, int idx, IoResult* status = nullptr)
    {
        TDownloadInfo info{};
        info.Interval = -1;
        const IoResult st = s.GetDownloadInfo(idx, info);
        if (status)
            *status = st;
        return info.Interval;
    }
    static void Delete(Store& s, int idx) { s.DeleteDownloadInfo(idx); }
};

constexpr const char* kId = "3E0000001A2B3C21";

// Typed fixture: each store kind gets a temporary home, its paths and its own history folder.
template <typename T>
class HistoryStoreTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        paths_ = OndrelPaths::Create(Home(), "");
        ASSERT_TRUE(paths_);
        folder_ = T::Folder(*paths_);
    }

    // Maintain is the default; ReadOnly lists entries without deleting anything.
    std::unique_ptr<typename T::Store> Open(HistoryOpenMode mode = HistoryOpenMode::Maintain)
    {
        auto s = std::make_unique<typename T::Store>(*paths_, nullptr, mode);
        return s;
    }

    // A history file made by hand: "20240101000000_…" plus n seconds.
    std::string Name(int n, const std::string& id = kId) const
    {
        // n seconds are added as a fraction of a day; Name(0) is "20240101000000_" followed by the
        // id and the extension.
        return FormatDateTime("yyyymmddhhnnss", *TryEncodeDateTime(2024, 1, 1, 0, 0, 0, 0) + n / 86400.0) + "_" + id
               + "." + T::kExt;
    }
    // Writes a zeroed record of the right size with the tag at the Interval offset, so Tag reads
    // it back without a Put.
    void Plant(const std::string& name, int tag = 0)
    {
        std::string bytes(T::kRecordSize, '\0');
        // Interval sits at offset 176 (settings) or 200 (downloads).
        std::memcpy(bytes.data() + (T::kRecordSize == 224 ? 176 : 200), &tag, sizeof tag);
        WriteFile(folder_ + "/" + name, bytes);
    }
    bool Exists(const std::string& name) const { return fs::exists(folder_ + "/" + name); }

    std::optional<OndrelPaths> paths_;
    std::string folder_;
};

using StoreKinds = ::testing::Types<SettingsStore, DownloadStore>;
TYPED_TEST_SUITE(HistoryStoreTest, StoreKinds);

// The file is named after the clock time and the id, and it holds exactly one record.
TYPED_TEST(HistoryStoreTest, PutNamesTheFileByTimeAndIdAndReadsBack)
{
    auto s = this->Open();
    s->SetClockForTest([] { return Clock(59); });
    ASSERT_TRUE(TypeParam::Put(*s, kId, 42).ok);
    const std::string name = std::string("20240131230059_") + kId + "." + TypeParam::kExt;
    ASSERT_EQ(s->History(), std::vector<std::string>{name});
    EXPECT_EQ(fs::file_size(this->folder_ + "/" + name), TypeParam::kRecordSize);
    EXPECT_EQ(TypeParam::Tag(*s, 0), 42);
    // Another store sees it at the next start.
    EXPECT_EQ(this->Open()->History(), std::vector<std::string>{name});
}

// Index 299 is the newest entry, so History runs oldest first. Putting into a full list of 300
// removes entry 0 and deletes its file.
TYPED_TEST(HistoryStoreTest, ThreeHundredEntriesAtMost)
{
    for (int i = 0; i < 300; ++i)
        this->Plant(this->Name(i), i);
    auto s = this->Open();
    ASSERT_EQ(s->Count(), 300);
    s->SetClockForTest([] { return Clock(0); });
    ASSERT_TRUE(TypeParam::Put(*s, kId, 1000).ok);
    EXPECT_EQ(s->Count(), 300);
    EXPECT_FALSE(this->Exists(this->Name(0))); // the oldest file went with its entry
    EXPECT_EQ(s->History().front(), this->Name(1));
    EXPECT_EQ(TypeParam::Tag(*s, 299), 1000); // the new entry is the newest
}

// Of 303 files, both modes list the newest 300 (Name(3) to Name(302)), but only Maintain deletes
// the three oldest files.
TYPED_TEST(HistoryStoreTest, OpeningTrimsTheOldestOrOnlyLooks)
{
    for (int i = 0; i < 303; ++i)
        this->Plant(this->Name(i), i);
    {
        auto look = this->Open(HistoryOpenMode::ReadOnly);
        EXPECT_EQ(look->Count(), 300);
        EXPECT_EQ(look->History().front(), this->Name(3));
        EXPECT_TRUE(this->Exists(this->Name(0)));
    }
    auto s = this->Open();
    EXPECT_EQ(s->Count(), 300);
    EXPECT_EQ(TypeParam::Tag(*s, 0), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(this->Exists(this->Name(i))) << i;
}

// Only a regular file with 14 digits, an underscore, a 16-character id and the store's extension
// is listed. A wrong separator or extension, a dotted temporary name, or a folder with a valid
// name is ignored.
TYPED_TEST(HistoryStoreTest, OnlyNamesOfThePatternAreListed)
{
    const std::string ext = TypeParam::kExt;
    this->Plant(this->Name(1));
    this->Plant(this->Name(2, "3E0000001A2B3C2"));   // one character short
    this->Plant(this->Name(3, "3E0000001A2B3C211")); // one character long
    this->Plant(std::string("20240101000004-") + kId + "." + ext);
    this->Plant(std::string("20240101000005_") + kId + ".thm");
    this->Plant(std::string(".20240101000006_") + kId + "." + ext + ".tmp1234abcd");
    fs::create_directories(this->folder_ + "/" + this->Name(7)); // a folder, not a file
    EXPECT_EQ(this->Open()->History(), std::vector<std::string>{this->Name(1)});
}

// A Put with a 3-character id is listed until the store is reopened; the folder scan then skips
// the name because it does not match the pattern.
TYPED_TEST(HistoryStoreTest, OddIdIsListedNowButNotAtTheNextStart)
{
    auto s = this->Open();
    s->SetClockForTest([] { return Clock(1); });
    ASSERT_TRUE(TypeParam::Put(*s, "ABC", 7).ok);
    ASSERT_EQ(s->Count(), 1);
    EXPECT_EQ(TypeParam::Tag(*s, 0), 7);
    EXPECT_EQ(this->Open()->Count(), 0);
}

// The file stays inside the folder because its name contains no '/'.
TYPED_TEST(HistoryStoreTest, IdCannotLeadOutOfTheFolder)
{
    auto s = this->Open();
    s->SetClockForTest([] { return Clock(1); });
    ASSERT_TRUE(TypeParam::Put(*s, "../../x/../../../y", 7).ok);
    ASSERT_EQ(s->Count(), 1);
    EXPECT_EQ(s->History()[0].find('/'), std::string::npos);
    EXPECT_TRUE(this->Exists(s->History()[0]));
}

// A second Put in the same second for the same id replaces the first entry, so the newest tag wins
// and only one entry is left.
TYPED_TEST(HistoryStoreTest, SameSecondSameLoggerKeepsOneEntry)
{
    auto s = this->Open();
    s->SetClockForTest([] { return Clock(5); });
    ASSERT_TRUE(TypeParam::Put(*s, kId, 1).ok);
    ASSERT_TRUE(TypeParam::Put(*s, kId, 2).ok);
    ASSERT_EQ(s->Count(), 1);
    EXPECT_EQ(TypeParam::Tag(*s, 0), 2);
    TypeParam::Delete(*s, 0);
    EXPECT_EQ(s->Count(), 0);
}

// An index past the end or below zero returns an ok status and leaves the record untouched.
TYPED_TEST(HistoryStoreTest, GetOutsideTheListLeavesTheRecord)
{
    this->Plant(this->Name(1), 5);
    auto s = this->Open();
    for (int idx : {1, 2, -1}) {
        IoResult st;
        EXPECT_EQ(TypeParam::Tag(*s, idx, &st), -1) << idx;
        EXPECT_TRUE(st.ok);
    }
}

TYPED_TEST(HistoryStoreTest, DeleteOneOrAll)
{
    for (int i = 0; i < 3; ++i)
        this->Plant(this->Name(i), i);
    auto s = this->Open();
    TypeParam::Delete(*s, 1);
    EXPECT_EQ(s->History(), (std::vector<std::string>{this->Name(0), this->Name(2)}));
    EXPECT_FALSE(this->Exists(this->Name(1)));
    // An index past the end changes nothing, while -1 deletes every entry and its file.
    TypeParam::Delete(*s, 5); // nothing there: nothing happens
    EXPECT_EQ(s->Count(), 2);
    TypeParam::Delete(*s, -1);
    EXPECT_EQ(s->Count(), 0);
    EXPECT_FALSE(this->Exists(this->Name(0)));
    EXPECT_FALSE(this->Exists(this->Name(2)));
}

// Files are read only when an entry is fetched, so a file cut short by one byte or deleted after
// opening fails with the read-failed message.
TYPED_TEST(HistoryStoreTest, UnreadableFileIsFatal)
{
    this->Plant(this->Name(1), 5);
    this->Plant(this->Name(2), 6);
    auto s = this->Open();
    fs::resize_file(this->folder_ + "/" + this->Name(1), TypeParam::kRecordSize - 1);
    fs::remove(this->folder_ + "/" + this->Name(2));
    for (int idx : {0, 1}) {
        IoResult st;
        EXPECT_EQ(TypeParam::Tag(*s, idx, &st), -1) << idx;
        EXPECT_FALSE(st.ok);
        EXPECT_EQ(st.message, kHistoryReadFailedMessage);
    }
}

// When a regular file takes the folder's place, Put fails with the write-failed message and
// nothing is listed.
TYPED_TEST(HistoryStoreTest, UnwritableFolderIsFatalAndListsNothing)
{
    auto s = this->Open();
    fs::remove_all(this->folder_);
    this->WriteFile(this->folder_, "not a folder");
    const IoResult st = TypeParam::Put(*s, kId, 1);
    EXPECT_FALSE(st.ok);
    EXPECT_EQ(st.message, kHistoryWriteFailedMessage);
    EXPECT_EQ(s->Count(), 0);
}

// A missing folder opens as an empty list, and Put creates the folder.
TYPED_TEST(HistoryStoreTest, MissingFolderIsCreatedOnPut)
{
    fs::remove_all(this->folder_);
    auto s = this->Open();
    EXPECT_EQ(s->Count(), 0);
    ASSERT_TRUE(TypeParam::Put(*s, kId, 3).ok);
    EXPECT_EQ(TypeParam::Tag(*s, 0), 3);
}

// ------------------------------------------------------------ statistics

std::unique_ptr<TOndrelAll> Samples(std::initializer_list<double> temps)
{
    auto dt = test::ZeroedRecord();
    int i = 0;
    for (double t : temps)
        dt->td[i++].Temp = t;
    dt->RealMissionCnt = i;
    return dt;
}

TEST(DownloadStatistics, InTheUnitOfTheDownloadFromRoundedSamples)
{
    struct Case {
        const char* name;
        std::initializer_list<double> temps;
        int unit;
        double ave, max, min;
    };
    const Case cases[] = {
        {"no samples", {}, 0, 0.0, -99999.0, 99999.0},
        {"halves to even", {20.25, 20.75}, 0, 20.5, 20.8, 20.2},
        {"Fahrenheit", {20.0, 25.0, -40.0}, 1, (68.0 + 77.0 - 40.0) / 3, 77.0, -40.0},
        // 21.3 °C is 70.34 °F: the tenth is taken after the conversion.
        {"Fahrenheit rounded after conversion", {21.3}, 1, 70.3, 70.3, 70.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDownloadInfo info = MakeDownloadInfo(*Samples(c.temps), c.unit);
        EXPECT_EQ(info.RealMissionCnt, static_cast<int>(c.temps.size()));
        EXPECT_DOUBLE_EQ(info.AveTemp, c.ave);
        EXPECT_DOUBLE_EQ(info.MaxTemp, c.max);
        EXPECT_DOUBLE_EQ(info.MinTemp, c.min);
    }
}

// The text fields, the start, the interval, the rollover flag and the count are taken from the
// record unchanged, and Version is 0.
TEST(DownloadStatistics, SummaryTakesTheRecordsFields)
{
    auto dt = Samples({10.0});
    StoreString(dt->KataBan, "DS1921H-F5");
    StoreString(dt->MeasID, "冷蔵庫");
    StoreString(dt->Memo1, "m1");
    StoreString(dt->Memo2, "m2");
    dt->StartTime = Clock(0);
    dt->Interval = 15;
    dt->RollOver = true;
    dt->RuisekiCnt = 777;
    const TDownloadInfo info = MakeDownloadInfo(*dt, 0);
    EXPECT_EQ(info.Version, 0);
    EXPECT_EQ(ReadString(info.KataBan), "DS1921H-F5");
    EXPECT_EQ(ReadString(info.MeasID), "冷蔵庫");
    EXPECT_EQ(ReadString(info.Memo1), "m1");
    EXPECT_EQ(ReadString(info.Memo2), "m2");
    EXPECT_EQ(info.StartTime, Clock(0));
    EXPECT_EQ(info.Interval, 15);
    EXPECT_TRUE(info.RollOver);
    EXPECT_EQ(info.RuisekiCnt, 777);
}

TEST(DownloadStatistics, DamagedCountDoesNotReadPastTheSamples)
{
    auto dt = Samples({10.0});
    dt->RealMissionCnt = 100000;
    // A count larger than the record can hold is limited to kSampleSlots.
    EXPECT_EQ(MakeDownloadInfo(*dt, 0).RealMissionCnt, kSampleSlots);
}

// ------------------------------------------------------------ settings history specifics

class SettingsHistoryTest : public test::TempHomeTest {};

// kProcessingAnalysis set to 1 makes the store write a log line naming PutSokuteiJouken; the
// password is saved in the history file but does not appear in the log.
TEST_F(SettingsHistoryTest, PasswordIsInTheFileButNotInTheLog)
{
    const auto paths = OndrelPaths::Create(Home(), "");
    ASSERT_TRUE(paths);
    Settings settings(paths->SettingsFile());
    settings.SetValue(kProcessingAnalysis, 1);
    Log log(paths->LogFile(), &settings);
    TDMHistory s(*paths, &log);
    s.SetClockForTest([] { return Clock(2); });
    TSokuteiJouken sj{};
    StoreString(sj.MeasID, "倉庫");
    StoreString(sj.PassWord, "Qz9!");
    ASSERT_TRUE(s.PutSokuteiJouken(kId, sj).ok);
    TSokuteiJouken back{};
    ASSERT_TRUE(s.GetSokuteiJouken(0, back).ok);

    const std::string file = ReadFile(s.PathOf(0));
    EXPECT_NE(file.find("Qz9!"), std::string::npos);
    const std::string logText = ReadFile(paths->LogFile());
    EXPECT_NE(logText.find("PutSokuteiJouken"), std::string::npos); // the log was written
    EXPECT_EQ(logText.find("Qz9!"), std::string::npos);
}

// The data root and the program folder are kept apart, and the old settings history lies at
// prog/OndrelCfg.
class OldHistoryCopyTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        paths_ = OndrelPaths::Create(InHome("data"), InHome("prog/ondrel"));
        ASSERT_TRUE(paths_);
        oldFolder_ = InHome("prog/OndrelCfg");
        fs::create_directories(oldFolder_);
    }
    std::optional<OndrelPaths> paths_;
    std::string oldFolder_;
};

// Copies only names of the valid pattern and keeps a file that already exists in the new folder.
// It then stores flag 1 in the settings file, so a later call copies nothing; a fresh store lists
// the two files, a and b.
TEST_F(OldHistoryCopyTest, CopiesOncePerSettingsFileAndNeverOverwrites)
{
    const std::string a = std::string("20200101000000_") + kId + ".cfg";
    const std::string b = std::string("20200102000000_") + kId + ".cfg";
    const std::string c = std::string("20200103000000_") + kId + ".cfg";
    const std::string odd = "20200101000000_ABC.cfg";
    WriteFile(oldFolder_ + "/" + a, std::string(224, 'A'));
    WriteFile(oldFolder_ + "/" + b, std::string(224, 'B'));
    WriteFile(oldFolder_ + "/" + odd, std::string(224, 'O'));
    fs::create_directories(paths_->SettingsHistoryFolder());
    WriteFile(paths_->SettingsHistoryFolder() + "/" + b, std::string(224, 'N'));

    Settings settings(paths_->SettingsFile());
    ASSERT_EQ(settings.OldHistoryCopyFlag(), 0);
    OldHistoryCopy(*paths_, settings, nullptr);
    EXPECT_EQ(ReadFile(paths_->SettingsHistoryFolder() + "/" + a), std::string(224, 'A'));
    EXPECT_EQ(ReadFile(paths_->SettingsHistoryFolder() + "/" + b), std::string(224, 'N'));
    EXPECT_FALSE(fs::exists(paths_->SettingsHistoryFolder() + "/" + odd));
    EXPECT_EQ(Settings(paths_->SettingsFile()).OldHistoryCopyFlag(), 1);

    // A second start does not copy again.
    WriteFile(oldFolder_ + "/" + c, std::string(224, 'C'));
    OldHistoryCopy(*paths_, settings, nullptr);
    EXPECT_FALSE(fs::exists(paths_->SettingsHistoryFolder() + "/" + c));
    EXPECT_EQ(TDMHistory(*paths_, nullptr).Count(), 2);
}

// Even with no old folder to copy from, the flag is still saved as 1.
TEST_F(OldHistoryCopyTest, NoOldFolderStillSetsTheFlag)
{
    fs::remove_all(oldFolder_);
    Settings settings(paths_->SettingsFile());
    OldHistoryCopy(*paths_, settings, nullptr);
    EXPECT_EQ(Settings(paths_->SettingsFile()).OldHistoryCopyFlag(), 1);
}

} // namespace
