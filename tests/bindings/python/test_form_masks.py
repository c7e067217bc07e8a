"""The builders' bit masks as named flags: each flag of a family that chooses rows makes its builder
write that row's field, read by an HTML parser; flags combine with | and pass as the mask numbers."""

import enum
import html.parser

import pytest

import tarnbeck


class Fields(html.parser.HTMLParser):
    """The names of the form fields a user sees (inputs that are not hidden, selects, text areas)."""

    def __init__(self, text):
        super().__init__()
        self.names = set()
        self.feed(text or "")

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag in ("input", "select", "textarea") and attributes.get("type", "").lower() != "hidden":
            self.names.add(attributes.get("name"))


# family -> builds the form with `bits` in the masks that choose the rows (the others 0)
BUILDERS = {
    "AddressRows": lambda a, cs, bits: a.BuildAddress(bits, 0, connectionString=cs),
    "UserRows": lambda a, cs, bits: a.BuildUser(bits, 0, False, "", Override=True, connectionString=cs),
    "UserAlternateRows": lambda a, cs, bits: a.BuildUser(0, 0, False, "", Override=True, connectionString=cs,
                                                         iAlternateViewBitwise=bits),
    "GrabDetailsRows": lambda a, cs, bits: a.BuildGrabDetails(bits, 0, connectionString=cs),
    "GrabDetailsRows1": lambda a, cs, bits: a.BuildGrabDetails(0, 0, connectionString=cs, detailsbitwise1=bits),
    "CompanyRows": lambda a, cs, bits: a.BuildCompany(bits, 0, False, "", Override=True, connectionString=cs),
}


def test_every_family_is_an_int_flag_of_distinct_bits():
    families = {family: fields for family, _builder, _masks, fields in tarnbeck._core.form_masks()}
    assert list(families) == ["AddressRows", "UserRows", "UserAlternateRows", "GrabDetailsRows", "GrabDetailsRows1",
                              "CompanyRows", "CompanyMandatory", "CompanyReadOnly"]
    for family, flags in families.items():
        cls = getattr(tarnbeck, family)
        assert issubclass(cls, enum.IntFlag) and family in tarnbeck.__all__
        bits = [bit for _name, bit, _field in flags]
        assert all(bit > 0 and bit & (bit - 1) == 0 for bit in bits) and len(set(bits)) == len(bits), family
        assert [(member.name, member.value) for member in cls] == [(name, bit) for name, bit, _field in flags]
    assert tarnbeck.AddressRows.TOWN | tarnbeck.AddressRows.POSTCODE == 576
    assert "BuildAddress" in tarnbeck.AddressRows.__doc__ and "mandatorybitwise" in tarnbeck.AddressRows.__doc__


@pytest.mark.parametrize("family", sorted(BUILDERS))
def test_each_flag_makes_its_builder_write_its_row(demo_database, family):
    a = tarnbeck.create("tarnbeck.address")
    build = BUILDERS[family]
    cs = demo_database.connection_string
    base = Fields(build(a, cs, 0)).names
    flags = [(name, bit, field) for f, _b, _m, fields in tarnbeck._core.form_masks() if f == family
             for name, bit, field in fields]
    for name, bit, field in flags:
        if not field or field in base:  # a row that is always shown, or whose field the table leaves unnamed
            continue
        shown = Fields(build(a, cs, getattr(tarnbeck, family)[name])).names
        assert field in shown - base, (family, name, sorted(shown - base))


def test_the_extension_flags_take_the_extension_cells_away(demo_database):
    a = tarnbeck.create("tarnbeck.address")
    cs = demo_database.connection_string
    rows = tarnbeck.CompanyRows
    with_extensions = Fields(BUILDERS["CompanyRows"](a, cs, rows.TELEPHONE | rows.FAX)).names
    without = Fields(BUILDERS["CompanyRows"](
        a, cs, rows.TELEPHONE | rows.FAX | rows.TELEPHONE_WITHOUT_EXTENSION | rows.FAX_WITHOUT_EXTENSION)).names
    assert with_extensions - without == {"TelephoneExt", "FaxExt"}
    # A mandatory flag marks its row: the validator string lists the field.
    marked = a.BuildAddress(tarnbeck.AddressRows.TOWN, tarnbeck.AddressRows.TOWN, connectionString=cs)
    plain = a.BuildAddress(tarnbeck.AddressRows.TOWN, 0, connectionString=cs)
    assert "Town," in marked.split('name="AddValidate"')[1].split(">")[0]
    assert "Town," not in plain.split('name="AddValidate"')[1].split(">")[0]
