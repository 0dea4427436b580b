// The data-window table and its same-data rules.
#include "shell/Cp932.h"
#include "shell/DataWindowTable.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ondrel {
namespace {

namespace fs = std::filesystem;

// The table holds pointers to these and never reads id.
struct FakeWindow {
    int id;
};

TEST(DataWindowTable, SlotsFillLowestFirstAndCount)
{
    // Slots are numbered from 1 to kDataFormSlots; LowestFreeSlot gives the smallest empty one, or
    // nullopt when every slot is full.
    DataWindowTable<FakeWindow> t;
    std::vector<FakeWindow> w(kDataFormSlots);
    EXPECT_EQ(t.LowestFreeSlot(), 1);
    for (int i = 1; i <= kDataFormSlots; ++i) {
        const auto slot = t.LowestFreeSlot();
        ASSERT_EQ(slot, i);
        t.Put(*slot, &w[i - 1]);
    }
    EXPECT_EQ(t.UsedCount(), kDataFormSlots);
    EXPECT_EQ(t.LowestFreeSlot(), std::nullopt);
    // Clearing slot 7 makes it the lowest free slot again; At returns null for an empty slot and
    // for numbers outside the range, such as 0 and 21.
    t.Clear(7);
    EXPECT_EQ(t.LowestFreeSlot(), 7);
    EXPECT_EQ(t.At(7), nullptr);
    EXPECT_EQ(t.At(0), nullptr);
    EXPECT_EQ(t.At(21), nullptr);
    t.Put(21, &w[0]); // outside the table: ignored
    EXPECT_EQ(t.UsedCount(), kDataFormSlots - 1);
    // Find returns the slot number of the window the predicate accepts: w[9] went into slot 10.
    EXPECT_EQ(t.Find([&](const FakeWindow& x) { return &x == &w[9]; }), 10);
}

TEST(SameDataFile, OtherSpellingsOfOneFileMatch)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fs::create_directories(root / "sub");
    const std::string file = (root / "sub" / "a.thm").string();
    std::ofstream(file) << "x";
    fs::create_symlink(root / "sub", root / "link");

    // Spellings through ., .. and a symlink match, a name differing only in case does not, and an
    // empty path never matches.
    EXPECT_TRUE(SameDataFile(file, (root / "sub" / "." / "a.thm").string()));
    EXPECT_TRUE(SameDataFile(file, (root / "sub" / ".." / "sub" / "a.thm").string()));
    EXPECT_TRUE(SameDataFile(file, (root / "link" / "a.thm").string()));
    EXPECT_FALSE(SameDataFile(file, (root / "sub" / "A.thm").string()));
    EXPECT_FALSE(SameDataFile("", ""));
    EXPECT_FALSE(SameDataFile(file, ""));
}

TEST(SameDownload, NeedsUnsavedWindowAndTheSameMission)
{
    auto rec = std::make_unique<TOndrelAll>();
    StoreString(rec->MeasID, "冷蔵庫A");
    StoreString(rec->ROMStr, "2100000012345678");
    rec->StartTime = 45000.5;
    LoggerMissionIdentity logger{std::string(RawString(rec->MeasID)), "2100000012345678", 45000.5};

    // An empty saved name marks an unsaved window; it matches only when the title, the ROM text
    // and the start time all agree, down to a millisecond.
    EXPECT_TRUE(SameDownload("", *rec, logger));
    EXPECT_FALSE(SameDownload("/saved.thm", *rec, logger));
    auto other = logger;
    other.startTime += 1.0 / 86400000.0; // one millisecond later
    EXPECT_FALSE(SameDownload("", *rec, other));
    other = logger;
    other.romStr = "2100000012345679";
    EXPECT_FALSE(SameDownload("", *rec, other));
    other = logger;
    other.measId += " ";
    EXPECT_FALSE(SameDownload("", *rec, other));
}

} // namespace
} // namespace ondrel
