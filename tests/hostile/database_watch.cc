/*
 * Finds what has changed in a SQLite file since a snapshot was taken, and puts the snapshot back.
 * The constructor copies the file into an in-memory database and keeps its rows in a comparable
 * form. ChangedAndRestore first compares the file's data version, and only if that moved reads and
 * compares the rows. The snapshot is not written again after construction, so each comparison is
 * with the same starting state.
 */
#include "hostile/database_watch.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "support/test_database.h"

namespace tarnbeck::testing {
namespace {

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  }
}

void Copy(sqlite3* from, sqlite3* to) {
  // SQLite records a failed init in the destination connection, hence the error is read from `to`.
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (backup == nullptr) Check(sqlite3_errcode(to), to, "backup");
  int rc;
  do {
    // -1 asks for all remaining pages in one step. Busy and locked are retried without limit;
    // SQLITE_DONE or another error ends the loop.
    rc = sqlite3_backup_step(backup, -1);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(5);
  } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  // Finishing before the check releases the backup even when Check throws.
  sqlite3_backup_finish(backup);
  Check(rc, to, "backup step");
}

// A row's text cells, from its form in ReadRows: per cell the type's digit, the size, ':' and the bytes.
std::vector<std::string> TextCells(const std::string& row) {
  // For example, integer 42 and text "abc" make the row "12:4233:abc": the first cell ends at
  // offset 5, the second has type 3, SQLITE_TEXT, and yields "abc". Sizes delimit the cells, so a
  // text may itself contain colons or digits.
  std::vector<std::string> texts;
  for (size_t at = 0; at < row.size();) {
    const char type = row[at];
    const size_t colon = row.find(':', at);
    const size_t size = std::stoul(row.substr(at + 1, colon - at - 1));
    if (type == '0' + SQLITE_TEXT) texts.push_back(row.substr(colon + 1, size));
    at = colon + 1 + size;
  }
  return texts;
}

}  // namespace

DatabaseWatch::DatabaseWatch(const std::string& path) {
  Check(sqlite3_open_v2(path.c_str(), &file_, SQLITE_OPEN_READWRITE, nullptr), file_, "open");
  sqlite3_busy_timeout(file_, 10000);
  UseLibraryFunctions(file_);
  Check(sqlite3_open(":memory:", &pristine_), pristine_, "open memory");
  UseLibraryFunctions(pristine_);
  Copy(file_, pristine_);
  pristine_rows_ = ReadRows(pristine_);
  data_version_ = DataVersion();
}

DatabaseWatch::~DatabaseWatch() {
  sqlite3_close(file_);
  sqlite3_close(pristine_);
}

// Values of data_version compare only within one connection, so it is read through `file_` each
// time; commits by other connections change it.
int64_t DatabaseWatch::DataVersion() {
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(file_, "PRAGMA data_version", -1, &stmt, nullptr), file_, "data_version");
  Check(sqlite3_step(stmt), file_, "data_version");
  int64_t version = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return version;
}

DatabaseWatch::Rows DatabaseWatch::ReadRows(sqlite3* db) {
  std::vector<std::string> tables;
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &stmt, nullptr),
        db, "tables");
  while (sqlite3_step(stmt) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  Rows rows;
  for (const std::string& table : tables) {
    std::string quoted = "\"";
    for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    Check(sqlite3_prepare_v2(db, ("SELECT * FROM " + quoted).c_str(), -1, &stmt, nullptr), db, "rows");
    // Creates the entry even for a table without rows, so an empty table differs from an absent
    // one.
    std::vector<std::string>& kept = rows[table];
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        // The type is read before the blob, because fetching the blob may convert the value and
        // leave its type undefined.
        const int type = sqlite3_column_type(stmt, c);
        const char* blob = static_cast<const char*>(sqlite3_column_blob(stmt, c));
        const size_t size = static_cast<size_t>(sqlite3_column_bytes(stmt, c));
        row += static_cast<char>('0' + type);
        row += std::to_string(size) + ':';
        row.append(blob == nullptr ? "" : blob, size);
      }
      kept.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    // Sorting makes row order irrelevant to the comparison and meets the precondition of
    // set_difference.
    std::sort(kept.begin(), kept.end());
  }
  return rows;
}

DatabaseWatch::Changes DatabaseWatch::ChangedAndRestore() {
  int64_t version = DataVersion();
  if (version == data_version_) return {};
  Changes changes;
  const Rows now = ReadRows(file_);
  static const std::vector<std::string> kNone;
  for (const auto& [table, rows] : now) {
    auto it = pristine_rows_.find(table);
    const std::vector<std::string>& before = it == pristine_rows_.end() ? kNone : it->second;
    // A new table is reported even when it is empty.
    if (it != pristine_rows_.end() && rows == before) continue;
    changes.tables.insert(table);
    std::vector<std::string> added;
    // Duplicates count: a row present twice now and once before is added once. An updated row
    // appears here whole, so its unchanged texts are reported too.
    std::set_difference(rows.begin(), rows.end(), before.begin(), before.end(), std::back_inserter(added));
    for (const std::string& row : added) {
      for (std::string& text : TextCells(row)) changes.new_texts.push_back(std::move(text));
    }
  }
  for (const auto& [table, rows] : pristine_rows_) {
    if (!now.count(table)) changes.tables.insert(table);
  }
  if (!changes.tables.empty()) Copy(pristine_, file_);
  // Advances even if the rows proved equal and nothing was copied, so the same commit is not
  // examined again.
  data_version_ = DataVersion();
  return changes;
}

}  // namespace tarnbeck::testing
