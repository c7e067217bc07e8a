"""A late-bound call of a five-argument member (OleDB.fAssembleString) from Python against the same
call made from C++ in the same process: the overhead per call of the Python module.

    PYTHONPATH=build/python python3 bench/bindings_bench.py [--calls N] [--repeat R]
"""

import argparse
import time

import tarnbeck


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
    python = best(from_python)
    by_name = best(from_python_by_name)
    print("C++ late-bound call:          %8.0f ns" % cxx)
    print("Python o.fAssembleString():   %8.0f ns  (overhead %5.0f ns)" % (python, python - cxx))
    print("Python tarnbeck.call(o, ...): %8.0f ns  (overhead %5.0f ns)" % (by_name, by_name - cxx))


if __name__ == "__main__":
    main()
