#!/usr/bin/env bash
# Measures the three ways PostgreSQL can compare the library's text columns without regard to case,
# on 100,000 surnames in a throw-away cluster:
#   icu     varchar COLLATE tb_nocase (nondeterministic ICU, und-u-ks-level2), btree index on the column
#   citext  citext column, btree index on it (a text value compared with it makes the comparison
#           text = text: case-sensitive and past the index, unless cast to citext: equal-cast)
#   lower   varchar COLLATE "C", btree index on lower(column), each comparison written with lower()
# For each: an equality look-up through the index, a prefix LIKE, and the first 50 rows in order
# (pgbench, 4 s each, one client). LIKE on the ICU column needs a deterministic collation: ILIKE
# under C.utf8, or lower() under it (like-lower), or tb_like as the schema defines it. Usage: db/postgresql/measure-collation.sh  (prints a table)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export TARNBECK_PG_DIR=${TMPDIR:-/tmp}/tarnbeck-pg-measure-$$
if [ -z "${PGPORT:-}" ] || [ "${1:-}" != "--in-cluster" ]; then
  exec "$root/scripts/pg-cluster" run "$0" --in-cluster
fi
psql -X -q -h "$TARNBECK_PG_SOCKET" -U postgres -d tarnbeck -c "CREATE EXTENSION citext"
psql -X -q -v ON_ERROR_STOP=1 <<'SQL'
CREATE COLLATION tb_nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false);
CREATE COLLATION tb_fold (provider = icu, locale = 'und');
SQL
# tb_like and tb_like_regex, as schema.sql makes them.
sed -n '/^CREATE FUNCTION tb_like_regex/,/^\$\$;/p; /^CREATE FUNCTION tb_like(/,/^\$\$;/p' "$root/db/postgresql/schema.sql" |
  psql -X -q -v ON_ERROR_STOP=1
psql -X -q -v ON_ERROR_STOP=1 <<'SQL'
CREATE TABLE names AS
  SELECT g AS id, initcap(substr(md5(g::text), 1, 3)) || (ARRAY['son','ley','ton','ford','er'])[1 + g % 5] || g AS s
  FROM generate_series(1, 100000) g;
ALTER TABLE names ADD PRIMARY KEY (id);
CREATE TABLE t_icu AS SELECT id, s::varchar(100) COLLATE tb_nocase AS s FROM names;
CREATE TABLE t_citext AS SELECT id, s::citext AS s FROM names;
CREATE TABLE t_lower AS SELECT id, s::varchar(100) COLLATE "C" AS s FROM names;
CREATE INDEX ON t_icu (s);
CREATE INDEX ON t_citext (s);
CREATE INDEX ON t_lower (lower(s));
ANALYZE names;
ANALYZE t_icu;
ANALYZE t_citext;
ANALYZE t_lower;
SQL
bench() {  # name sql
  local f
  f=$(mktemp)
  printf '\\set k random(1, 100000)\n%s\n' "$2" >"$f"
  local tps
  tps=$(pgbench -n -T 4 -c 1 -f "$f" 2>/dev/null | sed -n 's/^tps = \([0-9.]*\).*/\1/p')
  rm -f "$f"
  printf '%-10s %-8s %10.1f us/statement\n' "$1" "$3" "$(echo "1000000 / $tps" | bc -l)"
}
# The key of row k, in upper case: each look-up must fold case to find it.
key="(SELECT upper(s) FROM names WHERE id = :k)"
for kind in icu citext; do
  bench "$kind" "SELECT id FROM t_$kind WHERE s = $key;" equal
done
bench citext "SELECT id FROM t_citext WHERE s = $key::citext;" equal-cast
bench lower "SELECT id FROM t_lower WHERE lower(s) = lower($key);" equal
bench icu "SELECT count(*) FROM t_icu WHERE s COLLATE \"C.utf8\" ILIKE 'ab%';" like
bench icu "SELECT count(*) FROM t_icu WHERE lower(s COLLATE \"C.utf8\") LIKE lower('ab%');" like-lower
bench icu "SELECT count(*) FROM t_icu WHERE tb_like(s, 'ab%');" tb_like
bench icu "SELECT count(*) FROM t_icu WHERE tb_like(s, '%b[a-c]_n%');" tb_like-set
bench citext "SELECT count(*) FROM t_citext WHERE s LIKE 'ab%';" like
bench lower "SELECT count(*) FROM t_lower WHERE lower(s) LIKE lower('ab%');" like
for kind in icu citext; do
  bench "$kind" "SELECT id FROM t_$kind ORDER BY s LIMIT 50;" order
done
bench lower "SELECT id FROM t_lower ORDER BY lower(s) LIMIT 50;" order
echo "Rows found for 10 upper-cased keys (10 expected), a text compared with each column:"
for q in "t_icu WHERE s =" "t_citext WHERE s =" "t_lower WHERE lower(s) = lower"; do
  printf '  %-32s %s\n' "$q" "$(psql -X -tA -c "SELECT count(*) FROM names n, LATERAL (SELECT 1 FROM $q(upper(n.s)::text)) f WHERE n.id <= 10")"
done
echo "LIKE on the nondeterministic collation itself:"
psql -X -c "SELECT count(*) FROM t_icu WHERE s LIKE 'ab%'" 2>&1 | head -n 1
