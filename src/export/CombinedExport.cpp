#include "export/CombinedExport.h"

#include "export/ExcelExport.h"
#include "export/Workbook.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/OndrelCommon.h"
#include "shell/Settings.h"
#include "view/DataViewModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace ondrel {
namespace {

long long MinutesBetween(TDateTime from, TDateTime to)
{
    return std::llround((to - from) * kMinutesPerDay);
}

std::string ElapsedMinutesText(long long minutes)
{
    return IntToStrRight(minutes / 1440, 4) + " " + IntToStrZero((minutes % 1440) / 60, 2) + ":"
           + IntToStrZero(minutes % 60, 2);
}

} // namespace

std::vector<std::string> KetugoNames(const std::vector<std::string>& measIds)
{
    std::vector<std::string> names;
    std::map<std::string, int> seen;
    for (const std::string& id : measIds) {
        const int n = ++seen[id];
        names.push_back(n == 1 ? id : id + "(" + std::to_string(n) + ")");
    }
    return names;
}

TDateTime KetugoAxis::Instant(int k) const
{
    return origin + static_cast<double>(Minutes(k)) * kOneMinute;
}

std::string KetugoAxis::Label(int k) const
{
    if (!byRecordTime)
        return ElapsedMinutesText(Minutes(k));
    return FormatDateTime(std::string(DisplayDateFormat(dateOrder)) + " hh:nn", Instant(k));
}

std::string KetugoAxis::FullText(int k) const
{
    return FormatDateTime("yyyy/mm/dd hh:nn:ss", Instant(k));
}

int KetugoAxis::RowOf(int j, TDateTime t) const
{
    const TDateTime from = byRecordTime ? origin : firstShown[static_cast<std::size_t>(j)];
    const long long m = MinutesBetween(from, TruncToMinute(t));
    if (m < 0 || m % protInterval != 0)
        return -1;
    const long long row = m / protInterval;
    return row < rows ? static_cast<int>(row) : -1;
}

KetugoPlan PlanKetugo(const std::vector<const DataViewModel*>& sets, bool byRecordTime, const ExportHooks& hooks)
{
    KetugoPlan plan;
    KetugoAxis& axis = plan.axis;
    axis.byRecordTime = byRecordTime;
    if (!sets.empty())
        axis.dateOrder = sets.front()->Options().dateOrder;

    long long g = 0;
    for (const DataViewModel* v : sets)
        g = Gcd(g, v->Record().Interval);
    if (g <= 1)
        g = 1;
    if (byRecordTime) {
        TDateTime ref = std::numeric_limits<double>::infinity();
        for (const DataViewModel* v : sets)
            if (v->SampleCount() > 0)
                ref = std::min(ref, TruncToMinute(v->Record().td[0].Time));
        long long offsets = 0;
        bool any = false;
        for (const DataViewModel* v : sets) {
            if (v->SampleCount() == 0)
                continue;
            const long long m = MinutesBetween(ref, TruncToMinute(v->Record().td[0].Time));
            if (m > 0) {
                offsets = any ? Gcd(offsets, m) : m;
                any = true;
            }
        }
        if (any) {
            hooks.LogLine("StartTimeGcd=" + std::to_string(offsets));
            g = Gcd(g, offsets);
        }
    }
    axis.protInterval = static_cast<int>(std::clamp<long long>(g, 1, 1 << 20));
    hooks.LogLine("ProtInterval=" + std::to_string(axis.protInterval));

    std::vector<std::string> ids;
    long long total = 0;
    long long longestSpan = 0;
    TDateTime earliest = std::numeric_limits<double>::infinity();
    TDateTime latest = -std::numeric_limits<double>::infinity();
    int col = 0;
    for (const DataViewModel* v : sets) {
        const TOndrelAll& r = v->Record();
        ids.push_back(ReadString(r.MeasID));
        hooks.LogLine("MeasID=" + ids.back());
        ++col;
        hooks.LogLine("DataGamenCnt=" + std::to_string(col));
        total += v->SampleCount();
        hooks.LogLine("TotalBarCnt=" + std::to_string(total));
        const TDateTime vs = TruncToMinute(r.ViewStartTime);
        const TDateTime ve = TruncToMinute(r.ViewEndTime);
        const int n = v->SampleCount();
        int first = 0;
        while (first < n && TruncToMinute(r.td[first].Time) < vs)
            ++first;
        int last = n - 1;
        while (last >= 0 && TruncToMinute(r.td[last].Time) > ve)
            --last;
        if (first >= n || last < 0 || last < first) {
            plan.status = KetugoStatus::NoRecord;
            return plan;
        }
        const TDateTime f = TruncToMinute(r.td[first].Time);
        const TDateTime l = TruncToMinute(r.td[last].Time);
        const long long span = MinutesBetween(f, l);
        hooks.LogLine("wkKeikaMinute=" + std::to_string(span));
        axis.firstShown.push_back(f);
        axis.lastShown.push_back(l);
        earliest = std::min(earliest, f);
        latest = std::max(latest, l);
        longestSpan = std::max(longestSpan, span);
    }
    axis.names = KetugoNames(ids);
    if (sets.empty()) {
        plan.status = KetugoStatus::NoRecord;
        return plan;
    }

    long long totalMinutes = longestSpan;
    if (byRecordTime) {
        axis.origin = earliest;
        hooks.LogLine("wkTime=" + FormatDateTime("yyyy/mm/dd hh:nn:ss", earliest));
        totalMinutes = MinutesBetween(earliest, latest);
    }
    const long long rows = totalMinutes / axis.protInterval + 1;
    if (rows + 2 >= kKetugoRowLimit) {
        hooks.LogLine("Exit");
        plan.status = KetugoStatus::TooLong;
        return plan;
    }
    axis.rows = static_cast<int>(rows);
    return plan;
}

