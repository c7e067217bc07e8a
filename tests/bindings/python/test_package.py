"""What the package tells about itself: its version (the library's), and the type stubs made from
the member tables beside it, which an editor reads for members and arguments."""

import ast
import os
import subprocess

import tarnbeck

STUBS = os.path.join(os.path.dirname(tarnbeck.__file__), "__init__.pyi")


def test_the_version_is_the_librarys():
    cli = subprocess.run([os.environ["TARNBECK_CLI"], "--version"], capture_output=True, text=True, check=True)
    assert cli.stdout == "tarnbeck %s\n" % tarnbeck.__version__
    assert "__version__" in tarnbeck.__all__


def stub_classes():
    with open(STUBS, encoding="utf-8") as stream:
        tree = ast.parse(stream.read())
    assert os.path.isfile(os.path.join(os.path.dirname(STUBS), "py.typed"))
    return tree, {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}


def test_the_stubs_hold_every_class_with_its_members_as_the_tables_declare_them():
    tree, classes = stub_classes()
    for identifier in tarnbeck.identifiers():
        cls = type(tarnbeck.create(identifier))
        if cls in (tarnbeck.Object, tarnbeck.Enumerator):
            continue
        stub = classes[cls.__name__]
        members = {node.name for node in stub.body if isinstance(node, ast.FunctionDef)}
        assert members >= set(cls._folded.values()), identifier
    address = {node.name: ast.unparse(node) for node in classes["address"].body if isinstance(node, ast.FunctionDef)}
    # Optional parameters have defaults; required ones do not; a property that can be set has a setter.
    assert address["GetInitials"] == "def GetInitials(self, sInput: Arg) -> Result:\n    ..."
    assert address["DisplayAddressName"] == (
        "def DisplayAddressName(self, Address1: Arg=..., Town: Arg=..., County: Arg=...) -> Result:\n    ...")
    setters = [ast.unparse(node) for node in classes["address"].body
               if isinstance(node, ast.FunctionDef) and node.name == "LastSql"]
    assert setters == ["@property\ndef LastSql(self) -> Result:\n    ...",
                       "@LastSql.setter\ndef LastSql(self, value: Arg) -> None:\n    ..."]
    # A collection: indexed, iterable, with a length.
    report = {node.name for node in classes["Report"].body if isinstance(node, ast.FunctionDef)}
    assert {"__getitem__", "__iter__", "__len__"} <= report
    # create() gives the class of each identifier, for completion on what it returns.
    overloads = [ast.unparse(node.returns) for node in tree.body
                 if isinstance(node, ast.FunctionDef) and node.name == "create"]
    assert "address" in overloads and overloads[-1] == "Object"
