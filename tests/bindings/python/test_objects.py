"""Objects from Python: members as attributes, properties read and set, write-back through Ref,
calls that reach the database, errors as tarnbeck.Error, help(), and objects bound to their thread."""

import inspect
import threading

import pytest

import tarnbeck


def test_a_new_individual_and_address_reach_the_database_and_the_display_name_is_written_back(database):
    a = tarnbeck.create("tarnbeck.address")
    a.Connection(database.connection_string)
    individual = a.AddIndividual("Mr", "John", "Smith")
    assert database.rows("SELECT individual_ref, title, forenames, surname FROM individual") == [
        (individual, "Mr", "John", "Smith")]

    display = tarnbeck.Ref("")
    town = tarnbeck.Ref("Leeds")
    location = a.InsertIndividualAddress(individual, display, "", "1 High Street", "", "", town)
    assert display.value == "1 High Street, Leeds"
    assert town.value == "Leeds"
    assert database.rows("SELECT location_ref, display_name, address1, town FROM location") == [
        (location, "1 High Street, Leeds", "1 High Street", "Leeds")]
    assert a.LastSql.startswith("INSERT INTO")


def test_arguments_may_be_named_by_their_parameters(database):
    a = tarnbeck.create("tarnbeck.address")
    a.Connection(database.connection_string)
    individual = a.AddIndividual(Title="Ms", surname="Jones", Forenames="Ann")
    assert database.rows("SELECT title, forenames, surname FROM individual WHERE individual_ref = %d" % individual) == [
        ("Ms", "Ann", "Jones")]
    with pytest.raises(tarnbeck.Error) as raised:
        a.AddIndividual(Colour="red")
    assert (raised.value.number, raised.value.description) == (448, "AddIndividual has no parameter Colour")
    with pytest.raises(tarnbeck.Error) as raised:
        a.AddIndividual("Mr", Title="Dr")
    assert raised.value.number == 5


def test_properties_read_and_set_as_attributes_without_regard_to_case():
    a = tarnbeck.create("TARNBECK.ADDRESS")
    assert type(a) is tarnbeck.address and a.class_name == "address"
    assert a.LastError == ""
    a.LastError = "note"
    assert a.lasterror == "note"
    a.LASTERROR = "other"
    assert tarnbeck.get(a, "LastError") == "other"
    tarnbeck.put(a, "lastError", "third")
    assert a.LastError == "third"
    assert a.getinitials("ann bee") == tarnbeck.call(a, "GetInitials", "ann bee") == "A B"


def test_a_host_dictionary_is_filled_from_a_mapping_and_read_by_its_members():
    d = tarnbeck.dictionary({"Title": "Dr", "count": 3})
    assert type(d) is tarnbeck.Dictionary
    assert (d.Count, d.Exists("Title"), d.Exists("title"), d.Item("count")) == (2, True, False, 3)
    with pytest.raises(tarnbeck.Error) as raised:
        d.Add("Title", "again")
    assert raised.value.number == 457
    d.RemoveAll()
    assert d.Count == 0


def test_errors_carry_number_source_and_description():
    with pytest.raises(tarnbeck.Error) as raised:
        tarnbeck.create("tarnbeck.nosuch")
    e = raised.value
    assert (e.number, e.source, e.description) == (
        429, "tarnbeck", "Cannot create object: no class is registered as 'tarnbeck.nosuch'")
    assert str(e) == "429 (tarnbeck): Cannot create object: no class is registered as 'tarnbeck.nosuch'"

    a = tarnbeck.create("tarnbeck.address")
    cases = [
        (lambda: a.GetInitials(), 450),
        (lambda: a.GetInitials("a", "b"), 450),
        (lambda: a.ChangeLocationOwner(tarnbeck.Missing, 1, 1), 449),
        (lambda: a.GetInitials(a), 13),
        (lambda: tarnbeck.call(a, "NoSuchMember"), 438),
        (lambda: tarnbeck.call(a, "Get\0Initials", "x"), 5),
        (lambda: tarnbeck.create("tarnbeck.\ud800"), 5),
        (lambda: tarnbeck.create(5), 13),
        (lambda: tarnbeck.call(a, 5), 13),
        (lambda: tarnbeck.Value(3, 1), 13),
        (lambda: tarnbeck._core.invoke(a, "GetInitials", 7, ("x",)), 5),
    ]
    for call, number in cases:
        with pytest.raises(tarnbeck.Error) as raised:
            call()
        assert raised.value.number == number, raised.value


def test_an_unknown_member_is_a_member_error_that_hasattr_understands():
    a = tarnbeck.create("tarnbeck.address")
    assert not hasattr(a, "NoSuch")
    with pytest.raises(tarnbeck.MemberError) as raised:
        a.NoSuch
    assert (raised.value.number, raised.value.description) == (438, "address has no member NoSuch")
    with pytest.raises(tarnbeck.MemberError):
        a.NoSuch = 1
    with pytest.raises(AttributeError):
        a._private
    assert "GetInitials" in dir(a) and "LastSql" in dir(a)


def test_help_shows_the_classes_their_members_and_parameters():
    assert tarnbeck.address.__doc__ == "The library class address (identifier tarnbeck.address)."
    assert str(inspect.signature(tarnbeck.address.GetInitials)) == "(self, /, sInput)"
    assert str(inspect.signature(tarnbeck.address.DisplayAddressName)) == (
        "(self, /, Address1=tarnbeck.Missing, Town=tarnbeck.Missing, County=tarnbeck.Missing)")
    assert tarnbeck.address.GetInitials.__doc__ == (
        "A method of address. By reference (pass tarnbeck.Ref(value) to see what it writes back): sInput.")
    assert tarnbeck.address.LastSql.__doc__ == "LastSql: a property of address (read and set)."
    assert "tarnbeck.address" in tarnbeck.identifiers()
    # Every class of the catalogue has its type in the package.
    for identifier in tarnbeck.identifiers():
        if identifier.startswith("tarnbeck."):
            name = identifier.split(".", 1)[1]
            assert isinstance(getattr(tarnbeck, name), type) and name in tarnbeck.__all__, identifier


def in_thread(body):
    outcome = {}

    def run():
        try:
            outcome["value"] = body()
        except Exception as e:  # the test looks at it
            outcome["error"] = e

    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
    return outcome


def test_an_object_is_used_only_on_the_thread_that_created_it():
    a = tarnbeck.create("tarnbeck.address")
    d = tarnbeck.dictionary()
    for body in (lambda: a.GetInitials("x y"), lambda: a.LastSql, lambda: setattr(a, "LastSql", "x"),
                 lambda: d.Add("k", a), lambda: tarnbeck.dictionary().Add("k", a), lambda: a.class_name):
        outcome = in_thread(body)
        assert isinstance(outcome.get("error"), tarnbeck.Error), outcome
        assert outcome["error"].number == tarnbeck.WRONG_THREAD
    assert d.Count == 0
    # Another thread makes and uses its own objects meanwhile; this thread's still work.
    assert in_thread(lambda: tarnbeck.create("tarnbeck.address").GetInitials("p q")) == {"value": "P Q"}
    assert a.GetInitials("x y") == "X Y"


def test_an_object_returned_by_a_member_is_wrapped_in_its_class():
    d = tarnbeck.dictionary()
    inner = tarnbeck.dictionary({"x": 1})
    d.Add("inner", inner)
    got = d.Item("inner")
    assert type(got) is tarnbeck.Dictionary and got == inner
    assert got.Item("x") == 1
