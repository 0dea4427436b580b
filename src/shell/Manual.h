#pragma once
// Where the manual is looked for, and the texts its start-up failures are
// logged with.

#include <string>
#include <vector>

namespace ondrel {

inline constexpr const char* kManualFileName = "Ondrel.pdf";

// The program's folder first, then the installed documentation folders.
std::vector<std::string> ManualCandidates(const std::string& programFolder);
// The first candidate that exists; the first candidate when none does.
std::string FindManual(const std::string& programFolder);

// Error codes of opening a document and their log texts
// (2 "ファイルが見付からない", …, any other "未定義エラー").
inline constexpr int kShellErrFileNotFound = 2;
inline constexpr int kShellErrUndefined = 0;
std::string ShellErrorText(int code);

} // namespace ondrel
