"""A late-bound call of a five-argument member (OleDB.fAssembleString) from Python against the same
call made from C++ in the same process, and against ctypes calling the C interface's
tarnbeck_invoke with the five arguments already in C variants (the least a ctypes host does per
call): the overhead per call of the Python module, and its ratio to the ctypes call (aim <= 1.5).

    PYTHONPATH=build/python python3 bench/bindings_bench.py [--calls N] [--repeat R]
"""

import argparse
import ctypes
import time

import tarnbeck


class _Variant(ctypes.Structure):
    class _String(ctypes.Structure):
        _fields_ = [("data", ctypes.c_char_p), ("size", ctypes.c_size_t)]

    class _Value(ctypes.Union):
        pass

    _Value._fields_ = [("number", ctypes.c_double), ("string", _String), ("object", ctypes.c_uint64)]
    _fields_ = [("kind", ctypes.c_int32), ("value", _Value)]


def ctypes_call(args, calls):
    """Seconds for `calls` calls of tarnbeck_invoke through ctypes on one object."""
    c = ctypes.CDLL("libtarnbeck.so.0")  # the library the module loaded
    c.tarnbeck_create.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint64)]
    c.tarnbeck_invoke.argtypes = [ctypes.c_uint64, ctypes.c_char_p, ctypes.c_int32, ctypes.POINTER(_Variant),
                                  ctypes.c_size_t, ctypes.POINTER(_Variant)]
    c.tarnbeck_variant_set_string.argtypes = [ctypes.POINTER(_Variant), ctypes.c_char_p, ctypes.c_size_t]
    c.tarnbeck_variant_set_boolean.argtypes = [ctypes.POINTER(_Variant), ctypes.c_int]
    c.tarnbeck_variant_clear.argtypes = [ctypes.POINTER(_Variant)]
    handle = ctypes.c_uint64()
    if c.tarnbeck_create(b"tarnbeck.OleDB", ctypes.byref(handle)) != 0:
        raise RuntimeError("tarnbeck_create failed")
    slots = (_Variant * 5)()
    for slot in slots:
        c.tarnbeck_variant_init(ctypes.byref(slot))
    for i, value in enumerate(args[:4]):
        text = value.encode()
        c.tarnbeck_variant_set_string(ctypes.byref(slots[i]), text, len(text))
    c.tarnbeck_variant_set_boolean(ctypes.byref(slots[4]), 1 if args[4] else 0)
    result = _Variant()
    c.tarnbeck_variant_init(ctypes.byref(result))
    # Every argument made once, as ctypes objects, and no conversion declared: ctypes passes them as
    # they are, its cheapest call.
    invoke = c.tarnbeck_invoke
    invoke.argtypes = None
    call_args = (ctypes.c_uint64(handle.value), ctypes.c_char_p(b"fAssembleString"), ctypes.c_int32(0),
                 ctypes.cast(slots, ctypes.POINTER(_Variant)), ctypes.c_size_t(5), ctypes.byref(result))
    start = time.perf_counter()
    for _ in range(calls):
        invoke(*call_args)
    elapsed = time.perf_counter() - start
    if result.kind != 8 or result.value.string.data.decode() != tarnbeck.call(
            tarnbeck.create("tarnbeck.OleDB"), "fAssembleString", *args):
        raise RuntimeError("the C call gave another answer")
    c.tarnbeck_variant_clear(ctypes.byref(result))
    for slot in slots:
        c.tarnbeck_variant_clear(ctypes.byref(slot))
    c.tarnbeck_release(handle.value)
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=200000)
    parser.add_argument("--repeat", type=int, default=5)
    options = parser.parse_args()

    o = tarnbeck.create("tarnbeck.OleDB")
    args = ("db.example.org", "web", "secret", "members", False)
    assert o.fAssembleString(*args) == tarnbeck.call(o, "fAssembleString", *args)

    def best(run):
        return min(run() for _ in range(options.repeat)) / options.calls * 1e9

    def from_python():
        call = o.fAssembleString
        start = time.perf_counter()
        for _ in range(options.calls):
            call(*args)
        return time.perf_counter() - start

    def from_python_by_name():
        invoke = tarnbeck.call
        start = time.perf_counter()
        for _ in range(options.calls):
            invoke(o, "fAssembleString", *args)
        return time.perf_counter() - start

    cxx = best(lambda: tarnbeck._core.time_calls(o, "fAssembleString", 0, args, options.calls))
    c_by_ctypes = best(lambda: ctypes_call(args, options.calls))
    python = best(from_python)
    by_name = best(from_python_by_name)
    print("C++ late-bound call:          %8.0f ns" % cxx)
    print("ctypes tarnbeck_invoke():     %8.0f ns  (overhead %5.0f ns)" % (c_by_ctypes, c_by_ctypes - cxx))
    print("Python o.fAssembleString():   %8.0f ns  (overhead %5.0f ns)" % (python, python - cxx))
    print("Python tarnbeck.call(o, ...): %8.0f ns  (overhead %5.0f ns)" % (by_name, by_name - cxx))
    print("ratio o.fAssembleString() / ctypes = %.2f (aim <= 1.5)" % (python / c_by_ctypes))


if __name__ == "__main__":
    main()
