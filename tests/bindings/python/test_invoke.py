"""The module's invoke(): the call every method and tarnbeck.call() make. Its misuse raises the
Python error a function's misuse raises, library errors arrive as tarnbeck.Error, and the member
name it keeps from the last call is never mistaken for another one."""

import pytest

import tarnbeck
from tarnbeck import _core


def test_misuse_raises_type_errors():
    o = tarnbeck.create("tarnbeck.OleDB")
    args = ("db.example.org", "web", "secret", "members", False)
    for bad in [(), (o, "fAssembleString", 0), (o, "fAssembleString", 0, args, 1),
                ("not an object", "fAssembleString", 0, args), (o, "fAssembleString", 0, list(args))]:
        with pytest.raises(TypeError):
            _core.invoke(*bad)
    with pytest.raises(TypeError):
        _core.invoke(o, "fAssembleString", "0", args)
    with pytest.raises(tarnbeck.Error) as raised:
        _core.invoke(o, "fAssembleString", 7, args)
    assert raised.value.number == 5
    with pytest.raises(tarnbeck.Error) as raised:
        _core.invoke(o, 42, 0, args)
    assert raised.value.number == 13


def test_each_call_reaches_the_member_it_names():
    """Names alternating on one thread, equal texts in other str objects, a name beyond Latin-1, and a
    name that is a prefix of the last one: each call reaches the member it names, or none."""
    o = tarnbeck.create("tarnbeck.OleDB")
    args = ("db.example.org", "web", "secret", "members", False)
    expected = _core.invoke(o, "fAssembleString", 0, args)
    for name in ["fAssembleString", "FASSEMBLESTRING", "".join(["fAssemble", "String"]), "fAssembleString"]:
        assert _core.invoke(o, name, 0, args) == expected
    for name in ["fAssembleStrin", "fAssembleStringX", "fAssembleStrin\u0121", "", "fAssemble\u00e9String"]:
        with pytest.raises(tarnbeck.Error) as raised:
            _core.invoke(o, name, 0, args)
        assert raised.value.number == 438, name
        assert _core.invoke(o, "fAssembleString", 0, args) == expected


def test_results_beyond_latin1_arrive_whole():
    o = tarnbeck.create("tarnbeck.OleDB")
    for server in ["caf\u00e9", "\u0141\u00f3d\u017a", "\U0001F600 host", "plain"]:
        result = o.fAssembleString(server, "web", "secret", "members", False)
        assert server in result
