#include "support/ShellServicesFixture.h"

#include "shell/Environment.h"

#include <filesystem>

using namespace ondrel;
namespace fs = std::filesystem;

namespace {

class EnvironmentTest : public test::TempHomeTest {};

TEST_F(EnvironmentTest, OneCallBuildsTheTreeReadsTheSettingsAndConnectsTheLog)
{
    fs::create_directories(InHome("Zantri/Ondrel"));
    WriteFile(InHome("Zantri/Ondrel/Ondrel.ini"), "[環境設定]\r\n温度単位選択=1\r\nProcessingAnalysis=1\r\n");

    std::string error;
    auto env = OndrelEnvironment::Create(&error);
    ASSERT_TRUE(env) << error;
    EXPECT_TRUE(fs::is_directory(env->paths().LogFolder()));
    EXPECT_EQ(env->settings().FileName(), env->paths().SettingsFile());
    EXPECT_EQ(env->log().FileName(), env->paths().LogFile());
    EXPECT_EQ(env->settings().Value(kTempUnit), 1);
    EXPECT_TRUE(env->settings().LogSwitch());

    // The settings log through the environment's log.
    env->settings().IniAccess(true);
    EXPECT_NE(ReadFile(env->paths().LogFile()).find(" IniAccess begin\r\n"), std::string::npos);
}

TEST_F(EnvironmentTest, FailsWithTheFolderMessage)
{
    WriteFile(InHome("Zantri"), "");
    std::string error;
    EXPECT_EQ(OndrelEnvironment::Create(&error), nullptr);
    EXPECT_NE(error.find(InHome("Zantri")), std::string::npos) << error;
}

} // namespace
