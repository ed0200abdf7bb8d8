#!/usr/bin/python3
"""Dumps workbooks to JSON with openpyxl, an independent reader, for the export tests.

Usage: read_xlsx.py FILE.xlsx [...]  ->  {"FILE.xlsx": [sheet, ...], ...}
Each sheet: name, cells (by coordinate: value, type, number format, font,
fill, border, alignment), merged ranges, column widths, freeze pane, filter.
"""
import datetime
import json
import sys

import openpyxl


def colour(c):
    if c is None or c.type != "rgb":
        return None
    return c.rgb


def side(s):
    if s is None or s.style is None:
        return None
    return [s.style, colour(s.color)]


def value(v):
    if isinstance(v, datetime.datetime):
        if v.time() == datetime.time(0):
            return v.date().isoformat()
        return v.isoformat()
    if isinstance(v, datetime.date):
        return v.isoformat()
    return v


def cell(c):
    f = c.font
    fill = c.fill
    b = c.border
    a = c.alignment
    return {
        "value": value(c.value),
        "type": c.data_type,
        "format": c.number_format,
        "bold": bool(f.b),
        "italic": bool(f.i),
        "size": float(f.sz) if f.sz is not None else None,
        "colour": colour(f.color),
        "fill": colour(fill.fgColor) if fill.fill_type == "solid" else None,
        "border": {k: side(getattr(b, k)) for k in ("left", "right", "top", "bottom")},
        "horizontal": a.horizontal,
        "vertical": a.vertical,
        "wrap": bool(a.wrap_text),
    }


def sheet(ws):
    return {
        "name": ws.title,
        "cells": {c.coordinate: cell(c) for row in ws.iter_rows() for c in row if c.has_style or c.value is not None},
        "merged": sorted(str(r) for r in ws.merged_cells.ranges),
        "widths": {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth},
        "freeze": ws.freeze_panes,
        "filter": ws.auto_filter.ref,
        "max_row": ws.max_row,
        "print": page_setup(ws),
    }


def page_setup(ws):
    props = ws.sheet_properties.pageSetUpPr
    return {
        "orientation": ws.page_setup.orientation,
        "fit_to_page": bool(props is not None and props.fitToPage),
        # An absent fitToWidth or fitToHeight is 1, the file format's default.
        "fit_width": 1 if ws.page_setup.fitToWidth is None else int(ws.page_setup.fitToWidth),
        "fit_height": 1 if ws.page_setup.fitToHeight is None else int(ws.page_setup.fitToHeight),
        "title_rows": ws.print_title_rows,
        "footer": ws.oddFooter.center.text,
    }


def main(paths):
    out = {}
    for p in paths:
        wb = openpyxl.load_workbook(p)
        out[p] = [sheet(ws) for ws in wb.worksheets]
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1:])
