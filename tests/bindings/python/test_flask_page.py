"""The example host page (examples/flask_page.py) through Flask's test client: the form the library
builds is read by an HTML parser and posted back as a browser would, the address is saved for the
member (read back from the database), and bad or foreign posts are refused with nothing stored."""

import importlib.util
import os

import html5lib
import pytest

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "..", "examples", "flask_page.py")
VALIDATOR = "Add1,Address:|Town,Town|Postcode,PostCode|"


@pytest.fixture
def page(demo_database):
    spec = importlib.util.spec_from_file_location("flask_page", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.create_app(demo_database.connection_string, 2).test_client()


def parsed_form(html):
    """The form's controls as a browser submits them (name -> value) and each drop-down's options."""
    document = html5lib.parse(html, namespaceHTMLElements=False)
    forms = document.findall(".//form")
    assert len(forms) == 1
    fields, options = {}, {}
    for element in forms[0].iter():
        name = element.get("name")
        if element.tag == "input" and name and element.get("type") != "submit":
            if element.get("type") != "checkbox" or element.get("checked") is not None:
                fields[name] = element.get("value", "")
        elif element.tag == "select":
            choices = [(o.get("value"), o.text) for o in element.findall("option")]
            selected = [o.get("value") for o in element.findall("option") if o.get("selected") is not None]
            options[name] = choices
            fields[name] = (selected or [choices[0][0]])[0]
    return fields, options


def locations_of(database, individual):
    return database.rows(
        "SELECT l.address1, l.town, l.postcode, l.country_ref, il.type, il.main_location FROM location l"
        " JOIN individual_loc il ON il.location_ref = l.location_ref"
        " WHERE il.individual_ref = %d ORDER BY l.location_ref" % individual)


def test_the_form_is_the_librarys_with_its_drop_downs_and_the_members_keys(page):
    response = page.get("/")
    assert response.status_code == 200
    fields, options = parsed_form(response.get_data(as_text=True))
    assert fields == {
        "DisplayName": "", "Differentiator": "", "Add1": "", "Add2": "", "Add3": "", "Town": "", "County": "",
        "Postcode": "", "Cref": "44", "LocType": "1", "EntityType": "INDIVIDUAL", "SysRef": "2", "LocRef": "0",
        "AddValidate": VALIDATOR}
    assert options["LocType"] == [("1", "Home address"), ("4", "Invoice address"), ("3", "Postal address"),
                                  ("2", "Work address")]
    # Countries still valid, by name; the lapsed one is left out.
    assert options["Cref"] == [("-1", "[Not Specified]"), ("41", "France"), ("40", "Germany"), ("42", "Ireland"),
                               ("43", "Netherlands"), ("46", "Spain"), ("44", "United Kingdom"),
                               ("45", "United States")]


def test_the_form_posted_back_as_filled_in_saves_the_address_for_the_member(page, demo_database):
    before = locations_of(demo_database, 2)
    fields, _ = parsed_form(page.get("/").get_data(as_text=True))
    fields.update({"Add1": "7 Mill Lane", "Town": "Hebden Bridge", "Postcode": "HX7 8AA", "LocType": "2",
                   "main_loc": "Y"})
    response = page.post("/", data=fields)
    html = response.get_data(as_text=True)
    assert response.status_code == 200, html
    assert "<p>Saved: 7 Mill Lane, Hebden Bridge (address link " in html
    after = locations_of(demo_database, 2)
    assert after[-1] == ("7 Mill Lane", "Hebden Bridge", "HX7 8AA", 44, 2, "Y")
    # The member's other addresses stay; the new one is now the only main one.
    assert [row[:5] for row in after[:-1]] == [row[:5] for row in before]
    assert [row[5] for row in after].count("Y") == 1
    # A fresh, empty form follows.
    assert parsed_form(html)[0]["Add1"] == ""


def test_a_form_without_a_mandatory_field_is_refused_and_shown_again_with_what_was_posted(page, demo_database):
    before = demo_database.rows("SELECT COUNT(*) FROM location")
    fields, _ = parsed_form(page.get("/").get_data(as_text=True))
    fields.update({"Add1": '7 "Mill" <b>Lane</b>', "Postcode": "HX7 8AA", "LocType": "3"})
    response = page.post("/", data=fields)
    html = response.get_data(as_text=True)
    assert response.status_code == 400
    assert "<ul><li>Town is a mandatory field.</li></ul>" in html
    shown, _ = parsed_form(html)
    assert (shown["Add1"], shown["Postcode"], shown["LocType"]) == ('7 "Mill" <b>Lane</b>', "HX7 8AA", "3")
    assert "<b>Lane" not in html
    assert demo_database.rows("SELECT COUNT(*) FROM location") == before


def test_the_labels_of_a_posted_validator_are_encoded_in_the_page(page):
    response = page.post("/", data={
        "EntityType": "INDIVIDUAL", "SysRef": "2", "LocRef": "0", "Add1": "", "AddValidate": "Add1,<script>x</script>|"})
    assert response.status_code == 400
    html = response.get_data(as_text=True)
    assert "<script>" not in html
    assert "<li>&lt;script&gt;x&lt;/script&gt; is a mandatory field.</li>" in html


@pytest.mark.parametrize("keys", [
    {"SysRef": "1"},                  # another member
    {"LocRef": "1"},                  # an existing address link
    {"EntityType": "ORGANISATION"},
    {"SysRef": None},                 # not posted at all
])
def test_a_post_for_another_owner_or_link_is_refused_and_nothing_is_stored(page, demo_database, keys):
    tables = "SELECT (SELECT COUNT(*) FROM location), (SELECT COUNT(*) FROM individual_loc)"
    before = demo_database.rows(tables)
    fields, _ = parsed_form(page.get("/").get_data(as_text=True))
    fields.update({"Add1": "7 Mill Lane", "Town": "Hebden Bridge", "Postcode": "HX7 8AA"})
    for key, value in keys.items():
        if value is None:
            del fields[key]
        else:
            fields[key] = value
    response = page.post("/", data=fields)
    assert response.status_code == 403
    assert "the form is not this member's" in response.get_data(as_text=True)
    assert demo_database.rows(tables) == before
