// Membership databases for the benchmarks: each in a new temporary folder under TARNBECK_BENCH_DIR
// (e.g. /dev/shm, to leave the disk's syncs out of the figures), else /tmp, built from db/ as
// `tarnbeck db init` builds it; and raw SQLite handles on them, with the library's collation and
// functions registered, to fill them and to time the raw statements beside the library's calls.
#ifndef TARNBECK_BENCH_BENCH_DATABASE_H_
#define TARNBECK_BENCH_BENCH_DATABASE_H_

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "data/database_init.h"
#include "data/sqlite_functions.h"

namespace tarnbeck::bench {

// Runs `sql` (one or more statements). Throws std::runtime_error with the engine's message.
inline void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "error";
    sqlite3_free(message);
    throw std::runtime_error(text + " in " + sql);
  }
}

// A raw handle on `path` that reads and writes the case-blind text columns. The caller closes it.
inline sqlite3* OpenRaw(const std::string& path) {
  static data::SqliteScope scope;  // outlives every raw handle of the run
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
  data::RegisterSqliteFunctions(db, &scope);
  return db;
}

// The path of a new database `file_name` (with the demo association when `demo`) in a new folder
// named after `tag`.
inline std::string NewDatabase(const std::string& tag, const std::string& file_name, bool demo) {
  const char* base = std::getenv("TARNBECK_BENCH_DIR");
  std::string dir_template = std::string(base != nullptr ? base : "/tmp") + "/tarnbeck-" + tag + "-bench-XXXXXX";
  const char* dir = mkdtemp(dir_template.data());
  if (dir == nullptr) throw std::runtime_error("no temporary directory");
  std::string path = std::string(dir) + "/" + file_name;
  data::CreateSqliteDatabase(path, demo, true);
  return path;
}

}  // namespace tarnbeck::bench

#endif  // TARNBECK_BENCH_BENCH_DATABASE_H_
