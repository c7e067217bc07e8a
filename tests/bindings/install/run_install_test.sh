#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and builds and runs hosts outside the tree against it:
# a CMake project (find_package), a C program built with pkg-config, and a Python script.
# Usage: run_install_test.sh BUILD_DIR WORK_DIR CMAKE PYTHON "EXTRA_FLAGS" (the sanitizer flags of the build)
set -euo pipefail
build=$1 work=$2 cmake=$3 python=$4 flags=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

expect() {  # expect NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf '%s printed:\n%s\nexpected:\n%s\n' "$1" "$3" "$2" >&2
    exit 1
  fi
}
c_expected=$'GetInitials: 0 J R S\nLastError: 0 kept\nNoSuchMember: 438 438 tarnbeck\nNewEnum: 0 0 438\nrelease: 0'

# find_package(tarnbeck)
"$cmake" -S "$here/outside" -B "$work/outside" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
"$cmake" --build "$work/outside" >/dev/null
expect "c_host (CMake)" "$c_expected" "$("$work/outside/c_host")"
expect "cxx_host (CMake)" $'GetInitials: A B\ncreate: 429' "$("$work/outside/cxx_host")"

# pkg-config
libdir=$(dirname "$(find "$prefix" -name tarnbeck.pc)")
export PKG_CONFIG_PATH=$libdir
expect "pkg-config --modversion" "0.1.0" "$(pkg-config --modversion tarnbeck)"
# shellcheck disable=SC2046,SC2086
cc $flags "$here/outside/c_host.c" -o "$work/c_host_pc" $(pkg-config --cflags --libs tarnbeck) \
  -Wl,-rpath,"$(pkg-config --variable=libdir tarnbeck)"
expect "c_host (pkg-config)" "$c_expected" "$("$work/c_host_pc")"

# Python, when the module was built
site=$(find "$prefix" -path '*-packages/tarnbeck' -type d | head -n 1)
if [ -n "$site" ] && [ -n "$python" ]; then
  py_env=(PYTHONPATH="$(dirname "$site")")
  if [ -n "${TARNBECK_PY_PRELOAD:-}" ]; then
    # A sanitizer build: the interpreter is not instrumented.
    py_env+=(LD_PRELOAD="$TARNBECK_PY_PRELOAD" ASAN_OPTIONS=detect_leaks=0)
  fi
  expect "py_host" $'GetInitials: J S\ncreate: 429' "$(env "${py_env[@]}" "$python" "$here/py_host.py" "$prefix")"
else
  site=""
fi
echo "installed tree at $prefix used by CMake, pkg-config${site:+ and Python} hosts"
