"""Builds the Python package tarnbeck with CMake, for `pip install .` and `python3 -m build --wheel`.

The wheel holds the package (tarnbeck/__init__.py and its type stubs), the extension _tarnbeck and
libtarnbeck itself beside it, which the extension finds through its run path ($ORIGIN): a venv needs
neither PYTHONPATH nor LD_LIBRARY_PATH.

Environment:
  TARNBECK_BUILD_DIR   a configured CMake tree of this checkout to take the module from; it is
                       brought up to date (cmake --build), not configured again. Without it a release
                       tree is configured in setuptools' build_temp.
  TARNBECK_BUILT=1     with TARNBECK_BUILD_DIR: the tree is built already; only install from it (the
                       test suite's use, which must not rebuild the tree its other tests run from).
  TARNBECK_CMAKE_ARGS  further arguments for configuring that tree (space-separated).
  TARNBECK_JOBS        parallel build jobs (default: the processor count).
  TARNBECK_PY_BUILD_BASE  setuptools' own build folder (default: build-python/ in the checkout).
"""

import importlib.machinery
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    """The CMake project's version: one number for the library, the CLI and the package."""
    found = re.search(r"project\(tarnbeck VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    if found is None:
        raise RuntimeError("CMakeLists.txt states no project(tarnbeck VERSION ...)")
    return found.group(1)


def run(command):
    print("+ " + " ".join(str(part) for part in command), flush=True)
    subprocess.run([str(part) for part in command], check=True)


class CMakeBuild(build_ext):
    """Builds the extension with CMake and puts its installed component into the package."""

    def build_extension(self, ext):
        temp = pathlib.Path(self.build_temp).resolve()
        jobs = os.environ.get("TARNBECK_JOBS") or str(os.cpu_count() or 1)
        tree = os.environ.get("TARNBECK_BUILD_DIR")
        if tree:
            tree = pathlib.Path(tree).resolve()
            if not (tree / "CMakeCache.txt").is_file():
                raise RuntimeError("TARNBECK_BUILD_DIR=%s is no configured CMake tree (no CMakeCache.txt)" % tree)
        else:
            tree = temp / "cmake"
            generator = ["-G", "Ninja"] if shutil.which("ninja") else []
            run(["cmake", "-S", ROOT, "-B", tree, *generator, "-DCMAKE_BUILD_TYPE=Release",
                 "-DTARNBECK_SANITIZE=OFF", "-DTARNBECK_TESTS=OFF", "-DTARNBECK_BENCH=OFF",
                 "-DTARNBECK_PYTHON=ON", "-DPython3_EXECUTABLE=" + sys.executable,
                 *os.environ.get("TARNBECK_CMAKE_ARGS", "").split()])
        if os.environ.get("TARNBECK_BUILT") != "1" or not os.environ.get("TARNBECK_BUILD_DIR"):
            run(["cmake", "--build", tree, "--target", "tarnbeck_python", "tarnbeck_python_stubs", "--parallel", jobs])
        stage = temp / "stage"
        shutil.rmtree(stage, ignore_errors=True)
        for component in ("python", "python_bundle"):
            run(["cmake", "--install", tree, "--prefix", stage, "--component", component])
        packages = [path.parent for path in stage.rglob("tarnbeck/__init__.py")]
        if len(packages) != 1:
            raise RuntimeError("the CMake install of %s holds %d tarnbeck packages" % (tree, len(packages)))
        modules = [path.name for path in packages[0].glob("_tarnbeck*.so")]
        if not any(name.endswith(suffix) for name in modules for suffix in importlib.machinery.EXTENSION_SUFFIXES):
            raise RuntimeError("the tree %s built %s, which this interpreter (%s) does not import"
                               % (tree, modules, sys.executable))
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        for path in packages[0].iterdir():
            if path.is_file():
                shutil.copy2(path, target / path.name, follow_symlinks=True)


# setuptools' build and egg-info folders, out of the sources and of the CMake trees.
BUILD_BASE = os.environ.get("TARNBECK_PY_BUILD_BASE") or str(ROOT / "build-python")
os.makedirs(BUILD_BASE, exist_ok=True)

setup(
    version=project_version(),
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
    packages=["tarnbeck"],
    package_dir={"tarnbeck": "src/bindings/python/tarnbeck"},
    ext_modules=[Extension("tarnbeck._tarnbeck", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
