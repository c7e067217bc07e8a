#!/usr/bin/python3
"""Prints a .docx as python-docx reads it: one line per body block (see docx_fixture.h)."""
import sys

import docx
from docx.table import Table, _Cell
from docx.text.paragraph import Paragraph
from docx.oxml.ns import qn


def paragraph_text(paragraph):
    out = []
    for run in paragraph.runs:
        text = run.text.replace("\n", "\\n").replace("\t", "\\t")
        if text and run.bold:
            text = "*" + text + "*"
        out.append(text)
    return "".join(out)


def cell_text(cell):
    return " / ".join(paragraph_text(p) for p in cell.paragraphs)


def main(path):
    document = docx.Document(path)
    lines = []
    for child in document.element.body.iterchildren():
        if child.tag == qn("w:p"):
            lines.append("P:" + paragraph_text(Paragraph(child, document)))
        elif child.tag == qn("w:tbl"):
            table = Table(child, document)
            lines.append("T:")
            for tr in child.tr_lst:
                cells = [_Cell(tc, table) for tc in tr.tc_lst]
                lines.append("| " + " | ".join(cell_text(c) for c in cells) + " |")
    protection = document.settings.element.find(qn("w:documentProtection"))
    if protection is not None:
        lines.append("protection: " + protection.get(qn("w:edit")))
    print("\n".join(lines))


if __name__ == "__main__":
    try:
        main(sys.argv[1])
    except Exception as error:  # the test compares the text; a failure to read is part of it
        print("ERROR: %s: %s" % (type(error).__name__, error))
