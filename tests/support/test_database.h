// TestDatabase: a fresh membership database file built from db/ (the same embedded files as
// `tarnbeck db init`) in its own temporary directory, optionally with the demo association. Tests run
// in parallel, so every test makes its own. The helpers read and write the file directly through
// SQLite (with the provider's TB_NOCASE collation), to set up rows and to read effects back.
//
// A test program may register a database server (UseServerDatabases; tests/pg registers PostgreSQL):
// every TestDatabase is then a fresh database on that server, the same suites run there, and the
// helpers send their statements to it (plain SQL that both engines take). path() is then empty: the
// fixtures skip the tests that are by nature about the SQLite file (ServerSkipReason).
#ifndef TARNBECK_TESTS_SUPPORT_TEST_DATABASE_H_
#define TARNBECK_TESTS_SUPPORT_TEST_DATABASE_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

struct sqlite3;

namespace tarnbeck::testing {

enum class WithDemo { kNo, kYes };

// A database of its own on a server for one TestDatabase, dropped when destroyed.
class ServerDatabase {
 public:
  virtual ~ServerDatabase() = default;
  virtual std::u16string ConnectionString() const = 0;
  // Runs `sql` (one or more statements, in one transaction); every row of the last statement that
  // gives rows, each column as text ("NULL" for a null). Throws std::runtime_error on an error.
  virtual std::vector<std::vector<std::string>> Rows(const std::string& sql) = 0;
  // As TestDatabase::FullScans.
  virtual std::string FullScans(const std::string& tsql) = 0;
};

struct ServerDatabases {
  std::unique_ptr<ServerDatabase> (*make)(WithDemo demo);
  // Why the running test cannot run on the server, or nullopt.
  std::optional<std::string> (*skip_reason)();
};

// From now on every TestDatabase of the process is made by `server` (call before the first test).
void UseServerDatabases(ServerDatabases server);
bool OnServer();
// Why the running test is left out on the registered server (nullopt: it runs, or there is no server).
std::optional<std::string> ServerSkipReason();

class TestDatabase {
 public:
  explicit TestDatabase(WithDemo demo = WithDemo::kNo);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // The SQLite file; empty on a server.
  const std::string& path() const { return path_; }
  const TempDir& dir() const { return dir_; }
  // "Provider=SQLite;Data Source=<path>", or the server database's ODBC connection string.
  std::u16string ConnectionString() const;

  // Runs plain SQL (one or more statements). Fails the test (throws) on an error.
  void Exec(const std::string& sql);
  // Every row of `sql`, each column as text ("NULL" for a null).
  std::vector<std::vector<std::string>> Rows(const std::string& sql);
  // The first column of the first row, nullopt for no row or a null.
  std::optional<std::string> Scalar(const std::string& sql);
  // The integer of Scalar (0 for none).
  long long Count(const std::string& sql);
  // The steps of the plan of the library's statement `tsql` that read a whole table, one a line (""
  // when an index serves every table): EXPLAIN QUERY PLAN's SCAN steps; on a server, the plan with
  // whole-table reads refused wherever an index can serve instead.
  std::string FullScans(const std::string& tsql);

 private:
  sqlite3* Handle();

  TempDir dir_;
  std::string path_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<ServerDatabase> server_;
};

// Registers the library's collation and functions on a plain SQLite handle a test opened itself, so
// that it can compare and index the text columns (declared COLLATE TB_NOCASE).
void UseLibraryFunctions(sqlite3* db);

// While one lives, every SQLite connection the process opens gets the library's TB_NOCASE collation,
// those of Debian's SQLite ODBC driver included (it shares the process's libsqlite3): the driver
// stands in for SQL Server, whose default collation is case-blind, in the ODBC tests.
class LibraryCollationEverywhere {
 public:
  LibraryCollationEverywhere();
  ~LibraryCollationEverywhere();
  LibraryCollationEverywhere(const LibraryCollationEverywhere&) = delete;
  LibraryCollationEverywhere& operator=(const LibraryCollationEverywhere&) = delete;
};

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_SUPPORT_TEST_DATABASE_H_
