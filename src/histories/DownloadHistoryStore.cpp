/*
 * Builds the stored summary of one download and keeps it as a fixed-size record through
 * HistoryFileList, with the "Tdd" extension and the logger's ROM string as the file-name id.
 */
#include "histories/DownloadHistoryStore.h"

#include "shell/Cp932.h"
#include "shell/OndrelCommon.h"
#include "shell/Paths.h"
#include "shell/Settings.h"

#include <algorithm>
#include <cstring>

namespace ondrel {

TDownloadInfo MakeDownloadInfo(const TOndrelAll& dt, int tempUnit)
{
    TDownloadInfo info;
    // Zeroes padding and every field not set below, so the bytes written to the file are fully
    // determined.
    std::memset(&info, 0, sizeof info);
    // A damaged count must not read past the samples.
    const int n = std::clamp<int>(dt.RealMissionCnt, 0, kSampleSlots);
    double sum = 0.0;
    double minTemp = 99999.0;
    double maxTemp = -99999.0;
    for (int i = 0; i < n; ++i) {
        const double t = RoundDigits(DisplayTemp(dt.td[i].Temp, tempUnit), 2);
        sum += t;
        minTemp = std::min(minTemp, t);
        maxTemp = std::max(maxTemp, t);
    }
    info.Version = 0;
    info.KataBan = dt.KataBan;
    info.MeasID = dt.MeasID;
    info.Memo1 = dt.Memo1;
    info.Memo2 = dt.Memo2;
    info.StartTime = dt.StartTime;
    info.Interval = dt.Interval;
    info.RollOver = bool(dt.RollOver);
    info.RuisekiCnt = dt.RuisekiCnt;
    // Stores the clamped count, so the average below divides by the samples actually summed.
    info.RealMissionCnt = n;
    info.AveTemp = n > 0 ? sum / n : 0.0;
    info.MaxTemp = maxTemp;
    info.MinTemp = minTemp;
    return info;
}

TDMDownloadHistory::TDMDownloadHistory(const OndrelPaths& paths, Log* log, HistoryOpenMode mode)
    : TDMDownloadHistory(paths.DownloadHistoryFolder(), log, mode)
{}

TDMDownloadHistory::TDMDownloadHistory(std::string folder, Log* log, HistoryOpenMode mode)
    : HistoryFileList(std::move(folder), "Tdd", sizeof(TDownloadInfo), "DMDownloadHistory", log, mode)
{}

IoResult TDMDownloadHistory::GetDownloadInfo(int idx, TDownloadInfo& DownloadInfo) const
{
    // Reads into a local, so the caller's record is assigned only when the read succeeds with an
    // index in range.
    TDownloadInfo read;
    IoResult status = ReadEntry(idx, &read, "GetDownloadInfo");
    if (status.ok && idx >= 0 && idx < Count())
        DownloadInfo = read;
    return status;
}

IoResult TDMDownloadHistory::PutDownloadInfo(const TOndrelAll& dt, int tempUnit)
{
    const TDownloadInfo info = MakeDownloadInfo(dt, tempUnit);
    return WriteEntry(RawString(dt.ROMStr), &info, "PutDownloadInfo");
}

void TDMDownloadHistory::DeleteDownloadInfo(int idx)
{
    DeleteEntry(idx, "DeleteDownloadInfo");
}

} // namespace ondrel
