"""The example host page (examples/flask_page.py) through Flask's test client: the form is shown, a
posted address is saved for the member, and a posted form missing a mandatory field is refused."""

import importlib.util
import os

import pytest

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "..", "examples", "flask_page.py")


@pytest.fixture
def page(demo_database):
    spec = importlib.util.spec_from_file_location("flask_page", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.create_app(demo_database.connection_string, 2).test_client()


def test_the_form_is_shown_with_the_fields_the_save_reads(page):
    response = page.get("/")
    assert response.status_code == 200
    html = response.get_data(as_text=True)
    for field in ("Add1", "Town", "Postcode", "SysRef", "AddValidate"):
        assert 'name="%s"' % field in html


def test_a_posted_address_is_saved_for_the_member(page, demo_database):
    before = demo_database.rows("SELECT COUNT(*) FROM individual_loc WHERE individual_ref = 2")[0][0]
    response = page.post("/", data={
        "EntityType": "INDIVIDUAL", "SysRef": "2", "LocRef": "0", "Add1": "7 Mill Lane", "Town": "Hebden Bridge",
        "Postcode": "HX7 8AA", "AddValidate": "Add1,Address:|Town,Town:|Postcode,Postcode:|"})
    html = response.get_data(as_text=True)
    assert response.status_code == 200, html
    assert "Saved: 7 Mill Lane, Hebden Bridge" in html
    assert demo_database.rows(
        "SELECT l.address1, l.town, l.postcode FROM location l JOIN individual_loc il ON il.location_ref = l.location_ref"
        " WHERE il.individual_ref = 2 AND l.address1 = '7 Mill Lane'") == [("7 Mill Lane", "Hebden Bridge", "HX7 8AA")]
    assert demo_database.rows("SELECT COUNT(*) FROM individual_loc WHERE individual_ref = 2")[0][0] == before + 1


def test_a_form_without_a_mandatory_field_is_refused_and_nothing_is_stored(page, demo_database):
    before = demo_database.rows("SELECT COUNT(*) FROM location")
    response = page.post("/", data={
        "EntityType": "INDIVIDUAL", "SysRef": "2", "LocRef": "0", "Add1": "7 Mill Lane", "Town": "",
        "Postcode": "HX7 8AA", "AddValidate": "Add1,Address:|Town,Town:|Postcode,Postcode:|"})
    assert response.status_code == 400
    assert "<ul><li>Town: is a mandatory field.</li></ul>" in response.get_data(as_text=True)
    assert demo_database.rows("SELECT COUNT(*) FROM location") == before


def test_the_labels_of_a_posted_validator_are_encoded_in_the_page(page):
    response = page.post("/", data={
        "EntityType": "INDIVIDUAL", "SysRef": "2", "Add1": "", "AddValidate": "Add1,<script>x</script>|"})
    assert response.status_code == 400
    html = response.get_data(as_text=True)
    assert "<script>" not in html
    assert "<li>&lt;script&gt;x&lt;/script&gt; is a mandatory field.</li>" in html
