// The library on PostgreSQL through the ODBC provider beside the same statements sent raw through
// libpq (prepared once, kept connection), over loopback TCP. Run inside a throw-away cluster:
//   scripts/pg-cluster start && scripts/pg-cluster run build-rel/bench/pg_bench
// (its environment: PGHOST, PGPORT, PGUSER, PGPASSWORD, PGDATABASE and TARNBECK_PG_CONNECTION). The
// database PGDATABASE is emptied and given the library's schema and demo rows.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_ratio.h"
#include "data/pool.h"
#include "frame/general_sql.h"
#include "tarnbeck/text.h"

namespace {

std::u16string ConnectionString() {
  const char* cs = std::getenv("TARNBECK_PG_CONNECTION");
  if (cs == nullptr) {
    std::fprintf(stderr, "TARNBECK_PG_CONNECTION is not set: run through scripts/pg-cluster run\n");
    std::exit(2);
  }
  return tarnbeck::FromUtf8(cs);
}

// The library's schema, procedures and demo rows in a database emptied first.
void LoadDatabase() {
  const std::string dir = TARNBECK_SOURCE_DIR "/db/postgresql/";
  std::string command =
      "psql -q -X -v ON_ERROR_STOP=1 -c 'DROP SCHEMA public CASCADE' -c 'CREATE SCHEMA public' "
      "-c 'DROP COLLATION IF EXISTS tb_nocase' -c 'DROP COLLATION IF EXISTS tb_fold' >/dev/null && "
      "psql -q -X -v ON_ERROR_STOP=1 -f " + dir + "schema.sql -f " + dir + "procedures.sql -f " + dir +
      "demo.sql >/dev/null";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "could not load db/postgresql into $PGDATABASE\n");
    std::exit(2);
  }
}

PGconn* Raw() {
  static PGconn* conn = [] {
    PGconn* c = PQconnectdb("");
    if (PQstatus(c) != CONNECTION_OK) {
      std::fprintf(stderr, "libpq: %s", PQerrorMessage(c));
      std::exit(2);
    }
    return c;
  }();
  return conn;
}

void Prepare(const char* name, const char* sql, int params) {
  PGresult* r = PQprepare(Raw(), name, sql, params, nullptr);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    std::fprintf(stderr, "prepare %s: %s", name, PQerrorMessage(Raw()));
    std::exit(2);
  }
  PQclear(r);
}

constexpr char16_t kLookup[] = u"SELECT setting FROM web_config WHERE global_config = 'globalShowLabel'";

void BM_LookupValue(benchmark::State& state) {
  const std::u16string cs = ConnectionString();
  for (auto _ : state) benchmark::DoNotOptimize(tarnbeck::frame::LookupValue(kLookup, cs));
}
BENCHMARK(BM_LookupValue)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RawLookup(benchmark::State& state) {
  static bool prepared = (Prepare("lookup", "SELECT setting FROM web_config WHERE global_config = $1", 1), true);
  (void)prepared;
  const char* key = "globalShowLabel";
  for (auto _ : state) {
    PGresult* r = PQexecPrepared(Raw(), "lookup", 1, &key, nullptr, nullptr, 0);
    benchmark::DoNotOptimize(PQntuples(r) > 0 ? std::string(PQgetvalue(r, 0, 0)) : std::string());
    PQclear(r);
  }
}
BENCHMARK(BM_RawLookup)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_InsertAndGetIdentity(benchmark::State& state) {
  const std::u16string cs = ConnectionString();
  static long n = 0;  // keys unique across the runs (global_config is unique)
  for (auto _ : state) {
    std::u16string sql = u"INSERT INTO web_config (global_config, setting) VALUES ('lib" +
                         tarnbeck::FromUtf8(std::to_string(++n)) + u"', 'v')";
    benchmark::DoNotOptimize(tarnbeck::frame::InsertAndGetIdentity(sql, cs));
  }
}
BENCHMARK(BM_InsertAndGetIdentity)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RawInsertReturning(benchmark::State& state) {
  static bool prepared =
      (Prepare("insert", "INSERT INTO web_config (global_config, setting) VALUES ($1, 'v') RETURNING web_config_ref",
               1),
       true);
  (void)prepared;
  static long n = 0;
  for (auto _ : state) {
    std::string key = "raw" + std::to_string(++n);
    const char* value = key.c_str();
    PGresult* r = PQexecPrepared(Raw(), "insert", 1, &value, nullptr, nullptr, 0);
    benchmark::DoNotOptimize(PQntuples(r) > 0 ? std::atoi(PQgetvalue(r, 0, 0)) : 0);
    PQclear(r);
  }
}
BENCHMARK(BM_RawInsertReturning)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  LoadDatabase();
  int rc = tarnbeck::bench::RunWithRatios(
      argc, argv,
      {{"BM_LookupValue/repeats:5", "BM_RawLookup/repeats:5", 1.5},
       {"BM_InsertAndGetIdentity/repeats:5", "BM_RawInsertReturning/repeats:5", 1.5}});
  tarnbeck::data::ShutdownSessionPool();
  return rc;
}
