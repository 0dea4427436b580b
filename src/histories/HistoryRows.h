#pragma once
// The rows of the two history list windows, without widgets: the cell texts
// as the grid holds them, which the windows paint, the exports reuse and the
// command-line program prints.
//
// A cell holds one or two lines joined by one LF. Each line is fitted to a
// width in code-page-932 bytes: a negative width right-aligns (blanks in
// front, the last |w| bytes kept), a positive width left-aligns (blanks
// after, the first w bytes kept).

#include "histories/HistoryFileList.h"
#include "shell/OndrelConst.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel {

class TDMHistory;
class TDMDownloadHistory;

struct HistoryColumn {
    const char* header; // lines joined by LF
    int widthX;         // column width in capital X characters of the grid font
};

inline constexpr HistoryColumn kSettingsHistoryColumns[] = {
    {"設定日", 10},
    {"ＩＤ番号", 8},
    {"測定名称\nPassWord", 32},
    {"計測開始", 10},
    {"計測間隔\n上書設定", 8},
    {"上限温度\n下限温度", 10},
    {"メモ１\nメモ２", 64},
    {"計測前の\n累積計測数", 10},
};

inline constexpr HistoryColumn kDownloadHistoryColumns[] = {
    {"回収日時", 10}, {"測定名称", 32},           {"メモ１\nメモ２", 64},       {"型番", 12},
    {"ＩＤ番号", 8},  {"開始日時", 10},           {"計測間隔\n上書設定", 8},    {"計測記録数", 10},
    {"平均温度", 10}, {"最高温度\n最低温度", 10}, {"回収時の\n累積計測数", 10},
};

// The settings a list window takes when it is created.
struct HistoryRowFormat {
    int tempUnit = 0;                      // 0 °C, 1 °F
    std::string realYMDFmt = "yyyy/MM/dd"; // FRealYMDFmt: the display date format
};

using HistoryRow = std::vector<std::string>;

// The padding rule. A double-byte character that the cut would split is
// replaced by a blank, so the line keeps its width and never shows half a
// character.
std::string FitBytes(std::string_view utf8, int width);

// Date and time of a history file name ("yyyymmddhhnnss_…"): the date in the
// order of the display format, the time "hh:nn:ss".
std::string DateFromFileName(std::string_view name, std::string_view realYMDFmt);
std::string TimeFromFileName(std::string_view name);

HistoryRow SettingsHistoryRow(std::string_view fileName, const TSokuteiJouken& sj, const HistoryRowFormat& format);
HistoryRow DownloadHistoryRow(std::string_view fileName, const TDownloadInfo& info, const HistoryRowFormat& format);

std::vector<std::string> HistoryHeaders(std::span<const HistoryColumn> columns);

// All rows of a store, newest first (row r of the grid below its header
// shows entry Count - r). On a read failure the rows read so far come back
// with the fatal status.
struct HistoryRows {
    std::vector<HistoryRow> rows;
    IoResult status;
};
HistoryRows BuildSettingsHistoryRows(const TDMHistory& store, const HistoryRowFormat& format);
HistoryRows BuildDownloadHistoryRows(const TDMDownloadHistory& store, const HistoryRowFormat& format);

} // namespace ondrel
