#include "support/ShellServicesFixture.h"

#include "shell/IniFile.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using namespace ondrel;
namespace fs = std::filesystem;

namespace {

class IniFileTest : public test::TempHomeTest {
protected:
    std::string File() const { return InHome("Ondrel.ini"); }
    int FilesInHome() const
    {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(Home()))
            ++n;
        return n;
    }
};

TEST_F(IniFileTest, JapaneseNamesAndValuesArePlainUtf8InTheFile)
{
    auto ini = IniFile::Open(File());
    ASSERT_TRUE(ini);
    EXPECT_TRUE(ini->WriteInteger("環境設定", "温度単位選択", 1));
    EXPECT_TRUE(ini->WriteString("履歴", "No.0", "/home/利用者/冷蔵庫 A.thm"));
    EXPECT_TRUE(ini->WriteInteger("環境設定", "年月日表示選択", 2));
    EXPECT_TRUE(ini->WriteInteger("環境設定", "温度単位選択", 0));

    EXPECT_EQ(ReadFile(File()), "[環境設定]\n温度単位選択=0\n年月日表示選択=2\n"
                                "[履歴]\nNo.0=/home/利用者/冷蔵庫 A.thm\n");

    auto again = IniFile::Open(File());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ReadString("履歴", "No.0", "-"), "/home/利用者/冷蔵庫 A.thm");
    EXPECT_EQ(again->ReadInteger("環境設定", "年月日表示選択", -1), 2);
    EXPECT_EQ(again->ReadString("履歴", "No.1", "none"), "none");
    EXPECT_EQ(again->ReadString("無い", "No.0", "none"), "none");
    EXPECT_EQ(FilesInHome(), 1) << "no temporary file may be left";
}

TEST_F(IniFileTest, ReadsHandWrittenFiles)
{
    // BOM, CR LF, blanks around names and values, ASCII case, a comment, and a
    // second section of the same name that private-profile readers ignore.
    WriteFile(File(), "\xEF\xBB\xBF; written by hand\r\n"
                      "[ Excel ]\r\n"
                      "  last_file =  /tmp/a b.xlsx  \r\n"
                      "[環境設定]\r\n"
                      "通信ポート選択=3\r\n"
                      "[EXCEL]\r\n"
                      "LAST_FILE=/tmp/second.xlsx\r\n");
    auto ini = IniFile::Open(File());
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->ReadString("EXCEL", "LAST_FILE", ""), "/tmp/a b.xlsx");
    EXPECT_EQ(ini->ReadInteger("環境設定", "通信ポート選択", 0), 3);
    EXPECT_EQ(ini->ReadString("環境設定", "; written by hand", "d"), "d");
}

TEST_F(IniFileTest, RewritingKeepsEverythingElseInPlace)
{
    WriteFile(File(), "; comment line\r\n"
                      "[OTHER]\r\n"
                      "Foo=bar\r\n"
                      "\r\n"
                      "[環境設定]\r\n"
                      "表示言語選択=0\r\n"
                      "未知のキー=そのまま\r\n"
                      "温度単位選択=0\r\n"
                      "\r\n"
                      "[Tail]\r\n"
                      "x=1\r\n");
    auto ini = IniFile::Open(File());
    ASSERT_TRUE(ini);
    ASSERT_TRUE(ini->WriteInteger("環境設定", "温度単位選択", 1));       // replaced in place
    ASSERT_TRUE(ini->WriteInteger("環境設定", "ProcessingAnalysis", 1)); // after the last key
    ASSERT_TRUE(ini->WriteString("EXCEL", "LAST_FILE", "/tmp/b.xlsx"));  // new section at the end
    ASSERT_TRUE(ini->WriteString("tail", "X", "2"));                     // same key, other case

    EXPECT_EQ(ReadFile(File()), "; comment line\n"
                                "[OTHER]\n"
                                "Foo=bar\n"
                                "\n"
                                "[環境設定]\n"
                                "表示言語選択=0\n"
                                "未知のキー=そのまま\n"
                                "温度単位選択=1\n"
                                "ProcessingAnalysis=1\n"
                                "\n"
                                "[Tail]\n"
                                "X=2\n"
                                "[EXCEL]\n"
                                "LAST_FILE=/tmp/b.xlsx\n");
}

