#!/usr/bin/env bash
# The Debian package of the build tree (cpack -G DEB), checked without installing it on the machine:
# its control data and maintainer scripts, that it holds every part (CLI, library, headers, SQLite
# extension, Python package, CPD template, service unit and settings), and, unpacked with dpkg -x into
# a folder, that its CLI, extension and Python package run from there.
# Usage: deb_package_test.sh BUILD_DIR WORK_DIR CPACK PYTHON SQLITE3 PREFIX
set -euo pipefail
build=$1 work=$2 cpack=$3 python=$4 sqlite=$5 prefix=$6
rm -rf "$work"
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }

(cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$work"/out/tarnbeck_0.1.0_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || fail "no tarnbeck_0.1.0_*.deb in $work/out"

# Control data: the package, its dependencies (the shared libraries found by dpkg-shlibdeps, the
# interpreter of the module) and executable maintainer scripts that a shell can read.
for field in "Package: tarnbeck" "Version: 0.1.0" "Section: misc"; do
  dpkg-deb --field "$deb" | grep -qx "$field" || fail "control lacks '$field'"
done
depends=$(dpkg-deb --field "$deb" Depends)
for dep in libsqlite3-0 libzip4 libpcre2-16-0 libodbc2 "python3 (>= 3." passwd; do
  case "$depends" in *"$dep"*) ;; *) fail "Depends lacks $dep: $depends" ;; esac
done
mkdir "$work/control"
dpkg-deb --control "$deb" "$work/control"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || fail "no executable $script"
  sh -n "$work/control/$script" || fail "$script is not a valid shell script"
done
grep -q 'useradd --system --user-group' "$work/control/postinst" || fail "postinst makes no service user"

# Contents: every part, under the tree's prefix.
dpkg-deb --contents "$deb" >"$work/listing"
awk '{print $6}' "$work/listing" | sed 's|^\./||' >"$work/contents"
p=${prefix#/}
for path in "$p/bin/tarnbeck" "$p/include/tarnbeck/c_api.h" "$p/share/tarnbeck/cpd_template.dotx" \
            "$p/share/tarnbeck/serve.conf" "$p/lib/systemd/system/tarnbeck.service"; do
  grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done
for pattern in "/libtarnbeck\.so\.0 " "/libtarnbeck_sqlite\.so$" "/tarnbeck/__init__\.py$" "/tarnbeck/__init__\.pyi$" \
               "/tarnbeck/_tarnbeck\..*\.so$" "/tarnbeck-0\.1\.0\.dist-info/METADATA$" "/tarnbeckConfig\.cmake$" \
               "/pkgconfig/tarnbeck\.pc$"; do
  grep -q -- "$pattern" "$work/listing" || fail "the package lacks a file matching $pattern"
done

# The unit: its own user, the settings file, the binary of the package, restart on failure.
root=$work/root
dpkg -x "$deb" "$root"
unit=$root/$p/lib/systemd/system/tarnbeck.service
for line in "User=tarnbeck" "Group=tarnbeck" "EnvironmentFile=/etc/tarnbeck/serve.conf" "Restart=on-failure" \
            "StateDirectory=tarnbeck" "WantedBy=multi-user.target" \
            "ExecStart=$prefix/bin/tarnbeck serve --db \${TARNBECK_DB} --host \${TARNBECK_HOST} --port \${TARNBECK_PORT} --cpd-template $prefix/share/tarnbeck/cpd_template.dotx"; do
  grep -qxF -- "$line" "$unit" || fail "the unit lacks the line: $line"
done
grep -qx 'TARNBECK_DB=/var/lib/tarnbeck/members.db' "$root/$p/share/tarnbeck/serve.conf" || fail "serve.conf names no database"

# Unpacked, the parts run from where they are.
[ "$("$root/$p/bin/tarnbeck" --version)" = "tarnbeck 0.1.0" ] || fail "the packaged CLI gives no version"
"$root/$p/bin/tarnbeck" db init --demo "$work/members.db" >/dev/null
libdir=$(dirname "$(find "$root" -name libtarnbeck_sqlite.so)")
preload=()
if [ -n "${TARNBECK_PY_PRELOAD:-}" ]; then
  preload=(LD_PRELOAD="$TARNBECK_PY_PRELOAD" ASAN_OPTIONS=detect_leaks=0)
fi
checked=$(env "${preload[@]}" LD_LIBRARY_PATH="$libdir" "$sqlite" -batch "$work/members.db" \
  -cmd '.load libtarnbeck_sqlite' "PRAGMA integrity_check;")
[ "$checked" = ok ] || fail "the packaged extension: integrity_check gave $checked"
site=$(dirname "$(find "$root" -path '*-packages/tarnbeck/__init__.py')")
initials=$(env "${preload[@]}" PYTHONPATH="$(dirname "$site")" "$python" -c \
  'import tarnbeck, sys; assert tarnbeck.__file__.startswith(sys.argv[1]); print(tarnbeck.create("tarnbeck.address").GetInitials("john smith"))' \
  "$root")
[ "$initials" = "J S" ] || fail "the packaged Python module gave '$initials'"
echo "$(basename "$deb"): control, contents and unit checked; CLI, extension and module run unpacked"
