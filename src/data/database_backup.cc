#include "data/database_backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "data/data_errors.h"
#include "data/database_check.h"
#include "data/embedded_sql.h"
#include "data/sqlite_file.h"
#include "data/sqlite_functions.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {

namespace {

constexpr int32_t kFileAlreadyExists = 58;
constexpr int32_t kPathNotFound = 76;

// Pages per backup step: 4 MiB of 4 KiB pages, so progress moves and a step holds no lock for long.
constexpr int kPagesPerStep = 1024;
// How long a step may keep finding the database locked (by a writer, or a checkpoint) before the copy
// gives up; each wait is short so the lock's holder is not starved.
constexpr auto kLockedFor = std::chrono::seconds(30);
constexpr auto kLockedPause = std::chrono::milliseconds(20);
// A rollback-journal source whose writers restart the copy this often is copied in one step.
constexpr int kRestartsBeforeOneStep = 3;

[[noreturn]] void Fail(int32_t number, const std::string& text, std::u16string_view source = kLibrarySource) {
  throw Error(number, FromUtf8(text), std::u16string(source));
}

std::string Describe(const Error& error) { return ToUtf8(error.description()); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The first of `path`-wal, -shm, -journal that exists, or "".
std::string SidecarOf(const std::string& path) {
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    if (Exists(path + suffix)) return path + suffix;
  }
  return {};
}

void RemoveWithSidecars(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
}

// Refuses a `destination` whose folder is missing or cannot be written, naming both.
void RequireFolderFor(const std::string& destination) {
  const std::string folder = FolderOf(destination);
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT) {
      Fail(kPathNotFound, "cannot create " + destination + ": the folder " + folder +
                              " does not exist (create it, or name a file in a folder that exists)");
    }
    Fail(err::kPathFileAccess,
         "cannot create " + destination + ": the folder " + folder + " cannot be read (" + std::strerror(error) + ")");
  }
  if (!S_ISDIR(info.st_mode)) {
    Fail(kPathNotFound, "cannot create " + destination + ": " + folder + " is not a folder");
  }
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    Fail(err::kPathFileAccess, "cannot create " + destination + ": the folder " + folder + " cannot be written (" +
                                   std::strerror(errno) + "; choose a folder you can write)");
  }
}

// Flushes the folder's entries (a rename in it) to disk.
int SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int rc = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return rc;
}

// A connection closed however the copy ends.
class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* get() const { return db_; }
  void Reset(sqlite3* db) {
    Close();
    db_ = db;
  }
  void Close() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  std::string Message() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }

  // Runs `sql`; false (the engine's message in Message()) when it fails.
  bool Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  // The first column of the first row of `sql` as text ("" for none).
  std::string Text(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      if (text != nullptr) value = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(stmt);
    return value;
  }

  // The library's collation and functions (the check and the indexes need them), and the busy wait.
  void Register() {
    sqlite3_busy_timeout(db_, kDefaultBusyTimeoutMs);
    if (RegisterSqliteFunctions(db_, &scope_) != SQLITE_OK) Fail(dberr::kCommandFailed, Message(), kSqliteSource);
  }

 private:
  sqlite3* db_ = nullptr;
  SqliteScope scope_;
};

// `path` opened as the library opens a database (OpenSqliteFile); `doing` ("cannot back up", ...)
// begins the message of an error.
void OpenExisting(Connection& connection, const std::string& path, bool read_only, const std::string& doing) {
  FileIdentity identity;
  try {
    connection.Reset(OpenSqliteFile(path, FromUtf8(path), read_only, identity));
  } catch (const Error& error) {
    Fail(error.number(),
         doing + " " + path + ": " + Describe(error) + " (name a membership database made by `tarnbeck db init`)",
         error.source());
  }
  connection.Register();
}

