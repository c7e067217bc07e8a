"""The tarnbeck library from Python: objects created by identifier, members called by name.

    import tarnbeck
    a = tarnbeck.create("tarnbeck.address")
    a.Connection("Provider=SQLite;Data Source=demo.db")
    ref = a.AddIndividual("Mr", "John", "Smith")
    a.LastSql                       # a property reads as an attribute
    a.LastError = ""                # and is set as one

Members are attributes of the object's class (help(tarnbeck.address) lists them); names match
without regard to case, as late binding does. Arguments are positional; an argument may also be
named by its parameter name. Values convert as a page script's JSON values do:

    None -> Null, bool -> Boolean, int -> Long (Double beyond 32 bits), float -> Double,
    str -> String, datetime.date/datetime.datetime -> Date, tarnbeck.Object -> Object,
    tarnbeck.Value(kind, value) -> that kind, tarnbeck.Missing -> an omitted argument.

Results come back as None (Empty, Null, Nothing), bool, int, float, str, datetime.datetime or a
tarnbeck.Object. A member that writes an argument back writes into a tarnbeck.Ref(value) passed in
its place. A failing call raises tarnbeck.Error with number, source and description.

A collection (an object with a NewEnum property) is iterable: `for page in report:` walks what its
NewEnum returns, a tarnbeck.Enumerator; tarnbeck.items(obj) does the same for any object, and
len(report) is the number of items that walk gives. A collection with a default member (Item) is
also indexed by it, from 1: `parameters["12"]`, `report[1]`; a position outside it raises
tarnbeck.SubscriptError, which is an IndexError too.

The form builders' bit masks have named flags, an enum.IntFlag per family of masks in which a bit
means the same row (tarnbeck.AddressRows, UserRows, UserAlternateRows, GrabDetailsRows,
GrabDetailsRows1, CompanyRows, CompanyMandatory, CompanyReadOnly), from the library's table:

    a.BuildAddress(AddressRows.TOWN | AddressRows.POSTCODE, AddressRows.POSTCODE, ...)

tarnbeck.__version__ is the library's version.

Threads: an object belongs to the thread that created it; a call from another thread raises
tarnbeck.Error with number WRONG_THREAD. The per-thread context (connection string, switches,
dictionaries) is that of the calling thread.
"""

import enum as _enum
import inspect as _inspect

from . import _tarnbeck as _core

__all__ = ["__version__", "Error", "MemberError", "SubscriptError", "Object", "Enumerator", "Ref", "Value", "Missing", "create", "dictionary",
           "identifiers", "items", "kind_of", "call", "get", "put", "WRONG_THREAD"]

__version__ = _core.__version__

Ref = _core.Ref
Value = _core.Value
Missing = _core.Missing
kind_of = _core.kind_of

#: The error number of a call on an object from a thread other than its own.
WRONG_THREAD = -2147417842

_METHOD, _GET, _PUT = 0, 1, 2
_invoke = _core.invoke


class Error(Exception):
    """A failing call: the platform's error number, the component that raised it and its message."""

    def __init__(self, number, source, description):
        super().__init__(number, source, description)
        self.number = number
        self.source = source
        self.description = description

    def __str__(self):
        return "%d (%s): %s" % (self.number, self.source, self.description)


class MemberError(Error, AttributeError):
    """Error 438: the object has no member of that name (an AttributeError too, for hasattr())."""


class SubscriptError(Error, IndexError):
    """Error 9, subscript out of range: a position outside a collection (an IndexError too)."""


_SUBSCRIPT_OUT_OF_RANGE = 9


def _error(number, source, description):
    # What a failing call of the library raises: the subclass its number has, else Error.
    cls = SubscriptError if number == _SUBSCRIPT_OUT_OF_RANGE else Error
    return cls(number, source, description)


_core.set_error_class(_error)


