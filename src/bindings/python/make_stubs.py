"""Writes the type stubs of the package tarnbeck (tarnbeck/__init__.pyi) from the built package:
one class per library class with its members, as the member tables declare them (names, parameters,
which are optional, which properties can be set), and the builders' mask flags, so that editors
complete members, arguments and flags.

    python3 make_stubs.py OUTPUT.pyi      (with the built package importable: PYTHONPATH=<build>/python)

The stubs are written by the build, never by hand.
"""

import inspect
import keyword
import os
import sys

# The built package, not the sources beside this script.
sys.path = [path for path in sys.path if os.path.abspath(path or ".") != os.path.dirname(os.path.abspath(__file__))]
import tarnbeck  # noqa: E402

HEADER = '''\
# The type stubs of the package tarnbeck, made by make_stubs.py from the library's member tables.
import datetime
import enum
from typing import Any, Iterator, Literal, Mapping, Optional, Union, overload

__version__: str
WRONG_THREAD: int

# What an argument may be, and what a call gives back (see help(tarnbeck)).
Arg = Union[None, bool, int, float, str, datetime.date, datetime.datetime, "Object", "Value", "Ref"]
Result = Union[None, bool, int, float, str, datetime.datetime, "Object"]

class Error(Exception):
    number: int
    source: str
    description: str
    def __init__(self, number: int, source: str, description: str) -> None: ...

class MemberError(Error, AttributeError): ...
class SubscriptError(Error, IndexError): ...

class Ref:
    value: Any
    def __init__(self, value: Any = ...) -> None: ...

class Value:
    @property
    def kind(self) -> str: ...
    @property
    def value(self) -> Any: ...
    def __init__(self, kind: str, value: Any = ...) -> None: ...

Missing: Value

class Object:
    @property
    def class_name(self) -> str: ...
    def same_object(self, other: Object) -> bool: ...
    def __getattr__(self, name: str) -> Any: ...

class Enumerator(Object):
    def __iter__(self) -> Iterator[Result]: ...
    def __next__(self) -> Result: ...

def dictionary(entries: Optional[Mapping[str, Arg]] = ...) -> Object: ...
def identifiers() -> list[str]: ...
def items(collection: Object) -> Enumerator: ...
def kind_of(value: Arg) -> str: ...
def call(obj: Object, name: str, *args: Arg) -> Result: ...
def get(obj: Object, name: str, *args: Arg) -> Result: ...
def put(obj: Object, name: str, *args: Arg) -> None: ...
'''


def python_name(name):
    return name + "_" if keyword.iskeyword(name) or not name.isidentifier() else name


def method_stub(name, function):
    parameters = ["self"]
    defaulted = False
    for parameter in list(inspect.signature(function).parameters.values())[1:]:
        # A stub cannot have a parameter without default after one with: such a one is optional.
        defaulted = defaulted or parameter.default is not inspect.Parameter.empty
        parameters.append("%s: Arg%s" % (python_name(parameter.name), " = ..." if defaulted else ""))
    return "    def %s(%s) -> Result: ..." % (python_name(name), ", ".join(parameters))


def class_stub(cls):
    lines = ["class %s(Object):" % cls.__name__, '    """%s"""' % cls.__doc__.replace('"""', "'''")]
    for name, attribute in cls.__dict__.items():
        if name.startswith("_"):
            continue
        if isinstance(attribute, property):
            lines.append("    @property")
            lines.append("    def %s(self) -> Result: ..." % python_name(name))
            if attribute.fset is not None:
                lines.append("    @%s.setter" % python_name(name))
                lines.append("    def %s(self, value: Arg) -> None: ..." % python_name(name))
        elif callable(attribute):
            lines.append(method_stub(name, attribute))
    if cls.__dict__.get("__getitem__") is not None:
        lines.append("    def __getitem__(self, key: Arg) -> Result: ...")
    if cls.__dict__.get("__iter__") is not None:
        lines.append("    def __iter__(self) -> Enumerator: ...")
    if cls.__dict__.get("__len__") is not None:
        lines.append("    def __len__(self) -> int: ...")
    return "\n".join(lines)


def main(output):
    classes = {}
    for identifier in tarnbeck.identifiers():
        try:
            classes[identifier] = type(tarnbeck.create(identifier))
        except tarnbeck.Error:
            continue
    parts = [HEADER]
    for family, _builder, _masks, flags in tarnbeck._core.form_masks():
        parts.append("class %s(enum.IntFlag):\n%s" % (family, "\n".join(
            "    %s = %d" % (name, bit) for name, bit, _field in flags)))
    for cls in sorted({cls for cls in classes.values() if cls not in (tarnbeck.Object, tarnbeck.Enumerator)},
                      key=lambda cls: cls.__name__):
        parts.append(class_stub(cls))
    for identifier, cls in sorted(classes.items()):
        parts.append('@overload\ndef create(identifier: Literal["%s"]) -> %s: ...' % (identifier, cls.__name__))
    parts.append("@overload\ndef create(identifier: str) -> Object: ...")
    text = "\n\n".join(parts) + "\n"
    with open(output, "w", encoding="utf-8") as stream:
        stream.write(text)


if __name__ == "__main__":
    main(sys.argv[1])