// Steps `backup` to the end. Throws with the engine's reason, or when the files stay locked.
// `restartable`: the source is read without a snapshot, so its writers may restart the copy.
void CopyPages(sqlite3_backup* backup, Connection& reported, bool restartable, const CopyProgress& progress,
               const std::string& what) {
  auto locked_since = std::chrono::steady_clock::time_point{};
  int restarts = 0;
  int pages = kPagesPerStep;
  int previous_remaining = -1;
  for (;;) {
    const int rc = sqlite3_backup_step(backup, pages);
    const int remaining = sqlite3_backup_remaining(backup);
    const int total = sqlite3_backup_pagecount(backup);
    if (progress && (rc == SQLITE_OK || rc == SQLITE_DONE)) progress(total - remaining, total);
    if (rc == SQLITE_DONE) return;
    if (rc == SQLITE_OK) {
      locked_since = {};
      // The engine starts again from the first page when another connection wrote the source.
      if (restartable && previous_remaining >= 0 && remaining > previous_remaining &&
          ++restarts >= kRestartsBeforeOneStep) {
        pages = -1;
      }
      previous_remaining = remaining;
      continue;
    }
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      const auto now = std::chrono::steady_clock::now();
      if (locked_since == std::chrono::steady_clock::time_point{}) locked_since = now;
      if (now - locked_since > kLockedFor) {
        Fail(dberr::kTimeout,
             what + ": the database stayed locked for 30 seconds (a long write or checkpoint holds it; try again)",
             kSqliteSource);
      }
      std::this_thread::sleep_for(kLockedPause);
      continue;
    }
    // The step's own code names the failure; the destination's message adds to it when it has one.
    std::string message = what + ": " + sqlite3_errstr(rc);
    if (sqlite3_errcode(reported.get()) != SQLITE_OK && reported.Message() != sqlite3_errstr(rc)) {
      message += " (" + reported.Message() + ")";
    }
    Fail(dberr::kCommandFailed, message, kSqliteSource);
  }
}

// Copies every page of `from` ("main") into `to` ("main") through the engine's backup.
void Copy(Connection& from, Connection& to, bool restartable, const CopyProgress& progress, const std::string& what) {
  sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
  if (backup == nullptr) Fail(dberr::kCommandFailed, what + ": " + to.Message(), kSqliteSource);
  try {
    CopyPages(backup, to, restartable, progress, what);
  } catch (...) {
    sqlite3_backup_finish(backup);
    throw;
  }
  if (sqlite3_backup_finish(backup) != SQLITE_OK) {
    Fail(dberr::kCommandFailed, what + ": " + to.Message(), kSqliteSource);
  }
}

// Throws with the first finding unless `path` passes the check of `db check`.
void RequireSound(const std::string& path, const std::string& what) {
  const std::vector<std::string> findings = CheckSqliteDatabase(path);
  if (findings.size() == 1 && findings.front() == "ok") return;
  Fail(dberr::kCommandFailed, what + ": the integrity check found " + std::to_string(findings.size()) +
                                  (findings.size() == 1 ? " problem" : " problems") +
                                  ", the first: " + (findings.empty() ? std::string() : findings.front()));
}

