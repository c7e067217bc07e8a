// TestDatabase: a fresh membership database file built from db/ (the same embedded files as
// `tarnbeck db init`) in its own temporary directory, optionally with the demo association. Tests run
// in parallel, so every test makes its own. The helpers read and write the file directly through
// SQLite (with the provider's TB_NOCASE collation), to set up rows and to read effects back.
#ifndef TARNBECK_TESTS_SUPPORT_TEST_DATABASE_H_
#define TARNBECK_TESTS_SUPPORT_TEST_DATABASE_H_

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

struct sqlite3;

namespace tarnbeck::testing {

enum class WithDemo { kNo, kYes };

class TestDatabase {
 public:
  explicit TestDatabase(WithDemo demo = WithDemo::kNo);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& path() const { return path_; }
  const TempDir& dir() const { return dir_; }
  // "Provider=SQLite;Data Source=<path>".
  std::u16string ConnectionString() const;

  // Runs plain SQLite SQL (one or more statements). Fails the test (throws) on an error.
  void Exec(const std::string& sql);
  // Every row of `sql`, each column as text ("NULL" for a null).
  std::vector<std::vector<std::string>> Rows(const std::string& sql);
  // The first column of the first row, nullopt for no row or a null.
  std::optional<std::string> Scalar(const std::string& sql);
  // The integer of Scalar (0 for none).
  long long Count(const std::string& sql);

 private:
  sqlite3* Handle();

  TempDir dir_;
  std::string path_;
  sqlite3* db_ = nullptr;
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