class Object(_core.Handle):
    """A library object. Its members are attributes: methods are called, properties read and set.

    Objects of a class with a member table are instances of a subclass named after the class
    (tarnbeck.address, ...), whose attributes and help() show the members. Other objects (an
    enumerator, say) take any member name: obj.Name(args) calls it as a method.
    """

    __slots__ = ()
    _folded = {}  # lower-case member name -> its attribute name, for a class with a member table

    def __getattr__(self, name):
        # Reached only when the name is no attribute of the class.
        if name.startswith("_"):
            raise AttributeError(name)
        found = type(self)._folded.get(name.lower())
        if found is not None and found != name:
            return getattr(self, found)
        if type(self)._folded:
            raise MemberError(438, "tarnbeck", "%s has no member %s" % (self.class_name, name))
        return _LateMember(self, name)

    def __setattr__(self, name, value):
        if name.startswith("_"):
            raise AttributeError(name)
        found = type(self)._folded.get(name.lower())
        if found is not None and found != name:
            return setattr(self, found, value)
        if found is None:
            if type(self)._folded:
                raise MemberError(438, "tarnbeck", "%s has no property %s" % (self.class_name, name))
            return _invoke(self, name, _PUT, (value,))
        object.__setattr__(self, name, value)

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(type(self)._folded.values()))

    def __repr__(self):
        return "<tarnbeck.%s object>" % self.class_name


class Enumerator(Object):
    """What a collection's NewEnum property returns: a Python iterator over the collection's items
    as they were when it was made. Once done it stays done; it keeps its items when the collection
    goes. Used on its thread only, as every object."""

    __slots__ = ()

    def __iter__(self):
        return self

    def __next__(self):
        return _core.next(self)

    def __repr__(self):
        return "<tarnbeck.Enumerator object>"


class _LateMember:
    """A member of an object without a member table, called as a method."""

    __slots__ = ("_object", "_name")

    def __init__(self, obj, name):
        self._object = obj
        self._name = name

    def __call__(self, *args):
        return _invoke(self._object, self._name, _METHOD, args)


def call(obj, name, *args):
    """Calls the member `name` of `obj` as a method."""
    return _invoke(obj, name, _METHOD, args)


def get(obj, name, *args):
    """Reads the property `name` of `obj` (args for an indexed property)."""
    return _invoke(obj, name, _GET, args)


def put(obj, name, *args):
    """Sets the property `name` of `obj`: the new value is the last argument."""
    return _invoke(obj, name, _PUT, args)


_classes = {}  # class name -> its Object subclass


def _by_reference(params):
    names = [name for name, _optional, by_value, *_rest in params if not by_value]
    if not names:
        return ""
    return (" By reference (pass tarnbeck.Ref(value) to see what it writes back): %s."
            % ", ".join(names))


def _signature(params):
    parameters = [_inspect.Parameter("self", _inspect.Parameter.POSITIONAL_ONLY)]
    for name, optional, _by_value, has_default, default in params:
        if optional:
            default_value = default if has_default else Missing
        else:
            default_value = _inspect.Parameter.empty
        parameters.append(_inspect.Parameter(name, _inspect.Parameter.POSITIONAL_OR_KEYWORD,
                                             default=default_value))
    return _inspect.Signature(parameters)


def _place(member, params, args, kwargs):
    """The positional arguments of a call that names some of them."""
    slots = list(args)
    index = {name.lower(): i for i, (name, *_rest) in enumerate(params)}
    for key, value in kwargs.items():
        i = index.get(key.lower())
        if i is None:
            raise Error(448, "tarnbeck", "%s has no parameter %s" % (member, key))
        if i < len(args):
            raise Error(5, "tarnbeck", "%s: the parameter %s is given twice" % (member, key))
        while len(slots) <= i:
            slots.append(Missing)
        slots[i] = value
    return tuple(slots)


def _method(name, kind, params, class_name):
    def member(self, *args, **kwargs):
        if kwargs:
            args = _place(name, params, args, kwargs)
        return _invoke(self, name, kind, args)

    member.__name__ = name
    member.__qualname__ = "%s.%s" % (class_name, name)
    member.__signature__ = _signature(params)
    what = "A method" if kind == _METHOD else "An indexed property (read)"
    member.__doc__ = "%s of %s.%s" % (what, class_name, _by_reference(params))
    return member


def _property(name, can_get, can_put, class_name):
    def read(self):
        return _invoke(self, name, _GET, ())

    def write(self, value):
        _invoke(self, name, _PUT, (value,))

    access = "read and set" if can_get and can_put else ("read only" if can_get else "set only")
    return property(read if can_get else None, write if can_put else None,
                    doc="%s: a property of %s (%s)." % (name, class_name, access))


