#include "histories/MissionArchive.h"

#include "histories/DownloadHistoryStore.h"
#include "histories/MeasurementFile.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/Log.h"
#include "shell/Paths.h"

#include <cmath>
#include <filesystem>

namespace ondrel {

namespace {

// Half a second: the start time goes through the decoder and the file as a double.
constexpr double kSameTimeDays = 0.5 / 86400.0;

} // namespace

MissionArchive::MissionArchive(const OndrelPaths& paths, TDMDownloadHistory& downloads, int tempUnit, Log* log)
    : MissionArchive(FolderOf(paths), downloads, tempUnit, log)
{}

MissionArchive::MissionArchive(std::string archiveFolder, TDMDownloadHistory& downloads, int tempUnit, Log* log)
    : folder_(std::move(archiveFolder)), downloads_(downloads), tempUnit_(tempUnit), log_(log)
{}

std::string MissionArchive::FolderOf(const OndrelPaths& paths)
{
    return paths.ProgramDataFolder() + "/archive";
}

bool MissionArchive::Downloaded(const std::string& romStr, TDateTime missionStart, std::int32_t ruisekiCnt) const
{
    const std::vector<std::string>& names = downloads_.History();
    for (int i = static_cast<int>(names.size()) - 1; i >= 0; --i) {
        // yyyymmddhhnnss_<ROM>.Tdd
        if (names[static_cast<std::size_t>(i)].compare(15, romStr.size(), romStr) != 0)
            continue;
        TDownloadInfo info{};
        if (!downloads_.GetDownloadInfo(i, info).ok)
            continue;
        if (std::abs(info.StartTime - missionStart) < kSameTimeDays && info.RuisekiCnt >= ruisekiCnt)
            return true;
    }
    return false;
}

WrittenFile MissionArchive::Save(const TOndrelAll& record)
{
    namespace fs = std::filesystem;
    const std::string rom = ReadString(record.ROMStr);
    const fs::path folder = fs::u8path(folder_) / fs::u8path(rom.empty() ? std::string("unknown") : rom);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return WrittenFile::Failure("create " + folder.string() + ": " + ec.message());
    const std::string stem = FormatDateTime("yyyymmdd-hhnn", record.StartTime);
    WrittenFile out;
    for (int n = 1;; ++n) {
        const fs::path candidate =
            folder / fs::u8path(n == 1 ? stem + ".thm" : stem + " (" + std::to_string(n) + ").thm");
        if (!fs::exists(candidate, ec) && !ec) {
            out.path = candidate.string();
            break;
        }
        if (ec)
            return WrittenFile::Failure(candidate.string() + ": " + ec.message());
    }
    const IoResult written = WriteMeasurementFile(out.path, record, log_);
    if (!written.ok) {
        WrittenFile failed = WrittenFile::Failure(written.reason);
        failed.message = written.message;
        return failed;
    }
    if (const IoResult entry = downloads_.PutDownloadInfo(record, tempUnit_); !entry.ok) {
        // The file stays: the samples are safe, but the start waits until the
        // history can say so.
        WrittenFile failed = WrittenFile::Failure(entry.reason);
        failed.message = entry.message;
        failed.path = out.path;
        return failed;
    }
    return out;
}

} // namespace ondrel
