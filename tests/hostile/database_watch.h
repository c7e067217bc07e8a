// DatabaseWatch: which tables of a membership database a call changed, and putting the database back
// as it was. It keeps a pristine in-memory copy of the file and its rows; only when the file was
// written (PRAGMA data_version) does it read every table's rows again and compare them with the
// pristine ones, then copy the pristine pages back through SQLite's backup, which every other
// connection sees as a change.
#ifndef TARNBECK_TESTS_HOSTILE_DATABASE_WATCH_H_
#define TARNBECK_TESTS_HOSTILE_DATABASE_WATCH_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct sqlite3;

namespace tarnbeck::testing {

class DatabaseWatch {
 public:
  // Takes the file at `path` as it is now as the pristine state.
  explicit DatabaseWatch(const std::string& path);
  ~DatabaseWatch();
  DatabaseWatch(const DatabaseWatch&) = delete;
  DatabaseWatch& operator=(const DatabaseWatch&) = delete;

  struct Changes {
    std::set<std::string> tables;        // whose rows differ (a table dropped or added counts)
    std::vector<std::string> new_texts;  // the text cells (UTF-8) of rows the pristine state lacks
  };
  // What differs from the pristine state, after which the file holds the pristine state again.
  // Empty when nothing was written.
  Changes ChangedAndRestore();

 private:
  // Each table's rows, each row as one text of its typed cells, sorted.
  using Rows = std::map<std::string, std::vector<std::string>>;
  static Rows ReadRows(sqlite3* db);
  int64_t DataVersion();

  sqlite3* file_ = nullptr;
  sqlite3* pristine_ = nullptr;
  Rows pristine_rows_;
  int64_t data_version_ = 0;
};

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_HOSTILE_DATABASE_WATCH_H_
