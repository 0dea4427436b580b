#include "export/ExcelExport.h"

#include "export/Workbook.h"
#include "shell/Cp932.h"
#include "shell/DateTime.h"
#include "shell/OndrelCommon.h"
#include "shell/Settings.h"
#include "view/DataViewModel.h"

#include <xlsxwriter.h>

#include <cmath>

namespace ondrel {

double ElapsedDays(TDateTime t0, TDateTime t1)
{
    const double d = t1 - t0;
    if (!std::isfinite(d) || std::fabs(d) >= 3.0e6)
        return 0.0;
    const long long minutes = std::llround(d * static_cast<double>(kMSecsPerDay)) / 60000;
    return static_cast<double>(minutes) / kMinutesPerDay;
}

void WriteSummarySheet(Sheet& sheet, const DataViewModel& view, const std::string& name, bool alwaysOptionRows)
{
    const TOndrelAll& r = view.Record();
    const std::string unit = view.UnitText();
    const XlsxStyle label{.numberFormat = "@", .align = HAlign::Right};
    const XlsxStyle value{.numberFormat = "@"};
    const XlsxStyle small{.numberFormat = "@", .fontSize = 8};
    sheet.SetTabColor(kTabSummary);
    sheet.SetColumn(0, 25, label);
    sheet.SetColumn(1, -1, value);

    struct Line {
        int row; // 1-based, as the sheet shows it
        std::string a, b;
    };
    const Line lines[] = {
        {2, "測定名称:", name},
        {3, "メモ１:", ReadString(r.Memo1)},
        {4, "メモ２:", ReadString(r.Memo2)},
        {5, "ｻｰﾓｸﾛﾝID番号:", ReadString(r.ROMStr)},
        {6, "ｻｰﾓｸﾛﾝ型番:", ModelDisplayName(ReadString(r.KataBan))},
        {8, "計測開始時刻:", view.GetRecordStartDt()},
        {9, view.GetViewPeriodTitle() + ":", view.GetViewKikan()},
        {10, "上書設定:", view.GetRollOver()},
        {11, "計測間隔:", std::to_string(r.Interval) + " 分"},
        {12, "計測記録数:", std::to_string(view.ViewCount()) + " 回"},
        {13, "平均温度(" + unit + "):", view.GetAveTemp()},
        {14, "最高温度(" + unit + "):", view.GetMaxTemp()},
        {15, "最低温度(" + unit + "):", view.GetMinTemp()},
        {16, "標準偏差(" + unit + "):", view.GetHyoujunHensa()},
        {17, "アラーム上限温度設定:", view.GetJogenSettei()},
        {18, "アラーム上限温度記録数:", view.GetJogen()},
        {19, "アラーム下限温度設定:", view.GetKagenSettei()},
        {20, "アラーム下限温度記録数:", view.GetKagen()},
    };
    // Rows go out in order: heights first, then the row's cells.
    std::size_t next = 0;
    for (int row = 1; row <= 20; ++row) {
        sheet.SetRowHeight(row - 1, 17);
        if (next < std::size(lines) && lines[next].row == row) {
            sheet.WriteString(row - 1, 0, lines[next].a, label);
            sheet.WriteString(row - 1, 1, lines[next].b, value);
            ++next;
        }
    }
    if (alwaysOptionRows || r.RuisekiCnt >= 0)
        sheet.WriteString(21, 1, view.GetOptionInfo() + "  " + view.GetRuisekiCnt() + " " + view.GetDataReadAppVer(),
                          small);
    if (alwaysOptionRows || r.FirstDate > 0)
        sheet.WriteString(22, 1, view.GetOptionInfo2(), small);
}

WrittenFile CreateExcelFile(const DataViewModel& view, const std::string& path, const ExportHooks& hooks)
{
    hooks.LogLine("frmData.CreateExcelFile begin");
    hooks.LogLine("libxlsxwriter version=" LXW_VERSION);
    WrittenFile result = WrittenFile::Failure({});
    const TOndrelAll& r = view.Record();
    const std::string unit = view.UnitText();
    Workbook book(path);
    Sheet* summary = book.AddSheet("概要");
    Sheet* detail = book.AddSheet("詳細");
    Sheet* graph = book.AddSheet("グラフ");
    if (!book.Ok() || !summary || !detail || !graph) {
        result.reason = book.Error();
        hooks.LogError("Other Error:" + result.reason);
        return result;
    }

    hooks.LogLine("Make gaiyou start");
    WriteSummarySheet(*summary, view, ReadString(r.MeasID), false);

    hooks.LogLine("Make hyou start");
    detail->SetTabColor(kTabDetail);
    const XlsxStyle colA{.numberFormat = "d hh:mm", .align = HAlign::Center};
    const XlsxStyle colB{.numberFormat = std::string(ExcelDateFormat(view.Options().dateOrder)) + " hh:mm",
                         .align = HAlign::Center};
    const XlsxStyle colT{.numberFormat = "0.0", .align = HAlign::Center};
    detail->SetColumn(0, 12, colA);
    detail->SetColumn(1, 20, colB);
    detail->SetColumn(2, 15, colT);
    if (r.TempHighSet)
        detail->SetColumn(3, 15, colT);
    if (r.TempLowSet)
        detail->SetColumn(4, 15, colT);
    const auto header = view.HeaderCells();
    detail->WriteString(1, 0, header[1], colA);
    detail->WriteString(1, 1, header[2], colB);
    detail->WriteString(1, 2, header[3], colT);
    if (r.TempHighSet)
        detail->WriteString(1, 3, "上限温度", colT);
    if (r.TempLowSet)
        detail->WriteString(1, 4, "下限温度", colT);
    hooks.LogLine("RealMissionCnt=" + std::to_string(r.RealMissionCnt));

    const double high = view.ShownTemp(r.TempHigh);
    const double low = view.ShownTemp(r.TempLow);
    const auto& rows = view.Rows();
    const int sampleCount = view.SampleCount();
    int n = 0;
    for (const DetailRow& row : rows) {
        hooks.Progress(sampleCount > 0 ? static_cast<int>(std::lround((row.sampleIndex + 1) * 100.0 / sampleCount))
                                       : 100);
        hooks.LogLine("RowIdx=" + std::to_string(n));
        const int sheetRow = n + 2;
        detail->WriteNumber(sheetRow, 0, ElapsedDays(r.td[0].Time, r.td[n].Time), colA);
        detail->WriteNumber(sheetRow, 1, TruncToMinute(r.td[row.sampleIndex].Time), colB);
        detail->WriteNumber(sheetRow, 2, row.shownValue, colT);
        if (r.TempHighSet)
            detail->WriteNumber(sheetRow, 3, high, colT);
        if (r.TempLowSet)
            detail->WriteNumber(sheetRow, 4, low, colT);
        ++n;
    }

    hooks.LogLine("Make chart start");
    graph->SetTabColor(kTabChart);
    const std::string sheetRef = detail->QuotedName() + "!";
    const std::string lastRow = std::to_string(n + 2);
    auto range = [&](const char* col) { return "=" + sheetRef + "$" + col + "$3:$" + col + "$" + lastRow; };
    LineChartSpec chart;
    chart.series.push_back({range("B"), range("C"), "", 1, false});
    chart.series.push_back({range("B"), range("D"), "", r.TempHighSet ? 3 : 0, false});
    chart.series.push_back({range("B"), range("E"), "", r.TempLowSet ? 5 : 0, false});
    chart.categoryTitle = "日時";
    chart.valueTitle = "温度(" + unit + ")";
    chart.axisLineColorIndex = kAxisColorIndex;
    chart.valueGridlineColorIndex = kAxisColorIndex;
    chart.legend = false;
    graph->InsertLineChart(chart);
    book.SetActiveSheet(summary);
    hooks.Progress(100);

    const WrittenFile commit = book.Commit();
    if (!commit.ok) {
        result.reason = commit.reason;
        hooks.LogError("Saveing Error1: " + commit.reason);
        hooks.LogLine("frmData.CreateExcelFile end");
        return result;
    }
    hooks.LogLine("exit");
    result.ok = true;
    result.path = commit.path;
    return result;
}

} // namespace ondrel
