/*
 * Opens an SQLite file read-only, registers the library's functions on the handle and returns each
 * row of the engine's integrity check as one string. Registration has to come before the check,
 * and a failure at any step is thrown instead of being added to the findings.
 */
#include "data/database_check.h"

#include <sqlite3.h>

#include "data/data_errors.h"
#include "data/sqlite_file.h"
#include "data/sqlite_functions.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {

namespace {

// Closes the handle however the check ends.
struct Handle {
  sqlite3* db;
  ~Handle() { sqlite3_close_v2(db); }
};

Error Failure(sqlite3* db) {
  return Error(dberr::kCommandFailed, FromUtf8(sqlite3_errmsg(db)), std::u16string(kSqliteSource));
}

}  // namespace

std::vector<std::string> CheckSqliteDatabase(const std::string& path) {
  FileIdentity identity;
  Handle handle{OpenSqliteFile(path, FromUtf8(path), /*read_only=*/true, identity)};
  sqlite3_busy_timeout(handle.db, kDefaultBusyTimeoutMs);
  SqliteScope scope;
  if (RegisterSqliteFunctions(handle.db, &scope) != SQLITE_OK) throw Failure(handle.db);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle.db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK) {
    throw Failure(handle.db);
  }
  std::vector<std::string> findings;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    findings.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  if (rc != SQLITE_DONE) {
    // The error is built before the statement is finalized, because sqlite3_errmsg describes the
    // latest call on the handle and a later call may replace its text.
    Error error = Failure(handle.db);
    sqlite3_finalize(stmt);
    throw error;
  }
  sqlite3_finalize(stmt);
  return findings;
}

}  // namespace tarnbeck::data