// The tables of the schema of db/ (db/sqlite/*.sql, built once in memory).
const std::set<std::string>& SchemaTables() {
  static const std::set<std::string> tables = [] {
    std::set<std::string> names;
    sqlite3* raw = nullptr;
    sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Connection db(raw);
    db.Register();
    for (const EmbeddedSqlFile& file : EmbeddedSqlFiles()) {
      if (file.name.rfind("sqlite/", 0) != 0) continue;
      if (!db.Exec(std::string(file.text).c_str())) Fail(dberr::kCommandFailed, db.Message(), kSqliteSource);
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT name FROM sqlite_schema WHERE type = 'table'", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) names.insert(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return names;
  }();
  return tables;
}

// Copies `source` into a new file at `destination` (the checks on both names already made).
void CopyToNewFile(const std::string& source, const std::string& destination, const CopyProgress& progress,
                   const std::string& doing) {
  Connection from;
  OpenExisting(from, source, /*read_only=*/true, doing);
  // One snapshot for the whole copy: on a write-ahead log a read transaction held across the steps
  // blocks no writer and keeps the engine from restarting the copy. A rollback journal's shared lock
  // would block the writers for the whole copy, so there the engine's restart is used instead.
  const bool snapshot = from.Text("PRAGMA journal_mode") == "wal";
  if (snapshot && !(from.Exec("BEGIN") && from.Exec("SELECT 1 FROM sqlite_schema LIMIT 1"))) {
    Fail(dberr::kCommandFailed, doing + " " + source + ": " + from.Message(), kSqliteSource);
  }

  const std::string temporary = destination + ".partial-" + std::to_string(::getpid());
  RemoveWithSidecars(temporary);
  try {
    {
      Connection to;
      sqlite3* raw = nullptr;
      const int rc = sqlite3_open_v2(temporary.c_str(), &raw,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
      to.Reset(raw);
      if (rc != SQLITE_OK) {
        Fail(err::kPathFileAccess, "cannot create " + temporary + ": " + to.Message(), kSqliteSource);
      }
      to.Register();
      // The copy's last commit syncs the file (a rollback journal with a full sync).
      if (!to.Exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL")) {
        Fail(dberr::kCommandFailed, "cannot create " + temporary + ": " + to.Message(), kSqliteSource);
      }
      Copy(from, to, !snapshot, progress, doing + " " + source);
    }
    from.Close();
    RequireSound(temporary, "the copy of " + source + " is not sound (run `tarnbeck db check " + source + "`)");
    // The check's read of a write-ahead-log copy may leave an empty log and index beside it.
    std::remove((temporary + "-wal").c_str());
    std::remove((temporary + "-shm").c_str());
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
      Fail(err::kPathFileAccess, "cannot move the copy to " + destination + ": " + std::strerror(errno));
    }
  } catch (...) {
    RemoveWithSidecars(temporary);
    throw;
  }
  if (const int error = SyncFolder(FolderOf(destination)); error != 0) {
    Fail(err::kPathFileAccess, "the copy is at " + destination + " but its folder could not be synced (" +
                                   std::strerror(error) + "): the copy may not survive a power loss");
  }
}

// Refuses to make `destination` anew while a log, index or journal of another file is at its name:
// the engine would read them as this file's.
void RequireNoSidecars(const std::string& destination, const std::string& advice) {
  const std::string sidecar = SidecarOf(destination);
  if (!sidecar.empty()) {
    Fail(err::kPathFileAccess, "cannot replace " + destination + ": " + sidecar +
                                   " is beside it, so a program may have it open (" + advice + ")");
  }
}

}  // namespace

void BackupSqliteDatabase(const std::string& source, const std::string& destination, bool replace,
                          const CopyProgress& progress) {
  FileIdentity from, to;
  if (!IdentityOf(source, from)) {
    if (!Exists(source)) {
      Fail(err::kFileNotFound, "cannot back up " + source + ": there is no such file (name the database to copy)");
    }
    Fail(err::kFileNotFound, "cannot back up " + source + ": it is not a regular file (name the database to copy)");
  }
  RequireFolderFor(destination);
  if (IdentityOf(destination, to) && to == from) {
    Fail(err::kInvalidArgument, "cannot back up " + source + " onto itself: name a new file for the copy");
  }
  if (Exists(destination)) {
    if (!replace) {
      Fail(kFileAlreadyExists, "cannot create " + destination +
                                   ": the file already exists (use --force to replace it, or name a new file)");
    }
    RequireNoSidecars(destination, "stop it, or use `tarnbeck db restore` to put a copy into a database in use");
  }
  CopyToNewFile(source, destination, progress, "cannot back up");
}

