// The recent-file list and its storage in the settings.
#include "shell/RecentFiles.h"
#include "shell/Settings.h"
#include "support/ShellServicesFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ondrel {
namespace {

class RecentFilesTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        settings = std::make_unique<Settings>(InHome("Ondrel.ini"));
    }
    std::vector<std::string> items(const RecentFiles& r)
    {
        std::vector<std::string> out;
        for (int i = 0; i < kRecentFileCount; ++i)
            if (r.InUse(i))
                out.push_back(r.At(i));
        return out;
    }
    std::vector<std::string> stored()
    {
        RecentFiles fresh;
        fresh.Load(*settings);
        return items(fresh);
    }
    std::unique_ptr<Settings> settings;
};

TEST_F(RecentFilesTest, NewPathGoesOnTopAndIsPersisted)
{
    RecentFiles r;
    r.Load(*settings);
    r.Update("/d/a.thm", *settings);
    r.Update("/d/b.thm", *settings);
    r.Update("/d/c.thm", *settings);
    EXPECT_EQ(items(r), (std::vector<std::string>{"/d/c.thm", "/d/b.thm", "/d/a.thm"}));
    EXPECT_EQ(stored(), items(r));
    EXPECT_EQ(r.Caption(0), "&0 /d/c.thm");
    EXPECT_EQ(r.Caption(5), "");
    EXPECT_EQ(RecentFiles::PathFromCaption(r.Caption(2)), "/d/a.thm");
}

TEST_F(RecentFilesTest, ExistingPathMovesUpWithoutDuplicate)
{
    RecentFiles r;
    for (const char* p : {"/a", "/b", "/c", "/d"})
        r.Update(p, *settings);
    r.Update("/b", *settings);
    EXPECT_EQ(items(r), (std::vector<std::string>{"/b", "/d", "/c", "/a"}));
    // Comparison is exact: another letter case is another entry.
    r.Update("/B", *settings);
    EXPECT_EQ(items(r), (std::vector<std::string>{"/B", "/b", "/d", "/c", "/a"}));
    EXPECT_EQ(stored(), items(r));
}

TEST_F(RecentFilesTest, KeepsTenAndDropsTheOldest)
{
    RecentFiles r;
    for (int i = 0; i < 12; ++i)
        r.Update("/f" + std::to_string(i), *settings);
    const auto list = items(r);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), "/f11");
    EXPECT_EQ(list.back(), "/f2");
    EXPECT_EQ(stored(), list);
}

TEST_F(RecentFilesTest, ShrunkListLeavesNoStaleKey)
{
    // A hand-edited file holding one path twice: after the update the
    // shorter list is what the next start reads.
    settings->SetRecentFile(0, "/x");
    settings->SetRecentFile(1, "/y");
    settings->SetRecentFile(2, "/x");
    RecentFiles r;
    r.Load(*settings);
    r.Update("/x", *settings);
    EXPECT_EQ(items(r), (std::vector<std::string>{"/x", "/y"}));
    EXPECT_EQ(stored(), items(r));
}

} // namespace
} // namespace ondrel
