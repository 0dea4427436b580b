#include "shell/Manual.h"

#include <filesystem>

namespace ondrel {

std::vector<std::string> ManualCandidates(const std::string& programFolder)
{
    namespace fs = std::filesystem;
    const fs::path dir(programFolder);
    return {
        (dir / kManualFileName).string(),
        (dir / ".." / "share" / "doc" / "ondrel" / kManualFileName).lexically_normal().string(),
        (fs::path("/usr/share/doc/ondrel") / kManualFileName).string(),
    };
}

std::string FindManual(const std::string& programFolder)
{
    const auto candidates = ManualCandidates(programFolder);
    for (const auto& c : candidates) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(c, ec))
            return c;
    }
    return candidates.front();
}

std::string ShellErrorText(int code)
{
    switch (code) {
    case 2: return "ファイルが見付からない";
    case 3: return "パスが見つからない";
    case 5: return "アクセス拒否";
    case 8: return "メモリ不足";
    case 32: return "共有違反";
    case 1155: return "ファイルの関連付けが成されていない";
    case 1156: return "DDEトランザクションが失敗";
    case 1157: return "DLLが見つからない";
    case 1223: return "ユーザーがキャンセルした";
    default: return "未定義エラー";
    }
}

} // namespace ondrel