void RestoreSqliteDatabase(const std::string& backup, const std::string& target, const CopyProgress& progress) {
  RequireMembershipDatabase(backup);
  FileIdentity from, to;
  IdentityOf(backup, from);
  if (!IdentityOf(target, to)) {
    if (Exists(target)) {
      Fail(err::kPathFileAccess, "cannot restore into " + target + ": it is not a regular file");
    }
    RequireFolderFor(target);
    RequireNoSidecars(target, "stop the programs that use it, or move the -wal and -shm away with the file");
    CopyToNewFile(backup, target, progress, "cannot restore from");
    return;
  }
  if (to == from) Fail(err::kInvalidArgument, "cannot restore " + backup + " onto itself: name the live database");

  const std::string what = "cannot restore into " + target;
  {
    Connection source;
    OpenExisting(source, backup, /*read_only=*/true, "cannot restore from");
    Connection live;
    OpenExisting(live, target, /*read_only=*/false, "cannot restore into");
    // Another program's database named by mistake is not overwritten; a damaged membership database,
    // which is what a restore is for, still names the tables in its schema.
    bool membership = false;
    for (const std::string& table : SchemaTables()) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(live.get(), "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?", -1, &stmt,
                         nullptr);
      sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
      membership = membership || sqlite3_step(stmt) == SQLITE_ROW;
      sqlite3_finalize(stmt);
    }
    if (!membership) {
      Fail(dberr::kCommandFailed, what +
                                      ": it holds none of the membership tables, so it is not the site's database "
                                      "(name the live database, or a new file)");
    }
    // A write-ahead log keeps the page size it was made with.
    const std::string page_size = source.Text("PRAGMA page_size");
    if (live.Text("PRAGMA journal_mode") == "wal" && live.Text("PRAGMA page_size") != page_size) {
      Fail(dberr::kCommandFailed,
           what + ": its pages are " + live.Text("PRAGMA page_size") + " bytes and the backup's " + page_size +
               " (stop its users and restore into a new file instead)",
           kSqliteSource);
    }
    Copy(source, live, /*restartable=*/false, progress, what);
    live.Exec("PRAGMA wal_checkpoint(PASSIVE)");  // best effort: the log is checkpointed later otherwise
  }
  RequireSound(target, what + ": after the restore the integrity check fails (restore again from a sound backup)");
}

void RequireMembershipDatabase(const std::string& path) {
  FileIdentity identity;
  if (!IdentityOf(path, identity)) {
    Fail(err::kFileNotFound, "cannot restore from " + path +
                                 ": there is no such file (name a backup made by "
                                 "`tarnbeck db backup`)");
  }
  std::vector<std::string> findings;
  try {
    findings = CheckSqliteDatabase(path);
  } catch (const Error& error) {
    Fail(error.number(),
         "cannot restore from " + path + ": " + Describe(error) + " (name a backup made by `tarnbeck db backup`)",
         error.source());
  }
  if (findings.size() != 1 || findings.front() != "ok") {
    Fail(dberr::kCommandFailed,
         "cannot restore from " + path + ": the integrity check found " + std::to_string(findings.size()) +
             (findings.size() == 1 ? " problem" : " problems") +
             ", the first: " + (findings.empty() ? std::string() : findings.front()) + " (use another backup)");
  }
  Connection db;
  OpenExisting(db, path, /*read_only=*/true, "cannot restore from");
  std::vector<std::string> absent;
  for (const std::string& table : SchemaTables()) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) != SQLITE_ROW) absent.push_back(table);
    sqlite3_finalize(stmt);
  }
  if (!absent.empty()) {
    std::string missing;
    for (size_t i = 0; i < absent.size() && i < 3; ++i) missing += (i == 0 ? "" : ", ") + absent[i];
    if (absent.size() > 3) missing += " and " + std::to_string(absent.size() - 3) + " more";
    Fail(dberr::kCommandFailed,
         "cannot restore from " + path + ": it is not a membership database (it lacks the table" +
             std::string(absent.size() == 1 ? " " : "s ") + missing + "; name a backup made by `tarnbeck db backup`)");
  }
}

}  // namespace tarnbeck::data