def items(collection):
    """An iterator over the items of `collection`: the Enumerator its NewEnum property returns (an
    Enumerator itself is returned as it is). Raises tarnbeck.MemberError (438) for an object
    without NewEnum, tarnbeck.Error 13 when NewEnum gives no enumerator, TypeError for what is no
    tarnbeck.Object."""
    if isinstance(collection, Enumerator):
        return collection
    if not isinstance(collection, Object):
        raise TypeError("tarnbeck.items() takes a tarnbeck.Object, not %s" % type(collection).__name__)
    try:
        enumerator = _invoke(collection, "NewEnum", _GET, ())
    except Error as error:
        if error.number == 438:
            raise MemberError(438, error.source, error.description) from None
        raise
    if not isinstance(enumerator, Enumerator):
        raise Error(13, "tarnbeck", "the NewEnum property of %s gives no enumerator" % collection.class_name)
    return enumerator


def _iterate(self):
    """iter(self): walks what the NewEnum property returns."""
    return items(self)


def _length(self):
    """len(self): the number of items `for item in self` gives."""
    return _core.count(self)


def _default_item(name):
    def item(self, key):
        return _invoke(self, name, _METHOD, (key,))

    item.__name__ = "__getitem__"
    item.__doc__ = "self[key]: the default member %s(key)." % name
    return item


def _class_of(handle):
    class_name = handle.class_name
    cls = _classes.get(class_name)
    if cls is not None:
        return cls
    members = _core.members(handle)
    if members is None:
        return Enumerator if _core.is_enumerator(handle) else Object
    by_name = {}
    for name, kind, params in members:
        by_name.setdefault(name, {})[kind] = params
    namespace = {"__slots__": (), "__module__": __name__,
                 "__doc__": "The library class %s (identifier tarnbeck.%s)." % (class_name, class_name)}
    folded = {}
    for name, kinds in by_name.items():
        get_params = kinds.get(_GET)
        if get_params is not None and not get_params and _METHOD not in kinds:
            namespace[name] = _property(name, True, _PUT in kinds, class_name)
        elif get_params is None and _METHOD not in kinds:
            namespace[name] = _property(name, False, True, class_name)
        elif _METHOD in kinds:
            namespace[name] = _method(name, _METHOD, kinds[_METHOD], class_name)
        else:
            namespace[name] = _method(name, _GET, get_params, class_name)
        folded[name.lower()] = name
    namespace["_folded"] = folded
    default = _core.default_member(handle)
    if default is not None:
        namespace["__getitem__"] = _default_item(default)
        namespace["__doc__"] += " obj[key] calls its default member %s(key)." % default
    if "newenum" in folded:
        namespace["__doc__"] += " Iterable: `for item in obj` walks what NewEnum returns."
    # Iterable through NewEnum; an indexed class without it is not iterable (the default member is
    # 1-based and keyed, not the sequence protocol that __getitem__ alone would suggest).
    if "newenum" in folded:
        namespace["__iter__"] = _iterate
        namespace["__len__"] = _length
    elif default is not None:
        namespace["__iter__"] = None
    cls = type(class_name, (Object,), namespace)
    _classes[class_name] = cls
    if class_name not in globals():
        globals()[class_name] = cls
        __all__.append(class_name)
    return cls


def _wrap(handle):
    return _class_of(handle)(handle)


_core.set_object_wrapper(_wrap)


def create(identifier):
    """A new object of the class registered under `identifier` ("tarnbeck.address"), matched
    without regard to case. "host.Dictionary" is the host's text and setting cache. Raises
    tarnbeck.Error 429 when there is no such class."""
    return _wrap(_core.create(identifier))


def dictionary(entries=None):
    """A host text or setting dictionary ("host.Dictionary") holding `entries` (a mapping), for
    members such as appDictShowText and appDictWebConfig. Keys are exact."""
    d = create("host.Dictionary")
    for key, value in (entries or {}).items():
        d.Add(key, value)
    return d


def identifiers():
    """Every identifier create() accepts."""
    return list(_core.identifiers())


def _load_masks():
    # One IntFlag per family of the library's table (bindings/form_masks.h).
    for family, builder, masks, flags in _core.form_masks():
        cls = _enum.IntFlag(family, [(name, bit) for name, bit, _field in flags], module=__name__)
        cls.__doc__ = "The rows of %s's masks %s, as flags to combine with |." % (builder, masks)
        globals()[family] = cls
        __all__.append(family)


_load_masks()


def _load_classes():
    # The class of every catalogue identifier, so that help(tarnbeck) and tarnbeck.address show them.
    for identifier in identifiers():
        try:
            _class_of(_core.create(identifier))
        except Error:
            pass


_load_classes()
