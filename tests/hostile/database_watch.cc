#include "hostile/database_watch.h"

#include <sqlite3.h>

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
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (backup == nullptr) Check(sqlite3_errcode(to), to, "backup");
  int rc;
  do {
    rc = sqlite3_backup_step(backup, -1);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(5);
  } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  sqlite3_backup_finish(backup);
  Check(rc, to, "backup step");
}

// FNV-1a over the bytes, continuing from `hash`.
uint64_t Mix(uint64_t hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

}  // namespace

DatabaseWatch::DatabaseWatch(const std::string& path) {
  Check(sqlite3_open_v2(path.c_str(), &file_, SQLITE_OPEN_READWRITE, nullptr), file_, "open");
  sqlite3_busy_timeout(file_, 10000);
  UseLibraryFunctions(file_);
  Check(sqlite3_open(":memory:", &pristine_), pristine_, "open memory");
  UseLibraryFunctions(pristine_);
  Copy(file_, pristine_);
  pristine_digests_ = Digests(pristine_, &pristine_rows_);
  data_version_ = DataVersion();
}

DatabaseWatch::~DatabaseWatch() {
  sqlite3_close(file_);
  sqlite3_close(pristine_);
}

int64_t DatabaseWatch::DataVersion() {
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(file_, "PRAGMA data_version", -1, &stmt, nullptr), file_, "data_version");
  Check(sqlite3_step(stmt), file_, "data_version");
  int64_t version = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return version;
}

std::map<std::string, uint64_t> DatabaseWatch::Digests(sqlite3* db, std::map<std::string, RowSet>* rows,
                                                      const std::set<std::string>* only,
                                                      std::vector<std::string>* texts_outside) {
  std::vector<std::string> tables;
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &stmt, nullptr),
        db, "tables");
  while (sqlite3_step(stmt) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  std::map<std::string, uint64_t> digests;
  for (const std::string& table : tables) {
    std::string quoted = "\"";
    for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    Check(sqlite3_prepare_v2(db, ("SELECT * FROM " + quoted).c_str(), -1, &stmt, nullptr), db, "rows");
    const bool keep = rows != nullptr && (only == nullptr || only->count(table));
    uint64_t hash = 14695981039346656037ull;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      std::vector<std::string> texts;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        int type = sqlite3_column_type(stmt, c);
        const char* blob = static_cast<const char*>(sqlite3_column_blob(stmt, c));
        size_t size = static_cast<size_t>(sqlite3_column_bytes(stmt, c));
        hash = Mix(hash, &type, sizeof type);
        hash = Mix(hash, blob, size);
        if (keep) {
          row += static_cast<char>('0' + type);
          row += std::to_string(size) + ':';
          row.append(blob == nullptr ? "" : blob, size);
          if (type == SQLITE_TEXT) texts.emplace_back(blob, size);
        }
      }
      hash = Mix(hash, "\n", 1);
      if (keep) {
        if (texts_outside == nullptr) {
          (*rows)[table].insert(std::move(row));
        } else if (!pristine_rows_[table].count(row)) {
          for (std::string& text : texts) texts_outside->push_back(std::move(text));
        }
      }
    }
    sqlite3_finalize(stmt);
    digests[table] = hash;
  }
  return digests;
}

DatabaseWatch::Changes DatabaseWatch::ChangedAndRestore() {
  int64_t version = DataVersion();
  if (version == data_version_) return {};
  Changes changes;
  std::map<std::string, uint64_t> now = Digests(file_);
  for (const auto& [table, digest] : now) {
    auto it = pristine_digests_.find(table);
    if (it == pristine_digests_.end() || it->second != digest) changes.tables.insert(table);
  }
  for (const auto& [table, digest] : pristine_digests_) {
    if (!now.count(table)) changes.tables.insert(table);
  }
  if (!changes.tables.empty()) {
    std::map<std::string, RowSet> unused;
    Digests(file_, &unused, &changes.tables, &changes.new_texts);
    Copy(pristine_, file_);
  }
  data_version_ = DataVersion();
  return changes;
}

}  // namespace tarnbeck::testing
