"""A host in a venv: the package must come from the venv's own site-packages with the library it
carries beside its extension, and show its version, type stubs and library classes."""

import os
import sys

import tarnbeck

venv = os.path.realpath(sys.argv[1])
package = os.path.dirname(os.path.realpath(tarnbeck.__file__))
assert package.startswith(os.path.join(venv, "lib")) and package.endswith(os.path.join("site-packages", "tarnbeck")), package
with open("/proc/self/maps") as maps:
    libraries = {line.split()[-1] for line in maps if "libtarnbeck.so" in line}
assert libraries == {os.path.join(package, "libtarnbeck.so.0")}, libraries
assert tarnbeck.__version__ == "0.1.0", tarnbeck.__version__
for name in ("__init__.pyi", "py.typed"):
    assert os.path.isfile(os.path.join(package, name)), name
with open(os.path.join(package, "__init__.pyi")) as stubs:
    assert "    def GetInitials(self, sInput: Arg) -> Result: ...\n" in stubs.read()
assert tarnbeck.create("tarnbeck.address").GetInitials("john smith") == "J S"