std::vector<std::vector<double>> KetugoTable(const std::vector<const DataViewModel*>& sets, const KetugoAxis& axis,
                                             const ExportHooks& hooks)
{
    std::vector<std::vector<double>> table;
    long long total = 0;
    for (const DataViewModel* v : sets)
        total += v->SampleCount();
    long long walked = 0;
    int lastPercent = -1;
    for (std::size_t j = 0; j < sets.size(); ++j) {
        const DataViewModel& v = *sets[j];
        const TOndrelAll& r = v.Record();
        std::vector<double> column(static_cast<std::size_t>(axis.rows), std::numeric_limits<double>::quiet_NaN());
        for (int i = 0; i < v.SampleCount(); ++i) {
            ++walked;
            const int percent = static_cast<int>(std::lround(walked * 100.0 / static_cast<double>(total)));
            if (percent != lastPercent) {
                hooks.Progress(percent);
                lastPercent = percent;
            }
            const TDateTime t = TruncToMinute(r.td[i].Time);
            if (t < axis.firstShown[j])
                continue;
            if (t > axis.lastShown[j])
                break;
            const int row = axis.RowOf(static_cast<int>(j), t);
            if (row >= 0)
                column[static_cast<std::size_t>(row)] = v.ShownTemp(r.td[i].Temp);
        }
        hooks.LogLine("BarCnt=" + std::to_string(walked));
        table.push_back(std::move(column));
    }
    return table;
}

