"""A Python host over the installed package: it must come from the installed tree, with the installed
library beside it, and call the library."""

import os
import sys

import tarnbeck

prefix = os.path.realpath(sys.argv[1])
assert os.path.realpath(tarnbeck.__file__).startswith(prefix + os.sep), tarnbeck.__file__
with open("/proc/self/maps") as maps:
    libraries = {line.split()[-1] for line in maps if "libtarnbeck.so" in line}
assert libraries and all(os.path.realpath(path).startswith(prefix + os.sep) for path in libraries), libraries

a = tarnbeck.create("tarnbeck.address")
print("GetInitials:", a.GetInitials("john smith"))
try:
    tarnbeck.create("tarnbeck.nosuch")
except tarnbeck.Error as error:
    print("create:", error.number)
