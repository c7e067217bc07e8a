"""A host page in Python: shows the address form of one member and saves the posted address.

    build/tarnbeck db init demo.db --demo
    PYTHONPATH=build/python python3 examples/flask_page.py --db demo.db --individual 1
    # then open http://127.0.0.1:5000/

Each request does what a host page does: it sets the thread's context (connection string, switches),
creates the library's address object by identifier, calls its members by name and writes what they
return into the page. The form's rows come from the library's own builder, BuildAddress (with its
address-type and country drop-downs), whose field names are those AmmendLocation reads back (Add1,
Town, ..., LocType, Cref, AddValidate). Uses only Debian packages (python3-flask).
"""

import argparse
import os

from flask import Flask, request
from markupsafe import escape

import tarnbeck

# Rows of the form: display name, address lines 2 and 3, town, county, postcode, country drop-down.
DETAILS = 4 | 16 | 32 | 64 | 128 | 512 | 1024
MANDATORY = 64 | 512  # town and postcode (address line 1 is always mandatory)
# The address types offered (lookup refs of the demo's LOCT lookups) and the one preselected.
ADDRESS_TYPES = "1,2,3,4"
HOME_ADDRESS = 1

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


def create_app(connection_string, individual, address_types=ADDRESS_TYPES, address_type=HOME_ADDRESS):
    app = Flask(__name__)

    def address_object():
        a = tarnbeck.create("tarnbeck.address")
        a.Connection(connection_string)
        a.SysDebug(False)
        return a

    def number(text):
        text = (text or "").strip()
        return int(text) if text.isdigit() else 0

    def form_rows(a, values):
        # The builder encodes every value it writes into the form; `values` are the posted ones
        # when the form is shown again after a refused save.
        return a.BuildAddress(DETAILS, MANDATORY, values.get("DisplayName", ""), values.get("Differentiator", ""),
                              values.get("Add1", ""), values.get("Add2", ""), values.get("Add3", ""),
                              values.get("Town", ""), values.get("County", ""), values.get("Postcode", ""),
                              values.get("Country", ""), values.get("Cref", ""),
                              sfDefaultAddrssType=number(values.get("LocType")) or address_type,
                              sfAddressTypeList=address_types, sfMain=values.get("main_loc", "N"),
                              sfEntityType="INDIVIDUAL", sfSysRef=individual, sfLocRef=0)

    @app.get("/")
    def show():
        a = address_object()
        return PAGE.format(message="", rows=form_rows(a, {}))

    @app.post("/")
    def save():
        f = request.form
        a = address_object()
        # The page adds addresses for its own member only: the owner and link the form carries are
        # the ones it wrote, or the post is refused (a changed SysRef or LocRef would reach another
        # member's addresses).
        if (f.get("EntityType"), f.get("SysRef"), f.get("LocRef")) != ("INDIVIDUAL", str(individual), "0"):
            return PAGE.format(message="<p>The address was not saved: the form is not this member's.</p>",
                               rows=form_rows(a, {})), 403
        display = tarnbeck.Ref(f.get("DisplayName", ""))
        try:
            link = a.AmmendLocation(
                "INDIVIDUAL", individual, sfEntLocRef=0,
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
    parser.add_argument("--address-types", default=ADDRESS_TYPES,
                        help="the address-type lookup refs the form offers, comma-separated")
    parser.add_argument("--port", type=int, default=5000)
    options = parser.parse_args()
    if not os.path.exists(options.db):
        parser.error("no database at %s (make one with: tarnbeck db init %s --demo)" % (options.db, options.db))
    app = create_app("Provider=SQLite;Data Source=" + os.path.abspath(options.db), options.individual,
                     options.address_types)
    # Flask's threads each get their own objects: every request creates what it uses.
    app.run(host="127.0.0.1", port=options.port)


if __name__ == "__main__":
    main()
