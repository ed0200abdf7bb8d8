#!/usr/bin/python3
"""Dumps the characters of a PDF as pdfminer.six lays them out, as JSON.

One list per page; each character: text, fontname, x0, x1, top, bottom, with
top and bottom measured from the page's top edge. Used by the tests to check
our character boxes against the reference layout engine.

Usage: pdfminer-chars.py FILE.pdf [PASSWORD]
Exit status 2 when pdfminer cannot read the file (encrypted, damaged).
"""
import json
import sys

from pdfminer.converter import PDFPageAggregator
from pdfminer.layout import LTChar, LTContainer
from pdfminer.pdfinterp import PDFPageInterpreter, PDFResourceManager
from pdfminer.pdfpage import PDFPage


def chars_of(item):
    if isinstance(item, LTChar):
        yield item
    elif isinstance(item, LTContainer):
        for child in item:
            yield from chars_of(child)


def dump(path, password):
    manager = PDFResourceManager()
    device = PDFPageAggregator(manager, laparams=None)
    interpreter = PDFPageInterpreter(manager, device)
    pages = []
    with open(path, "rb") as f:
        for page in PDFPage.get_pages(f, password=password):
            interpreter.process_page(page)
            layout = device.get_result()
            height = layout.y1
            pages.append([
                {"text": c.get_text(), "fontname": c.fontname, "x0": c.x0, "x1": c.x1,
                 "top": height - c.y1, "bottom": height - c.y0}
                for c in chars_of(layout)
            ])
    return pages


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 1
    try:
        pages = dump(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "")
    except Exception as e:  # the reference cannot read it: the caller skips the file
        print(f"pdfminer: {type(e).__name__}: {e}", file=sys.stderr)
        return 2
    json.dump(pages, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