KetugoResult CreateKetugoExcelFile(const std::vector<const DataViewModel*>& sets, bool byRecordTime,
                                   const std::string& path, bool freeName, const ExportHooks& hooks)
{
    KetugoResult result;
    const KetugoPlan plan = PlanKetugo(sets, byRecordTime, hooks);
    result.status = plan.status;
    if (plan.status == KetugoStatus::TooLong) {
        result.result = 0;
        return result;
    }
    if (plan.status == KetugoStatus::NoRecord) {
        result.errMsg = kKetugoNoRecordMessage;
        return result;
    }
    const KetugoAxis& axis = plan.axis;
    const int lead = byRecordTime ? 2 : 1;
    const std::string unit = sets.front()->UnitText();

    Workbook book(path);
    Sheet* detail = book.AddSheet("詳細");
    Sheet* graph = book.AddSheet("グラフ");
    std::vector<Sheet*> summaries;
    for (std::size_t j = 0; j < sets.size(); ++j)
        summaries.push_back(book.AddSheet("概要" + std::to_string(j + 1)));
    hooks.LogLine("SheetAddCount=" + std::to_string(sets.size() + 2));
    if (!book.Ok()) {
        result.errMsg = book.Error();
        hooks.LogError("CreateKetugoExcelFile Other Error:" + result.errMsg);
        return result;
    }

    hooks.LogLine("make table label start");
    detail->SetTabColor(kTabDetail);
    const std::string datePattern = std::string(ExcelDateFormat(axis.dateOrder)) + " hh:mm";
    const XlsxStyle colA{.numberFormat = "d hh:mm", .align = HAlign::Center};
    const XlsxStyle colB{.numberFormat = datePattern, .align = HAlign::Center};
    const XlsxStyle colT{.numberFormat = "0.0", .align = HAlign::Center};
    const XlsxStyle headT{.numberFormat = "@", .align = HAlign::Center};
    detail->SetColumn(0, 12, colA);
    if (byRecordTime)
        detail->SetColumn(1, 20, colB);
    for (std::size_t j = 0; j < sets.size(); ++j)
        detail->SetColumn(lead + static_cast<int>(j), 15, colT);

    hooks.LogLine("make table data start");
    const std::vector<std::vector<double>> table = KetugoTable(sets, axis, hooks);

    hooks.LogLine("set array data start");
    for (std::size_t j = 0; j < sets.size(); ++j)
        detail->WriteString(0, lead + static_cast<int>(j), axis.names[j], headT);
    detail->WriteString(1, 0, "経過時間", colA);
    if (byRecordTime)
        detail->WriteString(1, 1, "記録日時", colB);
    for (std::size_t j = 0; j < sets.size(); ++j)
        detail->WriteString(1, lead + static_cast<int>(j), "温度(" + unit + ")", headT);
    for (int k = 0; k < axis.rows; ++k) {
        const int row = k + 2;
        detail->WriteNumber(row, 0, static_cast<double>(axis.Minutes(k)) / kMinutesPerDay, colA);
        if (byRecordTime)
            detail->WriteNumber(row, 1, axis.Instant(k), colB);
        for (std::size_t j = 0; j < sets.size(); ++j) {
            const double v = table[j][static_cast<std::size_t>(k)];
            if (!std::isnan(v))
                detail->WriteNumber(row, lead + static_cast<int>(j), v, colT);
        }
    }

    hooks.LogLine("make chart start");
    graph->SetTabColor(kTabChart);
    const std::string sheetRef = detail->QuotedName() + "!";
    const std::string lastRow = std::to_string(axis.rows + 2);
    auto range = [&](int col) {
        const std::string c = ColumnName(col);
        return "=" + sheetRef + "$" + c + "$3:$" + c + "$" + lastRow;
    };
    LineChartSpec chart;
    for (std::size_t j = 0; j < sets.size(); ++j) {
        hooks.LogLine("cnt=" + std::to_string(j + 1));
        const int series = static_cast<int>(j) + 1;
        chart.series.push_back({range(lead), range(lead + series), axis.names[j],
                                kKetugoSeriesColors[j % std::size(kKetugoSeriesColors)], series >= kKetugoFirstDotted});
    }
    chart.categoryTitle = byRecordTime ? "日時" : "経過時間";
    chart.valueTitle = "温度(" + unit + ")";
    chart.axisLineColorIndex = kAxisColorIndex;
    chart.valueGridlineColorIndex = kAxisColorIndex;
    chart.blanksConnected = true;
    graph->InsertLineChart(chart);

    hooks.LogLine("make outline start");
    for (std::size_t j = 0; j < sets.size(); ++j) {
        hooks.LogLine("cnt=" + std::to_string(j + 1));
        WriteSummarySheet(*summaries[j], *sets[j], axis.names[j], true);
    }
    book.SetActiveSheet(graph);
    hooks.Progress(100);

    const WrittenFile commit = book.Commit(freeName);
    if (!commit.ok) {
        result.errMsg = commit.reason;
        hooks.LogError("CreateKetugoExcelFile Setting Error:" + commit.reason);
        return result;
    }
    hooks.LogLine("Result = 1");
    result.result = 1;
    result.path = commit.path;
    return result;
}

} // namespace ondrel
