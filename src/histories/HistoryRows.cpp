#include "histories/HistoryRows.h"

#include "histories/DownloadHistoryStore.h"
#include "histories/HistoryStore.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/NumberFormat.h"
#include "shell/OndrelCommon.h"
#include "shell/Settings.h"

#include <cstdlib>

namespace ondrel {
namespace {

bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Byte lengths of the characters of a CP932 text.
std::vector<std::size_t> CharLengths(std::string_view raw)
{
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < raw.size();) {
        const std::size_t n = (IsLeadByte(static_cast<unsigned char>(raw[i])) && i + 1 < raw.size()) ? 2 : 1;
        lengths.push_back(n);
        i += n;
    }
    return lengths;
}

std::string Lines(const std::string& line1, const std::string& line2)
{
    return line1 + "\n" + line2;
}

std::string LimitText(bool set, double celsius, int unit)
{
    if (!set)
        return "なし";
    return FormatFloat("0.0", RoundDigits(DisplayTemp(celsius, unit), 2)) + UnitText(unit);
}

// Start date over "  hh:nn"; empty when the time cannot be shown.
std::string StartTimeCell(TDateTime start, const HistoryRowFormat& format)
{
    const std::string date = FormatDateTime(format.realYMDFmt, start);
    const std::string time = FormatDateTime("  hh:nn", start);
    if (date.empty() || time.empty())
        return {};
    return Lines(FitBytes(date, 10), FitBytes(time, 10));
}

std::string IntervalCell(int interval, bool rollOver)
{
    return Lines(FitBytes(std::to_string(interval) + "分", -8), FitBytes(rollOver ? "あり" : "なし", -8));
}

std::string FileDateCell(std::string_view name, const HistoryRowFormat& format)
{
    return Lines(FitBytes(DateFromFileName(name, format.realYMDFmt), -10), FitBytes(TimeFromFileName(name), -10));
}

std::string IdCell(std::string_view name)
{
    const auto part = [&](std::size_t from) {
        return from < name.size() ? std::string(name.substr(from, 8)) : std::string();
    };
    return Lines(part(15), part(23));
}

} // namespace

std::string FitBytes(std::string_view utf8, int width)
{
    const std::string raw = Utf8ToCp932(utf8);
    const std::size_t w = static_cast<std::size_t>(std::abs(width));
    const std::vector<std::size_t> lengths = CharLengths(raw);
    std::string out;
    if (width >= 0) {
        std::size_t taken = 0;
        for (const std::size_t n : lengths) {
            if (taken + n > w)
                break;
            taken += n;
        }
        out = raw.substr(0, taken) + std::string(w - taken, ' ');
    } else {
        std::size_t taken = 0;
        for (auto it = lengths.rbegin(); it != lengths.rend(); ++it) {
            if (taken + *it > w)
                break;
            taken += *it;
        }
        out = std::string(w - taken, ' ') + raw.substr(raw.size() - taken);
    }
    return Cp932ToUtf8(out);
}

std::string DateFromFileName(std::string_view name, std::string_view realYMDFmt)
{
    if (name.size() < 8)
        return {};
    const std::string y(name.substr(0, 4)), m(name.substr(4, 2)), d(name.substr(6, 2));
    if (realYMDFmt == "yyyy/MM/dd")
        return y + "/" + m + "/" + d;
    if (realYMDFmt == "MM/dd/yyyy")
        return m + "/" + d + "/" + y;
    return d + "/" + m + "/" + y;
}

std::string TimeFromFileName(std::string_view name)
{
    if (name.size() < 14)
        return {};
    return std::string(name.substr(8, 2)) + ":" + std::string(name.substr(10, 2)) + ":"
           + std::string(name.substr(12, 2));
}

HistoryRow SettingsHistoryRow(std::string_view fileName, const TSokuteiJouken& sj, const HistoryRowFormat& format)
{
    const std::string password = ReadString(sj.PassWord);
    return {
        FileDateCell(fileName, format),
        IdCell(fileName),
        Lines(FitBytes(ReadString(sj.MeasID), 32),
              FitBytes(password.empty() ? "PassWord 未設定" : "PassWord (" + password + ")", 32)),
        StartTimeCell(sj.StartTime, format),
        IntervalCell(sj.Interval, sj.RollOver),
        Lines(FitBytes(LimitText(sj.TempHighSet, sj.TempHigh, format.tempUnit), -10),
              FitBytes(LimitText(sj.TempLowSet, sj.TempLow, format.tempUnit), -10)),
        Lines(FitBytes(ReadString(sj.Memo1), 64), FitBytes(ReadString(sj.Memo2), 64)),
        // Set-ups stored before the count existed have nothing to show.
        sj.Version < 1 ? std::string(10, ' ') : FitBytes(FormatFloat("#,##0", sj.RuisekiCnt), -10),
    };
}

HistoryRow DownloadHistoryRow(std::string_view fileName, const TDownloadInfo& info, const HistoryRowFormat& format)
{
    // The statistics were stored in the unit of the download; the symbol is today's.
    const std::string unit = UnitText(format.tempUnit);
    return {
        FileDateCell(fileName, format),
        FitBytes(ReadString(info.MeasID), 32),
        Lines(FitBytes(ReadString(info.Memo1), 64), FitBytes(ReadString(info.Memo2), 64)),
        FitBytes(ModelDisplayName(ReadString(info.KataBan)), 12),
        IdCell(fileName),
        StartTimeCell(info.StartTime, format),
        IntervalCell(info.Interval, info.RollOver),
        FitBytes(FormatFloat("#,##0", info.RealMissionCnt), -10),
        FitBytes(FormatFloat("0.0", RoundDigits(info.AveTemp, 2)) + unit, -10),
        Lines(FitBytes(FormatFloat("0.0", info.MaxTemp) + unit, -10),
              FitBytes(FormatFloat("0.0", info.MinTemp) + unit, -10)),
        FitBytes(FormatFloat("#,##0", info.RuisekiCnt), -10),
    };
}

std::vector<std::string> HistoryHeaders(std::span<const HistoryColumn> columns)
{
    std::vector<std::string> headers;
    for (const HistoryColumn& c : columns)
        headers.emplace_back(c.header);
    return headers;
}

namespace {

// Newest first; stops at the first entry that cannot be read.
template <typename Record, typename Store, typename Get, typename MakeRow>
HistoryRows BuildRows(const Store& store, Get get, MakeRow makeRow, const HistoryRowFormat& format)
{
    HistoryRows result;
    for (int idx = store.Count() - 1; idx >= 0; --idx) {
        Record record{};
        result.status = (store.*get)(idx, record);
        if (!result.status.ok)
            break;
        result.rows.push_back(makeRow(store.History()[static_cast<std::size_t>(idx)], record, format));
    }
    return result;
}

} // namespace

HistoryRows BuildSettingsHistoryRows(const TDMHistory& store, const HistoryRowFormat& format)
{
    return BuildRows<TSokuteiJouken>(store, &TDMHistory::GetSokuteiJouken, SettingsHistoryRow, format);
}

HistoryRows BuildDownloadHistoryRows(const TDMDownloadHistory& store, const HistoryRowFormat& format)
{
    return BuildRows<TDownloadInfo>(store, &TDMDownloadHistory::GetDownloadInfo, DownloadHistoryRow, format);
}

} // namespace ondrel
