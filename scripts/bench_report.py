#!/usr/bin/env python3
"""Writes the benchmark report: one table of every figure, its goal and
pass/fail, from the JSON files the benchmark programs wrote.
   bench_report.py OUT.md RESULT.json..."""
import json
import sys

# (benchmark name, counter or None for the time, goal, unit, what it is)
GOALS = {
    ("BM_OpenToViewModel", None): (2.0, "ms", ".thm open to full view model (2,049 samples)"),
    ("BM_GraphRedraw/1400/800", None): (4.0, "ms", "graph redraw, 2,048 samples, 1400×800"),
    ("BM_FullDownloadWireTime", "ratio"): (1.10, "×", "full download wire time / standard-speed bound"),
}
MISSING = [
    ("overdrive download wire time / standard-speed bound", "≤ 0.3×",
     "not measured: the 1-Wire link has no overdrive"),
]


def to_ms(value, unit):
    return value * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]


def main():
    out, inputs = sys.argv[1], sys.argv[2:]
    rows, failed = [], 0
    for path in inputs:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = b["run_name"] if "run_name" in b else b["name"]
            ms = to_ms(b["cpu_time"], b.get("time_unit", "ns"))
            wall = to_ms(b["real_time"], b.get("time_unit", "ns"))
            goal = GOALS.get((name, None))
            rows.append((name, f"{ms:.3f} ms", goal, f"{wall:.3f} ms"))
            for counter in ("ratio", "wire_ms", "bound_ms"):
                if counter in b:
                    rows.append((f"{name} {counter}", f"{b[counter]:.3f}", GOALS.get((name, counter)), ""))
    lines = ["# Benchmark report", "",
             "Figures are the CPU time of one iteration (the median of the repetitions); on a",
             "shared machine the wall time beside it also counts the waits for a core.", "",
             "| figure | value | wall | goal | result |", "| --- | --- | --- | --- | --- |"]
    for name, value, goal, wall in rows:
        if goal:
            limit, unit, what = goal
            number = float(value.split()[0])
            ok = number <= limit
            failed += not ok
            lines.append(f"| {what} (`{name}`) | {value} | {wall} | ≤ {limit} {unit} | {'pass' if ok else 'FAIL'} |")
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
