#!/usr/bin/env bash
# The installed `tarnbeck serve`: `cmake --install` of the command line into a fresh prefix, which is
# then moved (an installed tree finds its files from the program's own place). Without --cpd-template
# the site finds the template installed in <prefix>/share/tarnbeck and a CPD statement downloads as a
# Word document; --cpd-template naming a missing file is refused at start, before anything listens.
# Usage: serve_installed_test.sh BUILD_DIR WORK_DIR CMAKE
set -euo pipefail
build=$1 work=$2 cmake=$3
rm -rf "$work"
mkdir -p "$work"
"$cmake" --install "$build" --prefix "$work/installed" --component cli >/dev/null
mv "$work/installed" "$work/moved"
tarnbeck=$work/moved/bin/tarnbeck

fail() {
  printf '%s\n' "$1" >&2
  [ -f "$work/serve.err" ] && sed 's/^/serve: /' "$work/serve.err" >&2
  exit 1
}

[ -f "$work/moved/share/tarnbeck/cpd_template.dotx" ] || fail "the template is not installed in share/tarnbeck"
"$tarnbeck" db init "$work/members.db" --demo >/dev/null

# A named template that is missing: refused with the platform's reason and number, exit status 2.
set +e
out=$("$tarnbeck" serve --db "$work/members.db" --port 0 --cpd-template "$work/absent.dotx" 2>&1)
status=$?
set -e
[ "$status" = 2 ] || fail "a missing --cpd-template gave exit status $status: $out"
expected="tarnbeck serve: --cpd-template $work/absent.dotx: No such file or directory (errno 2)"
[ "$out" = "$expected" ] || fail "a missing --cpd-template printed: $out"

# The default: the installed template.
"$tarnbeck" serve --db "$work/members.db" --port 0 --threads 4 >"$work/serve.out" 2>"$work/serve.err" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 1 200); do
  port=$(sed -n 's|^tarnbeck serve: http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$work/serve.out")
  [ -n "$port" ] && break
  kill -0 "$server" 2>/dev/null || fail "the installed tarnbeck serve ended at start"
  sleep 0.1
done
[ -n "$port" ] || fail "the installed tarnbeck serve printed no address"
if grep -q "no CPD template" "$work/serve.err"; then fail "the installed template was not found"; fi
headers=$(curl -sS -o "$work/statement.docx" -D - "http://127.0.0.1:$port/cpd/statement?programme=1")
case "$headers" in
  "HTTP/1.1 200"*) ;;
  *) fail "the statement request was answered: $headers" ;;
esac
printf '%s' "$headers" | grep -qi '^Content-Disposition: attachment; filename="cpd-statement-1.docx"' ||
  fail "the statement is no attachment: $headers"
[ "$(head -c 2 "$work/statement.docx")" = "PK" ] || fail "the statement is not a Word document"
kill "$server"
wait "$server" || fail "the installed tarnbeck serve did not stop cleanly"
trap - EXIT
echo "installed tarnbeck serve found $work/moved/share/tarnbeck/cpd_template.dotx"
