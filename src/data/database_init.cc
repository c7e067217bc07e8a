/*
 * Builds an SQLite database from the embedded SQL under a temporary name and renames it over the
 * target once it is complete. Leftovers of the temporary name are removed first, the files then
 * run inside one transaction, and the handle is closed before the rename. Until that rename the
 * target is untouched; an exception on the way removes the temporary files and is passed on.
 */
#include "data/database_init.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "data/data_errors.h"
#include "data/embedded_sql.h"
#include "data/sqlite_functions.h"
#include "data/sqlite_session.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {

namespace {

constexpr int32_t kFileAlreadyExists = 58;

class Database {
 public:
  explicit Database(const std::string& path) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    rc = RegisterSqliteFunctions(db_, &scope_);  // indexes are built with the provider's collation
    if (rc != SQLITE_OK) Fail(rc);
  }
  ~Database() { sqlite3_close_v2(db_); }

  void Exec(std::string_view sql, std::string_view file) {
    // sqlite3_exec reads up to a NUL, which a string_view does not promise, so the text is copied.
    std::string text(sql);
    char* message = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      std::u16string description = FromUtf8(message ? message : sqlite3_errstr(rc));
      sqlite3_free(message);
      if (!file.empty()) description += u" (in db/" + FromUtf8(file) + u")";
      throw Error(dberr::kCommandFailed, std::move(description), std::u16string(kSqliteSource));
    }
  }

 private:
  // Called from the constructor only: the destructor will not run, so the handle is closed here.
  [[noreturn]] void Fail(int rc) {
    // SQLite usually gives a handle even when opening fails, and the handle's message is the more
    // precise one. Without a handle only the general text of the code is left.
    std::u16string message = FromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw Error(err::kPathFileAccess, std::move(message), std::u16string(kSqliteSource));
  }

  sqlite3* db_ = nullptr;
  SqliteScope scope_;
};

void RemoveWithSidecars(const std::string& path) {
  std::remove(path.c_str());
  std::remove((path + "-wal").c_str());
  std::remove((path + "-shm").c_str());
  std::remove((path + "-journal").c_str());
}

}  // namespace

void CreateSqliteDatabase(const std::string& path, bool demo, bool replace) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && !replace) {
    throw Error(kFileAlreadyExists, u"File already exists: " + FromUtf8(path) + u" (use --force to replace it)",
                std::u16string(kLibrarySource));
  }
  // Kept in the target's directory so that the rename stays within one file system; the process id
  // keeps two processes apart. For "/srv/m.db" in process 412 this is "/srv/m.db.new-412".
  const std::string temporary = path + ".new-" + std::to_string(::getpid());
  RemoveWithSidecars(temporary);
  try {
    {
      Database db(temporary);
      db.Exec("PRAGMA journal_mode=DELETE; BEGIN;", {});
      // The schema files first (in name order), then the demo files, which fill the schema's tables.
      for (std::string_view folder : {std::string_view("sqlite/"), std::string_view("demo/")}) {
        if (folder == "demo/" && !demo) break;
        // The list is sorted by name, which puts "demo/" before "sqlite/", so each folder makes
        // its own pass over it.
        for (const EmbeddedSqlFile& file : EmbeddedSqlFiles()) {
          if (file.name.rfind(folder, 0) == 0) db.Exec(file.text, file.name);
        }
      }
      // SQLite cannot switch into or out of WAL inside a transaction, so the mode changes after
      // COMMIT.
      db.Exec("COMMIT; PRAGMA journal_mode=WAL;", {});
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
      throw Error(err::kPathFileAccess, u"cannot move the new database to " + FromUtf8(path),
                  std::u16string(kLibrarySource));
    }
    std::remove((path + "-wal").c_str());  // left by a database this one replaces
    std::remove((path + "-shm").c_str());
    NoteSqliteFileReplaced();
  } catch (...) {
    RemoveWithSidecars(temporary);
    throw;
  }
}

}  // namespace tarnbeck::data
