#include "support/ShellServicesFixture.h"

#include "BuildInfo.h"
#include "shell/DateTime.h"
#include "shell/IniFile.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

using namespace ondrel;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back("UNTERMINATED:" + text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

class LogTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        paths_ = OndrelPaths::Create();
        ASSERT_TRUE(paths_);
        settings_ = std::make_unique<Settings>(paths_->SettingsFile());
        log_ = std::make_unique<Log>(paths_->LogFile(), settings_.get());
        settings_->AttachLog(log_.get());
        log_->SetClockForTest([this] { return clock_; });
        log_->RestartLimit();
    }

    void SwitchOn() { settings_->SetValue(kProcessingAnalysis, 1); }
    void AdvanceMinutes(double m) { clock_ += m / 1440.0; }
    std::vector<std::string> LogLines() const { return Lines(ReadFile(paths_->LogFile())); }

    TDateTime clock_ = *TryEncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
    std::optional<OndrelPaths> paths_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Log> log_;
};

TEST_F(LogTest, LinesCarryATimeStampAndEndInCrLf)
{
    SwitchOn();
    log_->LogWrite("MainForm.FormCreate begin");
    AdvanceMinutes(1.5);
    log_->LogValue("FErrorMsg", "ファイルが開けません");
    log_->LogValue("RollOver", true);
    log_->LogValue("TempHighSet", false);

    EXPECT_EQ(ReadFile(paths_->LogFile()), "2024/03/05 14:07:09 MainForm.FormCreate begin\r\n"
                                           "2024/03/05 14:08:39 FErrorMsg=ファイルが開けません\r\n"
                                           "2024/03/05 14:08:39 RollOver=True\r\n"
                                           "2024/03/05 14:08:39 TempHighSet=False\r\n");
    EXPECT_EQ(log_->LastError(), "");
}

TEST_F(LogTest, SwitchOffWritesOnlyLogWriteAlways)
{
    log_->LogWrite("ordinary");
    EXPECT_FALSE(fs::exists(paths_->LogFile()));
    log_->LogWriteAlways("error reached the handler");
    log_->LogWrite("ordinary again");
    EXPECT_EQ(LogLines(), std::vector<std::string>{"2024/03/05 14:07:09 error reached the handler"});

    // Without settings the switch counts as off.
    Log bare(paths_->LogFile(), nullptr);
    bare.LogWrite("not written");
    EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(LogTest, ThirtyMinuteLimitWritesOneStopLineAndStoresTheSwitchOff)
{
    settings_->SetValues({0, 1, 2, 0, 0});
    settings_->IniAccess(true);
    SwitchOn();

    AdvanceMinutes(29);
    log_->LogWrite("at 29 min");
    AdvanceMinutes(1.0 / 60.0 * 59); // 29:59 — still within
    log_->LogWrite("at 29:59");
    AdvanceMinutes(2.0 / 60.0); // 30:01
    log_->LogWrite("after the limit");
    log_->LogWrite("later");
    AdvanceMinutes(60);
    log_->LogWrite("much later");

    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "2024/03/05 14:36:09 at 29 min",
                              "2024/03/05 14:37:08 at 29:59",
                              "2024/03/05 14:37:10 stop logging for limit 30 min",
                          }));
    EXPECT_EQ(settings_->Value(kProcessingAnalysis), 0);
    auto ini = IniFile::Open(paths_->SettingsFile());
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->ReadInteger("環境設定", "ProcessingAnalysis", -1), 0);
    EXPECT_EQ(ini->ReadInteger("環境設定", "温度単位選択", -1), 1);
    EXPECT_EQ(ini->ReadInteger("環境設定", "年月日表示選択", -1), 2);
}

TEST_F(LogTest, RestartingTheLimitAndSystemInfoBeginANewPeriod)
{
    SwitchOn();
    AdvanceMinutes(25);
    log_->RestartLimit();
    AdvanceMinutes(25);
    log_->LogWrite("50 min after start, 25 after restart");
    AdvanceMinutes(25);
    log_->LogSystemInfo();

    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 6u) << ReadFile(paths_->LogFile());
    EXPECT_EQ(lines[0], "2024/03/05 14:57:09 50 min after start, 25 after restart");
    const char* prefixes[] = {"ComputerName=", "UserName=", "OS=", "ProductName=", "Version="};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lines[std::size_t(i) + 1].rfind(std::string("2024/03/05 15:22:09 ") + prefixes[i], 0), 0u)
            << lines[std::size_t(i) + 1];
    EXPECT_EQ(lines[4], "2024/03/05 15:22:09 ProductName=Ondrel jp");
    EXPECT_EQ(lines[5], std::string("2024/03/05 15:22:09 Version=") + ONDREL_VERSION_TEXT);
    EXPECT_EQ(lines[3].rfind("2024/03/05 15:22:09 OS=Linux ", 0), 0u) << lines[3];
    EXPECT_EQ(log_->ProductVersion(), ONDREL_VERSION_TEXT);
}

TEST_F(LogTest, DeletePendingStartsAFreshFile)
{
    WriteFile(paths_->LogFile(), "2020/01/01 00:00:00 old session\r\n");
    log_->SetDeletePending(true);
    EXPECT_TRUE(log_->DeletePending());

    log_->LogWriteAlways("first of the new file");
    EXPECT_FALSE(log_->DeletePending());
    log_->LogWriteAlways("second");
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"2024/03/05 14:07:09 first of the new file", "2024/03/05 14:07:09 second"}));
}

TEST_F(LogTest, AnUnwritableLogIsSkippedAndRemembered)
{
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"missing folder", InHome("gone/Ondrel.log")},
        {"folder in its place", paths_->LogFolder()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log log(c.file, settings_.get());
        settings_->SetValue(kProcessingAnalysis, 1);
        log.SetDeletePending(true);
        EXPECT_NO_THROW(log.LogWrite("lost"));
        EXPECT_NO_THROW(log.LogWriteAlways("lost too"));
        EXPECT_NE(log.LastError().find(c.file), std::string::npos) << log.LastError();
    }
    EXPECT_TRUE(fs::is_directory(paths_->LogFolder()));
}

} // namespace

TEST_F(LogTest, ScopeWritesBeginAndEndOnEveryPathOut)
{
    SwitchOn();
    const auto leaveEarly = [&](bool early) {
        const LogScope scope(log_.get(), "Form.Action");
        if (early)
            return;
        log_->LogWrite("work");
    };
    leaveEarly(false);
    leaveEarly(true);
    try {
        const LogScope scope(log_.get(), "Form.Throwing");
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    const std::vector<std::string> lines = LogLines();
    const std::vector<std::string> expected = {
        "Form.Action begin", "work", "Form.Action end", "Form.Action begin", "Form.Action end", "Form.Throwing begin",
        "Form.Throwing end"};
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(20), expected[i]);
}

TEST_F(LogTest, WithoutALogNothingIsWrittenAnywhere)
{
    SwitchOn();
    EXPECT_EQ(&LogOf(nullptr), &Log::Off());
    EXPECT_EQ(&LogOf(log_.get()), log_.get());
    EXPECT_FALSE(Log::Off().Enabled());
    EXPECT_TRUE(log_->Enabled());
    {
        const LogScope scope(nullptr, "Nobody");
        LogOf(nullptr).LogWriteAlways("lost");
        LogOf(nullptr).LogSystemInfo();
    }
    EXPECT_EQ(Log::Off().LastError(), "");
    EXPECT_TRUE(Log::Off().FileName().empty());
    EXPECT_FALSE(fs::exists(paths_->LogFile()));
}
