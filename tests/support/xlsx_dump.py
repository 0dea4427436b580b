#!/usr/bin/python3
"""Reads a workbook with openpyxl and prints what the tests check as JSON:
sheets in order with tab colour, frozen panes, column widths, row heights,
cells (type, value, number format, alignment, font size, fill, borders) and
the line charts (series references, names, line colours and dashes, axis
titles, legend, blanks)."""
import datetime
import json
import sys

import openpyxl

EPOCH = datetime.datetime(1899, 12, 30)


def serial(v):
    if isinstance(v, datetime.datetime):
        return (v - EPOCH).total_seconds() / 86400.0
    if isinstance(v, datetime.date):
        return float((v - EPOCH.date()).days)
    if isinstance(v, datetime.time):
        return (v.hour * 3600 + v.minute * 60 + v.second) / 86400.0
    if isinstance(v, datetime.timedelta):
        return v.total_seconds() / 86400.0
    return v


def color(c):
    if c is None:
        return None
    rgb = getattr(c, "rgb", None)
    if isinstance(rgb, str):
        return rgb[-6:].upper()
    return None


def rich_text(title):
    if title is None or title.tx is None or title.tx.rich is None:
        return None
    return "".join(r.t for p in title.tx.rich.p for r in (p.r or []))


def line_of(props):
    if props is None or props.line is None:
        return None, None
    ln = props.line
    rgb = None
    if ln.solidFill is not None and ln.solidFill.srgbClr is not None:
        v = ln.solidFill.srgbClr
        rgb = v if isinstance(v, str) else getattr(v, "val", None)
    return rgb, ln.prstDash


def ref(data):
    if data is None:
        return None
    for attr in ("numRef", "strRef"):
        r = getattr(data, attr, None)
        if r is not None:
            return r.f
    return None


def chart_of(ch):
    series = []
    for s in ch.series:
        name = None
        if s.tx is not None:
            name = s.tx.v if s.tx.v is not None else (s.tx.strRef.f if s.tx.strRef is not None else None)
        rgb, dash = line_of(s.graphicalProperties)
        series.append({"cat": ref(s.cat), "val": ref(s.val), "name": name, "color": rgb, "dash": dash})
    x_rgb, _ = line_of(ch.x_axis.graphicalProperties)
    y_rgb, _ = line_of(ch.y_axis.graphicalProperties)
    grid = None
    if ch.y_axis.majorGridlines is not None:
        grid, _ = line_of(ch.y_axis.majorGridlines.spPr)
    return {
        "type": ch.tagname,
        "series": series,
        "x_title": rich_text(ch.x_axis.title),
        "y_title": rich_text(ch.y_axis.title),
        "x_line": x_rgb,
        "y_line": y_rgb,
        "y_grid": grid,
        "x_tick": ch.x_axis.majorTickMark,
        "x_auto": getattr(ch.x_axis, "auto", None),
        "x_crosses": ch.x_axis.crosses,
        "y_tick": ch.y_axis.majorTickMark,
        "legend": ch.legend is not None,
        "blanks": ch.display_blanks,
    }


def main(path):
    wb = openpyxl.load_workbook(path)
    out = {"active": wb.active.title, "sheets": []}
    for ws in wb.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None and not c.has_style:
                    continue
                b = c.border
                cells[c.coordinate] = {
                    "t": "d" if c.is_date else c.data_type,
                    "v": serial(c.value),
                    "f": c.number_format,
                    "align": c.alignment.horizontal,
                    "size": c.font.sz,
                    "fill": color(c.fill.fgColor) if c.fill.fill_type == "solid" else None,
                    "border": [b.top.style, b.bottom.style, b.left.style, b.right.style],
                }
        widths = {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth}
        heights = {str(k): v.height for k, v in ws.row_dimensions.items() if v.height is not None}
        out["sheets"].append({
            "name": ws.title,
            "tab": color(ws.sheet_properties.tabColor),
            "freeze": ws.freeze_panes,
            "widths": widths,
            "heights": heights,
            "max_row": ws.max_row,
            "cells": cells,
            "charts": [chart_of(ch) for ch in ws._charts],
        })
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
