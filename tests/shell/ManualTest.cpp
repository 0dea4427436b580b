// Where the manual is looked for, and the shell's error texts.
#include "shell/Manual.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ondrel {
namespace {

namespace fs = std::filesystem;

TEST(Manual, ProgramFolderFirstThenDocumentation)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fs::create_directories(root / "bin");
    fs::create_directories(root / "share" / "doc" / "ondrel");
    EXPECT_EQ(FindManual((root / "bin").string()), (root / "bin" / "Ondrel.pdf").string()); // none: first
    std::ofstream((root / "share" / "doc" / "ondrel" / "Ondrel.pdf").string()) << "%PDF";
    EXPECT_EQ(FindManual((root / "bin").string()), (root / "share" / "doc" / "ondrel" / "Ondrel.pdf").string());
    std::ofstream((root / "bin" / "Ondrel.pdf").string()) << "%PDF";
    EXPECT_EQ(FindManual((root / "bin").string()), (root / "bin" / "Ondrel.pdf").string());
    EXPECT_EQ(ShellErrorText(2), "ファイルが見付からない");
    EXPECT_EQ(ShellErrorText(1223), "ユーザーがキャンセルした");
    EXPECT_EQ(ShellErrorText(99), "未定義エラー");
}

} // namespace
} // namespace ondrel
