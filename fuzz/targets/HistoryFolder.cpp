// A history folder as another program or a damaged disk may leave it: the
// input is a list of file names (one a line) up to its first NUL byte, then
// the bytes every one of those files holds. One settings-history name and one
// download-history name of the valid pattern always hold the bytes too, so
// the record readers see every input. Both lists are read and turned into
// the history windows' rows.
#include "FuzzTarget.h"

#include "histories/DownloadHistoryStore.h"
#include "histories/HistoryRows.h"
#include "histories/HistoryStore.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

ONDREL_FUZZ_TARGET(HistoryFolder)
{
    using namespace ondrel;
    namespace fs = std::filesystem;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view names = nul == std::string_view::npos ? std::string_view{} : input.substr(0, nul);
    const std::string_view record = nul == std::string_view::npos ? input : input.substr(nul + 1);

    const fs::path folder = fs::path(ondrel::fuzz::ScratchFolder()) / "history";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    WriteFile(folder / "20240501100000_2C00000012345621.cfg", record);
    WriteFile(folder / "20240501100000_2C00000012345621.Tdd", record);
    std::size_t start = 0;
    for (int n = 0; n < 40 && start < names.size(); ++n) {
        const std::size_t end = std::min(names.find('\n', start), names.size());
        std::string name(names.substr(start, end - start));
        start = end + 1;
        std::replace(name.begin(), name.end(), '/', '_');
        if (name.empty() || name == "." || name == ".." || name.size() > 200)
            continue;
        WriteFile(folder / name, record);
    }

    const HistoryRowFormat formats[] = {{0, "yyyy/MM/dd"}, {1, "dd/MM/yyyy"}};
    const HistoryRowFormat& format = formats[size % 2];
    const TDMHistory settings(folder.string(), nullptr, HistoryOpenMode::ReadOnly);
    const HistoryRows settingsRows = BuildSettingsHistoryRows(settings, format);
    const TDMDownloadHistory downloads(folder.string(), nullptr, HistoryOpenMode::ReadOnly);
    const HistoryRows downloadRows = BuildDownloadHistoryRows(downloads, format);
    FUZZ_CHECK(settings.Count() <= kHistoryLimit && downloads.Count() <= kHistoryLimit);
    return 0;
}
