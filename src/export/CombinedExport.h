#pragma once
// The combined workbook: every open data set as a column of one table on a
// common time axis (elapsed time, or record time), one line chart with a
// line per data set, and a summary sheet per data set.
//
// The axis has one row every ProtInterval minutes; a record's row is
// computed from its time (no search through the row labels).

#include "export/ExportHooks.h"
#include "shell/OndrelConst.h"

#include <string>
#include <vector>

namespace ondrel {

class DataViewModel;

inline constexpr int kKetugoRowLimit = 32001; // axis rows + 2 must stay below
inline constexpr const char* kKetugoTooLongMessage =
    "結合させるデータの時間的な開きが大き過ぎです。\r\n"
    "時間軸を“経過時間”にしても結合できない場合は、結合させるデータの計測間隔の差が大き過ぎです。";
inline constexpr const char* kKetugoNoRecordMessage = "結合データの中にレコードがないものがあります。";

// The line colours of series 1..20; from series 14 on the lines are dotted.
inline constexpr int kKetugoSeriesColors[20] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1, 3, 4, 5, 6, 7, 8};
inline constexpr int kKetugoFirstDotted = 14;

// Names of the data sets: MeasID, and "(n)" from the second equal one on.
std::vector<std::string> KetugoNames(const std::vector<std::string>& measIds);

struct KetugoAxis {
    bool byRecordTime = false;
    int protInterval = 1; // minutes per row
    int rows = 0;         // axis rows
    TDateTime origin = 0; // record-time axis: the first row's instant
    int dateOrder = 0;
    std::vector<std::string> names;
    std::vector<TDateTime> firstShown; // per data set, cut to the minute
    std::vector<TDateTime> lastShown;

    // Minutes of row k from the first row.
    long long Minutes(int k) const { return static_cast<long long>(k) * protInterval; }
    TDateTime Instant(int k) const; // record-time axis
    // The axis labels as texts, for the log and for comparison.
    std::string Label(int k) const;    // elapsed text, or the instant "date hh:nn"
    std::string FullText(int k) const; // record-time axis: "yyyy/mm/dd hh:nn:ss"
    // The row of data set j's record at time t (any seconds), -1 when the
    // axis has no row for it.
    int RowOf(int j, TDateTime t) const;
};

enum class KetugoStatus { Ok, TooLong, NoRecord };

struct KetugoPlan {
    KetugoStatus status = KetugoStatus::Ok;
    KetugoAxis axis;
};

KetugoPlan PlanKetugo(const std::vector<const DataViewModel*>& sets, bool byRecordTime, const ExportHooks& hooks = {});

// Column j of the table: the converted temperature per axis row, NaN where
// the data set has no record.
std::vector<std::vector<double>> KetugoTable(const std::vector<const DataViewModel*>& sets, const KetugoAxis& axis,
                                             const ExportHooks& hooks = {});

struct KetugoResult {
    int result = -1; // 1 written, 0 refused (TooLong), -1 failed
    KetugoStatus status = KetugoStatus::Ok;
    std::string path; // the file written
    std::string errMsg;
};

// Plans, builds and writes the workbook at `path`; freeName: never replace a
// file, take "name (2).xlsx" … instead.
KetugoResult CreateKetugoExcelFile(const std::vector<const DataViewModel*>& sets, bool byRecordTime,
                                   const std::string& path, bool freeName, const ExportHooks& hooks = {});

} // namespace ondrel
