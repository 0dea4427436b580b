#!/usr/bin/env python3
"""Writes the benchmark report: one table of every figure, its goal and
pass/fail, from the JSON files the benchmark programs wrote.
   bench_report.py OUT.md RESULT.json..."""
import json
import re
import sys

# (benchmark name, counter or None for the time) -> (limit, unit, what it
# is); a limit is an upper bound unless the unit starts with "≥".
GOALS = {
    ("BM_OpenToViewModel", None): (2.0, "ms", ".thm open to full view model (2,049 samples)"),
    ("BM_GraphRedraw/1400/800", None): (4.0, "ms", "graph redraw, 2,049 samples, 1400×800"),
    ("BM_GraphRedrawResized/1400/800", None): (4.0, "ms", "graph redraw after a resize, 2,049 samples, 1400×800"),
    ("BM_FullDownloadWireTime/overdrive:0", "ratio"): (1.10, "×",
                                                        "full download wire time, overdrive off / standard-speed bound"),
    ("BM_FullDownloadWireTime/overdrive:1", "ratio"): (0.30, "×",
                                                        "full download wire time in overdrive / standard-speed bound"),
    ("BM_WriteMaxCombinedWorkbook", None): (500.0, "ms", "largest combined workbook written to disk"),
    ("BM_WriteMaxCombinedWorkbook", "peak_rss_growth_MiB"): (30.0, "MiB", "peak memory growth writing it"),
    ("BM_WriteOneDataSetWorkbook", None): (50.0, "ms", "one-data-set workbook, 2,049 rows"),
}
# Figures computed from two benchmarks: (numerator, denominator) CPU times.
RATIOS = {
    ("BM_KetugoTableLabelSearch", "BM_KetugoTableIndexed"): (50.0, "≥ ×", "combined table: indexed lookup speed-up"),
}
# Goals whose benchmark has not been written yet, with the reason.
MISSING = []
# Keys of a benchmark entry that are not user counters.
NOT_COUNTERS = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
                "real_time", "cpu_time", "time_unit", "aggregate_name", "aggregate_unit", "family_index",
                "per_family_instance_index", "label", "error_occurred", "error_message"}


def passes(number, limit, unit):
    return number >= limit if unit.startswith("≥") else number <= limit


def to_ms(value, unit):
    return value * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]


def main():
    out, inputs = sys.argv[1], sys.argv[2:]
    rows, failed, times = [], 0, {}
    for path in inputs:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = b["run_name"] if "run_name" in b else b["name"]
            # A fixed iteration count is part of the name, not of what is measured.
            name = re.sub(r"/iterations:\d+", "", name)
            ms = to_ms(b["cpu_time"], b.get("time_unit", "ns"))
            wall = to_ms(b["real_time"], b.get("time_unit", "ns"))
            times[name] = ms
            rows.append((name, ms, "ms", GOALS.get((name, None)), f"{wall:.3f} ms"))
            for counter, value in b.items():
                if counter not in NOT_COUNTERS and isinstance(value, (int, float)):
                    rows.append((f"{name} {counter}", value, "", GOALS.get((name, counter)), ""))
    for (num, den), goal in RATIOS.items():
        if num in times and den in times and times[den] > 0:
            rows.append((f"{num} / {den}", times[num] / times[den], "×", goal, ""))
    lines = ["# Benchmark report", "",
             "Figures are the CPU time of one iteration (the median of the repetitions); on a",
             "shared machine the wall time beside it also counts the waits for a core.", "",
             "| figure | value | wall | goal | result |", "| --- | --- | --- | --- | --- |"]
    for name, number, unit, goal, wall in rows:
        value = f"{number:.3f} {unit}".rstrip()
        if goal:
            limit, goal_unit, what = goal
            ok = passes(number, limit, goal_unit)
            failed += not ok
            bound = f"≥ {limit} {goal_unit[1:].strip()}" if goal_unit.startswith("≥") else f"≤ {limit} {goal_unit}"
            lines.append(f"| {what} (`{name}`) | {value} | {wall} | {bound} | {'pass' if ok else 'FAIL'} |")
        else:
            lines.append(f"| `{name}` | {value} | {wall} | — | — |")
    for what, goal, why in MISSING:
        lines.append(f"| {what} | — | — | {goal} | {why} |")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    print(f"{failed} goals missed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
