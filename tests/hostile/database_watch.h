// DatabaseWatch: which tables of a membership database a call changed, and putting the database back
// as it was. It keeps a pristine in-memory copy of the file; after a call it compares a digest of
// every table with the pristine one only when the file was written (PRAGMA data_version), then copies
// the pristine pages back through SQLite's backup, which every other connection sees as a change.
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
  using RowSet = std::set<std::string>;
  // Every table's digest; with `rows`, also every row of the tables in `only` (all when null).
  std::map<std::string, uint64_t> Digests(sqlite3* db, std::map<std::string, RowSet>* rows = nullptr,
                                          const std::set<std::string>* only = nullptr,
                                          std::vector<std::string>* texts_outside = nullptr);
  int64_t DataVersion();

  sqlite3* file_ = nullptr;
  sqlite3* pristine_ = nullptr;
  std::map<std::string, uint64_t> pristine_digests_;
  std::map<std::string, RowSet> pristine_rows_;
  int64_t data_version_ = 0;
};

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_HOSTILE_DATABASE_WATCH_H_
