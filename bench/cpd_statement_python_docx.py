#!/usr/bin/python3
"""The anchor of bench/word_doc_bench.cc: the same CPD statement built with python-docx from the same
data (the same database, the same template saved as a .docx, which python-docx opens).

    cpd_statement_python_docx.py TEMPLATE.docx DATABASE OUT.docx ITERATIONS PROGRAMME

Prints the milliseconds per document (mean over ITERATIONS, interpreter start-up excluded). Each
document: query the member's name, the programme and its period/course rows, open the template, fill
the name and programme bookmarks, add a period table and a course table per period at the bookmark CPDStatement, save.
"""
import copy
import sqlite3
import sys
import time

import docx
from docx.oxml.ns import qn
from docx.table import _Cell

PROGRAMME_SQL = """
SELECT ip.value, strftime('%d', ip.start_date), ip.start_date, ip.end_date, ips.lookup_full_desc,
       cgl.lookup_full_desc, cp.description, cpu.lookup_full_desc
FROM cpd_programme cp, ind_programme ip LEFT JOIN lookup ips ON ip.status = ips.lookup_ref
LEFT JOIN cpd_grade cg ON ip.grade_ref = cg.grade_ref LEFT JOIN lookup cgl ON cg.grade_lookup_ref = cgl.lookup_ref,
lookup cpu WHERE cp.programme_ref = ip.programme_ref AND cpu.lookup_ref = cp.unit AND ip.ind_prog_ref = ?"""

PERIOD_SQL = """
SELECT cp.period_ref, cp.description, ip.value, ip.start_date, ip.end_date, cgl.lookup_full_desc, cc.description,
       ic.value, ic.detail, ifnull(co.description, ''), ic.start_date, ic.end_date
FROM ind_period ip LEFT JOIN cpd_grade cg ON ip.grade_ref = cg.grade_ref
LEFT JOIN lookup cgl ON cg.grade_lookup_ref = cgl.lookup_ref, cpd_period cp, ind_cpd ic
LEFT JOIN cpd_source cs ON cs.ind_cpd_ref = ic.ind_CPD_ref LEFT JOIN cpd_object co ON co.object_ref = cs.object_ref,
cpd_course cc WHERE cp.period_ref = ip.period_ref AND cc.course_ref = ic.course_ref
AND ip.ind_period_ref = ic.ind_period_ref AND ip.ind_prog_ref = ?
ORDER BY ip.start_date, ip.end_date, ic.start_date, ic.end_date"""

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def style106(value):
    if not value:
        return ""
    return "%s %s %s" % (value[8:10], MONTHS[int(value[5:7]) - 1], value[0:4])


def fill(document, name, text):
    for start in document.element.body.iter(qn("w:bookmarkStart")):
        if start.get(qn("w:name")) == name:
            run = start.getparent().makeelement(qn("w:r"), {})
            t = run.makeelement(qn("w:t"), {})
            t.text = text
            run.append(t)
            start.addnext(run)
            return start.getparent()
    return None


def table_after(document, anchor, rows, bold_cells=()):
    columns = max(len(r) for r in rows)
    table = document.add_table(rows=len(rows), cols=columns)
    # Table.cell() walks every cell on each call; the rows' cells are taken once instead.
    for r, (values, row) in enumerate(zip(rows, table.rows)):
        for c, (value, tc) in enumerate(zip(values, row._tr.tc_lst)):
            run = _Cell(tc, table).paragraphs[0].add_run(value)
            if (r + 1, c + 1) in bold_cells:
                run.bold = True
    anchor.addnext(table._tbl)
    spacer = copy.deepcopy(anchor)
    for child in list(spacer):
        spacer.remove(child)
    table._tbl.addnext(spacer)
    return spacer


def build(template, database, out, programme):
    connection = sqlite3.connect(database)
    member = connection.execute("SELECT surname FROM individual WHERE individual_ref = 1").fetchone()[0]
    values = connection.execute(PROGRAMME_SQL, (programme,)).fetchone()
    rows = connection.execute(PERIOD_SQL, (programme,)).fetchall()
    connection.close()
    document = docx.Document(template)
    fill(document, "memberName", member)
    names = ["programmeValue", None, "programmeStart", "programmeEnd", "programmeStatus", "programmeGrade",
             "programmeName", "programmeUnit"]
    for name, value in zip(names, values):
        if name:
            fill(document, name, style106(value) if name in ("programmeStart", "programmeEnd") else (value or ""))
    anchor = fill(document, "CPDStatement", "")
    periods = []
    for row in rows:
        if not periods or periods[-1][0][0] != row[0]:
            periods.append((row, []))
        objective = " - " + row[9] if row[9] else ""
        periods[-1][1].append([row[6] + objective, row[7] or "", style106(row[10]), style106(row[11]), row[8] or ""])
    for period, courses in periods:
        anchor = table_after(document, anchor, [["Period Name:", period[1]],
                                                ["Start:", style106(period[3]), "End:", style106(period[4])],
                                                ["Value:", period[2] or "", "Grade:", period[5] or ""]],
                             {(1, 1), (2, 1), (2, 3), (3, 1), (3, 3)})
        anchor = table_after(document, anchor, [["Name", "Value", "Start", "End", "Description"]] + courses)
    document.save(out)


def main():
    template, database, out, iterations, programme = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    build(template, database, out, programme)  # warm-up
    start = time.perf_counter()
    for _ in range(iterations):
        build(template, database, out, programme)
    print("%.3f" % ((time.perf_counter() - start) * 1000 / iterations))


if __name__ == "__main__":
    main()
