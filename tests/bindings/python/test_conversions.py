"""Python values into the library and back: each kind through the host dictionary, which stores and
returns a variant unchanged, and the values that have no variant form refused with a clear error."""

import datetime

import pytest

import tarnbeck


def round_trip(value):
    d = tarnbeck.dictionary()
    d.Add("k", value)
    return d.Item("k")


@pytest.mark.parametrize("sent, kind, back", [
    (None, "Null", None),
    (True, "Boolean", True),
    (False, "Boolean", False),
    (0, "Long", 0),
    (-2**31, "Long", -2**31),
    (2**31 - 1, "Long", 2**31 - 1),
    (2**31, "Double", float(2**31)),
    (-2**31 - 1, "Double", float(-2**31 - 1)),
    (2**70, "Double", float(2**70)),
    (1.5, "Double", 1.5),
    (float("inf"), "Double", float("inf")),
    ("", "String", ""),
    ("Smith & Sons <b>", "String", "Smith & Sons <b>"),
    # A str is stored as Latin-1, UCS-2 or UCS-4 by its widest character: one case each.
    ("caf\u00e9", "String", "caf\u00e9"),
    ("\u20acuro", "String", "\u20acuro"),
    ("caf\u00e9 \U0001F600", "String", "caf\u00e9 \U0001F600"),
    (datetime.datetime(2026, 12, 24, 10, 30, 15, 250000), "Date", datetime.datetime(2026, 12, 24, 10, 30, 15, 250000)),
    (datetime.date(2026, 1, 2), "Date", datetime.datetime(2026, 1, 2)),
    (datetime.datetime(1899, 12, 30), "Date", datetime.datetime(1899, 12, 30)),
    # Before the zero date the time of day still counts forward.
    (datetime.datetime(1899, 12, 29, 6, 0), "Date", datetime.datetime(1899, 12, 29, 6, 0)),
    (datetime.date(100, 1, 1), "Date", datetime.datetime(100, 1, 1)),
    (datetime.datetime(9999, 12, 31, 12, 0), "Date", datetime.datetime(9999, 12, 31, 12, 0)),
    (tarnbeck.Value("Integer", 7), "Integer", 7),
    (tarnbeck.Value("Byte", "255"), "Byte", 255),
    (tarnbeck.Value("Long", 2.5), "Long", 2),
    (tarnbeck.Value("Double", "1.25"), "Double", 1.25),
    (tarnbeck.Value("Boolean", 1), "Boolean", True),
    (tarnbeck.Value("String", 12), "String", "12"),
    (tarnbeck.Value("Date", "2026-12-24T10:00:00"), "Date", datetime.datetime(2026, 12, 24, 10, 0)),
    (tarnbeck.Value("Empty"), "Empty", None),
    (tarnbeck.Value("Null"), "Null", None),
    (tarnbeck.Value("Object"), "Object", None),
    (tarnbeck.Ref("in a ref"), "String", "in a ref"),
])
def test_each_kind_goes_in_and_comes_back(sent, kind, back):
    assert tarnbeck.kind_of(sent) == kind
    got = round_trip(sent)
    assert type(got) is type(back)
    assert got == back


def test_an_object_comes_back_as_itself_in_the_class_of_its_type():
    a = tarnbeck.create("tarnbeck.address")
    assert tarnbeck.kind_of(a) == "Object"
    got = round_trip(a)
    assert isinstance(got, tarnbeck.address)
    assert got == a and got is not a and hash(got) == hash(a)
    assert tarnbeck.kind_of(tarnbeck.Missing) == "Missing"


def test_value_reports_its_kind_and_value():
    v = tarnbeck.Value("Integer", "42")
    assert (v.kind, v.value, repr(v)) == ("Integer", 42, "tarnbeck.Value('Integer', 42)")
    assert repr(tarnbeck.Missing) == "tarnbeck.Missing"
    assert tarnbeck.Value("Null") == tarnbeck.Value("Null")
    assert tarnbeck.Value("Integer", 1) != tarnbeck.Value("Long", 1)


@pytest.mark.parametrize("value, number, description", [
    (2**1100, 6, "Overflow: argument 1 is beyond the range of a number"),
    (object(), 13, "Type mismatch: argument 1 is a Python object, which has no variant form"),
    ([1, 2], 13, "Type mismatch: argument 1 is a Python list, which has no variant form"),
    ({"a": 1}, 13, "Type mismatch: argument 1 is a Python dict, which has no variant form"
                   " (a host dictionary is tarnbeck.dictionary(entries))"),
    (b"bytes", 13, "Type mismatch: argument 1 is a Python bytes, which has no variant form"),
    ("a\0b", 5, "Invalid procedure call or argument: argument 1 holds a NUL character (U+0000)"),
    ("lone \ud800 high", 5, "Invalid procedure call or argument: argument 1 holds a lone surrogate (U+D800)"),
    ("\udfff", 5, "Invalid procedure call or argument: argument 1 holds a lone surrogate (U+DFFF)"),
    ("\U0001F600\udc00", 5, "Invalid procedure call or argument: argument 1 holds a lone surrogate (U+DC00)"),
    ("\u00e9\0", 5, "Invalid procedure call or argument: argument 1 holds a NUL character (U+0000)"),
    (datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc), 13,
     "Type mismatch: argument 1 is a datetime with a time zone; dates are local times"),
    (datetime.date(99, 12, 31), 5, "Invalid procedure call or argument: argument 1 is a date outside the years 100 to 9999"),
    (tarnbeck.Ref(tarnbeck.Ref(1)), 5, "Invalid procedure call or argument: argument 1 is a Ref that holds a Ref"),
])
def test_values_without_a_variant_form_are_refused(value, number, description):
    d = tarnbeck.dictionary()
    with pytest.raises(tarnbeck.Error) as raised:
        d.Item(value)
    assert (raised.value.number, raised.value.source, raised.value.description) == (number, "tarnbeck", description)
    assert d.Count == 0


@pytest.mark.parametrize("kind, value, number", [
    ("Byte", 256, 6),
    ("Integer", 40000, 6),
    ("Integer", "abc", 13),
    ("Long", None, 94),
    ("Date", "not a date", 13),
    ("Empty", 1, 5),
    ("Missing", 1, 5),
    ("Object", 1, 13),
    ("Variant", 1, 5),
])
def test_values_that_do_not_convert_to_their_kind_are_refused(kind, value, number):
    with pytest.raises(tarnbeck.Error) as raised:
        tarnbeck.Value(kind, value)
    assert raised.value.number == number


def test_a_lone_surrogate_the_library_returns_comes_back_as_a_replacement_character():
    # GetInitials takes the first code unit of each word: half of the pair that encodes U+1F600.
    a = tarnbeck.create("tarnbeck.address")
    assert a.GetInitials("\U0001F600 Smith") == "\ufffd S"
