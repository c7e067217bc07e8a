#!/usr/bin/env bash
# The Python package as a user installs it, offline, with Debian's setuptools: `pip install .` into a
# venv, and `python3 -m build --wheel` with that wheel installed into a second venv. Each venv imports
# tarnbeck without PYTHONPATH or LD_LIBRARY_PATH, from its own site-packages, with the library it
# carries; pip knows the package (dist-info) and removes it again.
# Usage: python_package_test.sh SOURCE_DIR BUILD_DIR WORK_DIR PYTHON
# The CMake tree BUILD_DIR is reused (TARNBECK_BUILD_DIR), neither configured nor built again.
set -euo pipefail
source=$1 build=$2 work=$3 python=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
export TARNBECK_BUILD_DIR=$build TARNBECK_BUILT=1 TARNBECK_PY_BUILD_BASE=$work/setuptools PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
unset PYTHONPATH

check() {  # check VENV: the installed package used from outside the checkout
  local venv=$1
  local env=()
  if [ -n "${TARNBECK_PY_PRELOAD:-}" ]; then
    env=(LD_PRELOAD="$TARNBECK_PY_PRELOAD" ASAN_OPTIONS=detect_leaks=0)
  fi
  (cd "$work" && env "${env[@]}" "$venv/bin/python" "$here/py_package_host.py" "$venv")
  "$venv/bin/python" -m pip show tarnbeck | grep -x 'Version: 0.1.0' >/dev/null
  "$venv/bin/python" -m pip uninstall -y -q tarnbeck
  if "$venv/bin/python" -c 'import tarnbeck' 2>/dev/null; then
    echo "tarnbeck still imports after pip uninstall in $venv" >&2
    exit 1
  fi
}

# pip install . (setuptools builds in TARNBECK_PY_BUILD_BASE: nothing is written into the checkout)
"$python" -m venv --system-site-packages "$work/venv-pip"
(cd "$source" && "$work/venv-pip/bin/python" -m pip install -q --no-build-isolation .)
check "$work/venv-pip"

# python3 -m build --no-isolation --wheel, then the wheel into a fresh venv
(cd "$source" && "$python" -m build --no-isolation --wheel --outdir "$work/dist" . >"$work/build.log" 2>&1) ||
  { cat "$work/build.log" >&2; exit 1; }
wheels=("$work"/dist/tarnbeck-0.1.0-*.whl)
[ -f "${wheels[0]}" ] || { echo "no wheel in $work/dist" >&2; exit 1; }
"$python" -m venv --system-site-packages "$work/venv-wheel"
"$work/venv-wheel/bin/python" -m pip install -q "${wheels[0]}"
check "$work/venv-wheel"
echo "pip install . and the wheel of python3 -m build work in a venv"
