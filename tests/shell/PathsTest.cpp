#include "support/ShellServicesFixture.h"

#include "shell/Paths.h"

#include <QCoreApplication>

#include <filesystem>

using namespace ondrel;
namespace fs = std::filesystem;

namespace {

class PathsTest : public test::TempHomeTest {};

TEST_F(PathsTest, BuildsTheTreeBelowOndrelHome)
{
    std::string error;
    auto paths = OndrelPaths::Create(&error);
    ASSERT_TRUE(paths) << error;

    const std::string base = Home() + "/Zantri/Ondrel";
    EXPECT_EQ(paths->DataRoot(), Home());
    EXPECT_EQ(paths->MakerFolder(), Home() + "/Zantri");
    EXPECT_EQ(paths->ProgramDataFolder(), base);
    EXPECT_EQ(paths->SettingsHistoryFolder(), base + "/OndrelCfg");
    EXPECT_EQ(paths->DownloadHistoryFolder(), base + "/OndrelTdd");
    EXPECT_EQ(paths->LogFolder(), base + "/log");
    EXPECT_EQ(paths->SettingsFile(), base + "/Ondrel.ini");
    EXPECT_EQ(paths->LogFile(), base + "/log/Ondrel.log");
    for (const auto& folder : {paths->MakerFolder(), paths->ProgramDataFolder(), paths->SettingsHistoryFolder(),
                               paths->DownloadHistoryFolder(), paths->LogFolder()})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    // Files are made by their owners, not by the tree.
    EXPECT_FALSE(fs::exists(paths->SettingsFile()));
    EXPECT_FALSE(fs::exists(paths->LogFile()));

    EXPECT_EQ(paths->ProgramFolder(), QCoreApplication::applicationDirPath().toStdString());
    EXPECT_EQ(paths->ProgramFile(), QCoreApplication::applicationFilePath().toStdString());
}

TEST_F(PathsTest, CreatesAMissingDataRootAndKeepsAnExistingTree)
{
    setenv("ONDREL_HOME", InHome("new/deeper").c_str(), 1);
    auto first = OndrelPaths::Create();
    ASSERT_TRUE(first);
    WriteFile(first->DownloadHistoryFolder() + "/keep.Tdd", "x");

    auto again = OndrelPaths::Create();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ProgramDataFolder(), InHome("new/deeper/Zantri/Ondrel"));
    EXPECT_EQ(ReadFile(again->DownloadHistoryFolder() + "/keep.Tdd"), "x");
}

TEST_F(PathsTest, EmptyOndrelHomeFallsBackToTheXdgDataFolder)
{
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_DATA_HOME", InHome("xdg").c_str(), 1);
    setenv("ONDREL_HOME", "", 1);

    std::string root = OndrelPaths::DataRootFromEnvironment();

    if (oldXdg)
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(root, InHome("xdg"));
}

// A file where a folder belongs stops the start with a message naming it.
TEST_F(PathsTest, AFolderThatCannotBeCreatedIsReported)
{
    for (std::string blocked : {"Zantri", "Zantri/Ondrel/OndrelTdd", "Zantri/Ondrel/log"}) {
        SCOPED_TRACE(blocked);
        fs::remove_all(InHome("Zantri"));
        fs::create_directories(fs::path(InHome(blocked)).parent_path());
        WriteFile(InHome(blocked), "not a folder");

        std::string error;
        auto paths = OndrelPaths::Create(&error);
        EXPECT_FALSE(paths);
        EXPECT_NE(error.find(InHome(blocked)), std::string::npos) << error;
        EXPECT_NE(error.find("フォルダを作成できません"), std::string::npos) << error;
    }
}

TEST_F(PathsTest, MigrationCopiesTheOldSettingsFileOnceAndNeverOverwrites)
{
    const std::string bin = InHome("bin");
    fs::create_directories(bin);
    const std::string program = bin + "/ondrel";
    WriteFile(program, "");
    WriteFile(bin + "/ondrel.ini", "[環境設定]\n温度単位選択=1\n");

    auto first = OndrelPaths::Create(Home(), program);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->MigratedSettingsFile());
    EXPECT_EQ(ReadFile(first->SettingsFile()), "[環境設定]\n温度単位選択=1\n");

    // The user changes the settings; a later start must not bring back the old file.
    WriteFile(first->SettingsFile(), "[環境設定]\n温度単位選択=0\n");
    auto second = OndrelPaths::Create(Home(), program);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->MigratedSettingsFile());
    EXPECT_EQ(ReadFile(second->SettingsFile()), "[環境設定]\n温度単位選択=0\n");

    // No temporary copy is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(second->ProgramDataFolder()))
        ++entries;
    EXPECT_EQ(entries, 4); // OndrelCfg, OndrelTdd, log, Ondrel.ini
}

TEST_F(PathsTest, NoMigrationWithoutAnOldSettingsFile)
{
    auto paths = OndrelPaths::Create(Home(), InHome("bin/ondrel"));
    ASSERT_TRUE(paths);
    EXPECT_FALSE(paths->MigratedSettingsFile());
    EXPECT_FALSE(fs::exists(paths->SettingsFile()));
}

} // namespace
