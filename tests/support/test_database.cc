/*
 * Gives each TestDatabase its storage, either a SQLite file in its own temporary directory or a
 * database made by the registered server hook. The constructor settles which, so a hook registered
 * later does not affect existing objects. Exec, Rows and FullScans branch on server_, while Scalar
 * and Count build on Rows and so work on both. The SQLite connection opens on first use and is
 * then kept until destruction.
 */
#include "support/test_database.h"

#include <sqlite3.h>

#include <stdexcept>

#include "data/database_init.h"
#include "data/sqlite_functions.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {

namespace {
// Handles keep no scope of their own: all those registered here share this one, which has static
// storage.
data::SqliteScope test_scope;
ServerDatabases server_databases{};

// A result other than SQLITE_OK makes the opening of that connection fail.
int RegisterCollationOnOpen(sqlite3* db, char**, const struct sqlite3_api_routines*) {
  return data::RegisterNocaseCollation(db);
}
}  // namespace

void UseLibraryFunctions(sqlite3* db) { data::RegisterSqliteFunctions(db, &test_scope); }

LibraryCollationEverywhere::LibraryCollationEverywhere() {
  // SQLite takes the entry point as a plain void function but calls it with three arguments, hence
  // the cast. Cancelling needs the same pointer.
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(&RegisterCollationOnOpen));
}

LibraryCollationEverywhere::~LibraryCollationEverywhere() {
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&RegisterCollationOnOpen));
}

void UseServerDatabases(ServerDatabases server) { server_databases = server; }

bool OnServer() { return server_databases.make != nullptr; }

std::optional<std::string> ServerSkipReason() {
  return server_databases.skip_reason != nullptr ? server_databases.skip_reason() : std::nullopt;
}

TestDatabase::TestDatabase(WithDemo demo) {
  if (OnServer()) {
    server_ = server_databases.make(demo);
    return;
  }
  path_ = dir_.File("membership.db");
  data::CreateSqliteDatabase(path_, demo == WithDemo::kYes, false);
}

TestDatabase::~TestDatabase() {
  // This body runs before dir_ is destroyed, so the handle is closed before the directory is
  // removed.
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

std::u16string TestDatabase::ConnectionString() const {
  if (server_) return server_->ConnectionString();
  return u"Provider=SQLite;Data Source=" + FromUtf8(path_);
}

sqlite3* TestDatabase::Handle() {
  if (db_ == nullptr) {
    // Without SQLITE_OPEN_CREATE, a missing file is an error instead of a new empty database.
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open test database " + path_);
    }
    // Waits up to five seconds for a lock held by another connection, such as one of the code
    // under test.
    sqlite3_busy_timeout(db_, 5000);
    data::RegisterSqliteFunctions(db_, &test_scope);
  }
  return db_;
}

void TestDatabase::Exec(const std::string& sql) {
  if (server_) {
    server_->Rows(sql);
    return;
  }
  char* message = nullptr;
  if (sqlite3_exec(Handle(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "error";
    sqlite3_free(message);
    throw std::runtime_error("test SQL failed: " + text + " in: " + sql);
  }
}

std::vector<std::vector<std::string>> TestDatabase::Rows(const std::string& sql) {
  if (server_) return server_->Rows(sql);
  sqlite3_stmt* stmt = nullptr;
  // SQLite compiles just the first statement of the text here; use Exec for several.
  if (sqlite3_prepare_v2(Handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("test SQL failed: ") + sqlite3_errmsg(db_) + " in: " + sql);
  }
  std::vector<std::vector<std::string>> rows;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(std::move(row));
  }
  // The message is copied before finalizing, and the throw waits until after it, so that the
  // statement is released on failure too.
  std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
  sqlite3_finalize(stmt);
  if (!error.empty()) throw std::runtime_error("test SQL failed: " + error + " in: " + sql);
  return rows;
}

std::optional<std::string> TestDatabase::Scalar(const std::string& sql) {
  auto rows = Rows(sql);
  // Rows writes a null as "NULL", so a stored text of that spelling also gives nullopt.
  if (rows.empty() || rows[0].empty() || rows[0][0] == "NULL") return std::nullopt;
  return rows[0][0];
}

std::string TestDatabase::FullScans(const std::string& tsql) {
  if (server_) return server_->FullScans(tsql);
  std::string scans;
  for (const auto& row : Rows("EXPLAIN QUERY PLAN " + tsql)) {
    // The last column holds the step's text: "SCAN t" is collected, "SEARCH t USING INDEX i" is
    // not.
    if (row.back().find("SCAN ") != std::string::npos) scans += row.back() + "\n";
  }
  return scans;
}

long long TestDatabase::Count(const std::string& sql) {
  auto value = Scalar(sql);
  return value ? std::stoll(*value) : 0;
}

}  // namespace tarnbeck::testing