TEST_F(IniFileTest, MalformedIntegersGiveTheDefault)
{
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"7", 7},    {" 7 ", 7},         {"-3", -3},  {"+5", 5},   {"2147483647", 2147483647},
        {"", -1},    {"abc", -1},        {"12a", -1}, {"1 2", -1}, {"0x10", -1},
        {"1.5", -1}, {"2147483648", -1}, {"-", -1},   {"+", -1},   {"１", -1},
    };
    auto ini = IniFile::Open(File());
    ASSERT_TRUE(ini);
    for (const auto& c : cases) {
        WriteFile(File(), std::string("[S]\nk=") + c.text + "\n");
        EXPECT_EQ(ini->ReadInteger("S", "k", -1), c.expected) << '"' << c.text << '"';
    }
}

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsCreatedByTheFirstWrite)
{
    auto ini = IniFile::Open(File());
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->ReadInteger("環境設定", "温度単位選択", 4), 4);
    EXPECT_EQ(ini->ReadString("EXCEL", "LAST_FILE", "d"), "d");
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_TRUE(ini->WriteString("EXCEL", "LAST_FILE", ""));
    EXPECT_EQ(ReadFile(File()), "[EXCEL]\nLAST_FILE=\n");
}

TEST_F(IniFileTest, AFileThatCannotBeOpenedGivesNoObjectAndTheRoutinesReturnDefaults)
{
    fs::create_directory(File()); // a folder where the file belongs
    EXPECT_EQ(IniFile::Open(File()), nullptr);
    EXPECT_EQ(IniFile::Open(""), nullptr);

    std::unique_ptr<IniFile> none;
    EXPECT_EQ(IniReadString(none.get(), "EXCEL", "LAST_FILE", "d"), "d");
    EXPECT_EQ(IniReadInteger(none.get(), "OLD_HISTORY", "COPY_FLG", 9), 9);
    IniWriteString(none.get(), "EXCEL", "LAST_FILE", "x");
    IniWriteInteger(none.get(), "OLD_HISTORY", "COPY_FLG", 1);
    EXPECT_TRUE(fs::is_directory(File()));
    EXPECT_EQ(FilesInHome(), 1);
}

// A value with a line break would add or change other entries.
TEST_F(IniFileTest, EntriesThatCannotBeStoredInOneLineAreRefused)
{
    WriteFile(File(), "[履歴]\nNo.0=/a.thm\n");
    auto ini = IniFile::Open(File());
    ASSERT_TRUE(ini);
    EXPECT_FALSE(ini->WriteString("履歴", "No.0", "/x\n[環境設定]\nProcessingAnalysis=1"));
    EXPECT_FALSE(ini->WriteString("履歴", "No.0", "/x\r.thm"));
    EXPECT_FALSE(ini->WriteString("履歴", "a=b", "1"));
    EXPECT_FALSE(ini->WriteString("a]b", "k", "1"));
    EXPECT_FALSE(ini->WriteString("履歴", "", "1"));
    EXPECT_FALSE(ini->WriteEntries("履歴", {{"No.1", "ok"}, {"No.2", "bad\n"}}));
    EXPECT_EQ(ReadFile(File()), "[履歴]\nNo.0=/a.thm\n");
}

TEST_F(IniFileTest, AFailedRewriteLeavesTheOldFileIntact)
{
    const std::string original = "[環境設定]\n温度単位選択=1\n[履歴]\nNo.0=/long/enough/path.thm\n";
    WriteFile(File(), original);
    auto ini = IniFile::Open(File());
    ASSERT_TRUE(ini);

    // A file-size limit makes the write of the new content fail part-way,
    // even for root.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = ini->WriteString("履歴", "No.1", "/another/path.thm");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(File()), original);
    EXPECT_EQ(FilesInHome(), 1) << "the temporary file must be removed";
}

} // namespace
