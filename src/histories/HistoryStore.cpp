#include "histories/HistoryStore.h"

#include "shell/AtomicFile.h"
#include "shell/Cp932.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace ondrel {
namespace fs = std::filesystem;

namespace {
constexpr const char* kExtension = "cfg";
}

TDMHistory::TDMHistory(const OndrelPaths& paths, Log* log, HistoryOpenMode mode)
    : TDMHistory(paths.SettingsHistoryFolder(), log, mode)
{}

TDMHistory::TDMHistory(std::string folder, Log* log, HistoryOpenMode mode)
    : HistoryFileList(std::move(folder), kExtension, sizeof(TSokuteiJouken), "DMHistory", log, mode)
{}

IoResult TDMHistory::GetSokuteiJouken(int idx, TSokuteiJouken& SokuteiJouken) const
{
    TSokuteiJouken read;
    IoResult status = ReadEntry(idx, &read, "GetSokuteiJouken");
    if (status.ok && idx >= 0 && idx < Count())
        SokuteiJouken = read;
    return status;
}

IoResult TDMHistory::PutSokuteiJouken(std::string_view OndrelID, const TSokuteiJouken& SokuteiJouken)
{
    return WriteEntry(OndrelID, &SokuteiJouken, "PutSokuteiJouken");
}

void TDMHistory::DeleteSokuteiJouken(int idx)
{
    DeleteEntry(idx, "DeleteSokuteiJouken");
}

void OldHistoryCopy(const OndrelPaths& paths, Settings& settings, Log* log)
{
    const LogScope scope(log, "OndrelCommon.OldHistoryCopy");
    if (settings.OldHistoryCopyFlag() != 1) {
        LogOf(log).LogWrite("旧履歴のコピー未実施");
        const fs::path oldFolder = fs::path(paths.ProgramFolder()) / "OndrelCfg";
        const fs::path newFolder(paths.SettingsHistoryFolder());
        std::error_code ec;
        if (!paths.ProgramFolder().empty() && fs::is_directory(oldFolder, ec)) {
            fs::create_directories(newFolder, ec);
            for (fs::directory_iterator it(oldFolder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                std::error_code typeError;
                if (!IsHistoryFileName(name, kExtension) || !it->is_regular_file(typeError))
                    continue;
                const fs::path target = newFolder / name;
                if (fs::exists(target, typeError))
                    continue;
                std::ifstream in(it->path(), std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                const IoResult written = !in.is_open() || in.bad() ? IoResult::Failure("read failed")
                                                                   : WriteFileAtomically(target.string(), bytes, 0644);
                if (!written.ok)
                    LogOf(log).LogWriteAlways("OldHistoryCopy " + name + ": " + written.reason);
            }
        }
    }
    settings.SetOldHistoryCopyFlag(1);
}

std::vector<std::string> TDMHistory::MeasIDNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < Count(); ++i) {
        TSokuteiJouken s{};
        if (GetSokuteiJouken(i, s).ok)
            names.push_back(ReadString(s.MeasID));
    }
    return names;
}

} // namespace ondrel
