"""A host page in Python: shows the address form of one member and saves the posted address.

    build/tarnbeck db init demo.db --demo
    PYTHONPATH=build/python python3 examples/flask_page.py --db demo.db --individual 1
    # then open http://127.0.0.1:5000/

Each request does what a host page does: it sets the thread's context (connection string, switches),
creates the library's address object by identifier, calls its members by name and writes what they
return into the page. The form's field names are those AmmendLocation reads back (Add1, Town, ...,
AddValidate). Uses only Debian packages (python3-flask).
"""

import argparse
import os

from flask import Flask, request
from markupsafe import escape

import tarnbeck

# Rows of the form: display name, address lines 2 and 3, town, county, postcode, country drop-down.
DETAILS = 4 | 16 | 32 | 64 | 128 | 512 | 1024
MANDATORY = 64 | 512  # town and postcode (address line 1 is always mandatory)

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Your address</title></head>
<body>
<h1>Your address</h1>
{message}
<form method="post" action="/">
<table>
{rows}
</table>
<input type="submit" value="Save">
</form>
</body></html>
"""


def create_app(connection_string, individual):
    app = Flask(__name__)

    def address_object():
        a = tarnbeck.create("tarnbeck.address")
        a.Connection(connection_string)
        a.SysDebug(False)
        return a

    def form_rows(a, values):
        if hasattr(a, "BuildAddress"):
            return a.BuildAddress(DETAILS, MANDATORY, values.get("DisplayName", ""), values.get("Differentiator", ""),
                                  values.get("Add1", ""), values.get("Add2", ""), values.get("Add3", ""),
                                  values.get("Town", ""), values.get("County", ""), values.get("Postcode", ""),
                                  values.get("Country", ""), values.get("Cref", ""),
                                  sfEntityType="INDIVIDUAL", sfSysRef=individual, sfLocRef=0)
        # A library without its form builder: the same fields, written by the page.
        fields = [("Add1", "Address:"), ("Add2", ""), ("Add3", ""), ("Town", "Town:"), ("County", "County:"),
                  ("Postcode", "Postcode:"), ("Country", "Country:")]
        rows = ['<tr><td>%s</td><td><input type="text" name="%s" value="%s"></td></tr>'
                % (escape(label), name, escape(values.get(name, ""))) for name, label in fields]
        rows.append('<input type="hidden" name="EntityType" value="INDIVIDUAL">')
        rows.append('<input type="hidden" name="SysRef" value="%d">' % individual)
        rows.append('<input type="hidden" name="LocRef" value="0">')
        rows.append('<input type="hidden" name="AddValidate" value="Add1,Address:|Town,Town:|Postcode,Postcode:|">')
        return "\r\n".join(rows)

    def number(text):
        text = (text or "").strip()
        return int(text) if text.isdigit() else 0

    @app.get("/")
    def show():
        a = address_object()
        return PAGE.format(message="", rows=form_rows(a, {}))

    @app.post("/")
    def save():
        f = request.form
        a = address_object()
        display = tarnbeck.Ref(f.get("DisplayName", ""))
        try:
            link = a.AmmendLocation(
                f.get("EntityType", "INDIVIDUAL"), number(f.get("SysRef")), sfEntLocRef=number(f.get("LocRef")),
                sfDisplayName=display, sfDifferentiator=f.get("Differentiator", ""),
                sfAddress1=f.get("Add1", ""), sfAddress2=f.get("Add2", ""), sfAddress3=f.get("Add3", ""),
                sfTown=f.get("Town", ""), sfCounty=f.get("County", ""), sfPostcode=f.get("Postcode", ""),
                sfCountry=f.get("Country", ""), sfCRef=number(f.get("Cref")), sfMain=f.get("main_loc", "N"),
                sfType=number(f.get("LocType")), sfValidator=f.get("AddValidate", ""),
                sfComments=f.get("Comm", ""))
        except tarnbeck.Error as error:
            message = "<p>The address was not saved: error %d, %s</p>" % (error.number, escape(error.description))
            return PAGE.format(message=message, rows=form_rows(a, f)), 500
        if link == -1:
            # LastError holds a message per missing field, each after a "|". Their labels come from
            # the posted validator field, so the page encodes them.
            messages = [escape(m) for m in a.LastError.split("|") if m]
            return PAGE.format(message="<ul><li>%s</li></ul>" % "</li><li>".join(messages),
                               rows=form_rows(a, f)), 400
        message = "<p>Saved: %s (address link %d).</p>" % (escape(display.value), link)
        return PAGE.format(message=message, rows=form_rows(a, {}))

    return app


def main():
    parser = argparse.ArgumentParser(description="The address page of one member, on loopback.")
    parser.add_argument("--db", required=True, help="the membership database (tarnbeck db init PATH --demo)")
    parser.add_argument("--individual", type=int, default=1, help="the member whose address the page edits")
    parser.add_argument("--port", type=int, default=5000)
    options = parser.parse_args()
    if not os.path.exists(options.db):
        parser.error("no database at %s (make one with: tarnbeck db init %s --demo)" % (options.db, options.db))
    app = create_app("Provider=SQLite;Data Source=" + os.path.abspath(options.db), options.individual)
    # Flask's threads each get their own objects: every request creates what it uses.
    app.run(host="127.0.0.1", port=options.port)


if __name__ == "__main__":
    main()
