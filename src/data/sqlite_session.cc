#include "data/sqlite_session.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <string_view>
#include <unordered_map>

#include "data/data_errors.h"
#include "data/data_version.h"
#include "data/iso_timestamp.h"
#include "data/sqlite_file.h"
#include "data/sqlite_functions.h"
#include "data/sqlite_log.h"
#include "data/sqlite_procedures.h"
#include "data/tsql_translator.h"
#include "data/writer_gate.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {

namespace {

constexpr size_t kMaxCachedStatements = 256;
// A pooled session is checked against its file at most this often for reading; a statement that
// writes (or begins a transaction) always checks first when the step has not (see StillValid).
constexpr std::chrono::milliseconds kRecheckInterval{100};

// The log's length, in pages, past which a commit checkpoints ("Checkpoint Pages"; the engine's own
// default for its automatic checkpoint).
constexpr int kDefaultCheckpointPages = 1000;
// How long a checkpoint waits for reads under way before it leaves the log's length for the next.
constexpr std::chrono::milliseconds kCheckpointWait{20};

// Counts the replacements of database files made by this process (NoteSqliteFileReplaced).
std::atomic<uint64_t> replacements{0};

int32_t NumberFor(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT:
      return dberr::kIntegrityViolation;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return dberr::kTimeout;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
      return dberr::kConnectionFailed;
    default:
      return dberr::kCommandFailed;
  }
}

Error SqliteError(sqlite3* db, int rc, int32_t number) {
  const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return Error(number, FromUtf8(message ? message : "unknown SQLite error"), std::u16string(kSqliteSource));
}

Error SqliteError(sqlite3* db, int rc) { return SqliteError(db, rc, NumberFor(rc)); }

// A failure while connecting is a failure to connect, whatever the engine's code (a broken file or
// disk as much as a missing one), except a lock held past the busy timeout.
Error OpenError(sqlite3* db, int rc) {
  const int32_t number = NumberFor(rc);
  return SqliteError(db, rc, number == dberr::kTimeout ? number : dberr::kConnectionFailed);
}

// How a column's declared type shapes its values.
enum class ColumnKind : uint8_t { kPlain, kDate, kBit, kSmallInt, kTinyInt };

ColumnKind KindOf(const char* declared) {
  if (declared == nullptr) return ColumnKind::kPlain;
  std::string type(declared);
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (type.rfind("datetime", 0) == 0 || type == "date" || type == "smalldatetime") return ColumnKind::kDate;
  if (type == "bit") return ColumnKind::kBit;
  if (type == "smallint") return ColumnKind::kSmallInt;
  if (type == "tinyint") return ColumnKind::kTinyInt;
  return ColumnKind::kPlain;
}

// A text column that is all ASCII, widened without the engine's conversion; false otherwise.
bool AsciiText(sqlite3_stmt* stmt, int index, std::u16string& out) {
  const unsigned char* p = sqlite3_column_text(stmt, index);
  const size_t n = static_cast<size_t>(sqlite3_column_bytes(stmt, index));
  if (p == nullptr) return false;
  unsigned char any = 0;
  for (size_t k = 0; k < n; ++k) any |= p[k];
  if (any >= 0x80) return false;
  out.assign(p, p + n);
  return true;
}

Variant ReadValue(sqlite3_stmt* stmt, int index, ColumnKind kind) {
  const int type = sqlite3_column_type(stmt, index);  // read before any conversion, which makes it undefined
  switch (type) {
    case SQLITE_NULL:
      return Variant::Null();
    case SQLITE_INTEGER: {
      int64_t v = sqlite3_column_int64(stmt, index);
      if (kind == ColumnKind::kBit) return Variant(v != 0);
      if (kind == ColumnKind::kSmallInt && v >= INT16_MIN && v <= INT16_MAX) return Variant(static_cast<int16_t>(v));
      if (kind == ColumnKind::kTinyInt && v >= 0 && v <= 255) return Variant(static_cast<uint8_t>(v));
      if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
      return Variant(static_cast<double>(v));
    }
    case SQLITE_FLOAT:
      if (kind == ColumnKind::kBit) return Variant(sqlite3_column_double(stmt, index) != 0);
      return Variant(sqlite3_column_double(stmt, index));
    default: {
      Date date;
      if (kind == ColumnKind::kDate) {
        // The ISO form, parsed from the engine's UTF-8 text without widening it.
        const unsigned char* p = sqlite3_column_text(stmt, index);
        const size_t n = static_cast<size_t>(sqlite3_column_bytes(stmt, index));
        if (p != nullptr && ParseIsoDateTime(std::string_view(reinterpret_cast<const char*>(p), n), date)) {
          return Variant(date);
        }
      }
      std::u16string text;
      if (type != SQLITE_TEXT || !AsciiText(stmt, index, text)) {
        const void* p = sqlite3_column_text16(stmt, index);
        int bytes = sqlite3_column_bytes16(stmt, index);
        text.assign(static_cast<const char16_t*>(p), static_cast<size_t>(bytes) / 2);
      }
      if (kind == ColumnKind::kDate && ParseDate(text, date)) return Variant(date);
      return Variant(std::move(text));
    }
  }
}

int Bind(sqlite3_stmt* stmt, int index, const Variant& value) {
  switch (value.type()) {
    case VarType::kEmpty:
    case VarType::kNull:
    case VarType::kMissing:
      return sqlite3_bind_null(stmt, index);
    case VarType::kBoolean:
      return sqlite3_bind_int(stmt, index, value.boolean() ? 1 : 0);
    case VarType::kByte:
      return sqlite3_bind_int(stmt, index, value.byte());
    case VarType::kInteger:
      return sqlite3_bind_int(stmt, index, value.integer());
    case VarType::kLong:
      return sqlite3_bind_int(stmt, index, value.long_value());
    case VarType::kDouble:
      return sqlite3_bind_double(stmt, index, value.double_value());
    case VarType::kDate: {
      const std::string text = FormatIsoTimestamp(value.date());
      return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    case VarType::kString:
      return sqlite3_bind_text16(stmt, index, value.string().data(), static_cast<int>(value.string().size() * 2),
                                 SQLITE_TRANSIENT);
    default:
      return sqlite3_bind_text16(stmt, index, ToText(value).c_str(), -1, SQLITE_TRANSIENT);
  }
}

// True when `sql` begins a transaction (the engine counts BEGIN and SAVEPOINT as read-only).
bool BeginsTransaction(const std::string& sql) {
  size_t p = sql.find_first_not_of(" \t\r\n");
  auto starts = [&](std::string_view word) {
    if (p == std::string::npos || sql.size() - p < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
      if (std::toupper(static_cast<unsigned char>(sql[p + k])) != word[k]) return false;
    }
    return true;
  };
  return starts("BEGIN") || starts("SAVEPOINT");
}

struct CachedStatement {
  std::string sql;
  sqlite3_stmt* stmt = nullptr;
  bool writes = false;  // changes the database or begins a transaction
  bool keep = true;     // goes back to the cache when returned (else it is finalized)
  std::vector<ColumnKind> kinds;
  std::vector<std::u16string> names;
  size_t* checked_out = nullptr;  // the session's count of statements in use, while this is one
  ~CachedStatement() {
    if (checked_out) --*checked_out;
    sqlite3_finalize(stmt);
  }
};

void Pragma(sqlite3* db, const char* sql);

// Waiting for another connection's lock, up to the busy timeout. The engine's own wait backs off to
// one try every 100 ms, so under many writers a connection that has waited a while keeps finding
// the lock taken again by one that came later, and fails after the whole timeout while others pass;
// this one tries again every 0.5 to 2 ms (at random, so that waiters do not move in step) for the
// whole timeout, which gives every waiter about the same chance at each release.
struct BusyWait {
  std::chrono::milliseconds timeout;
  std::chrono::steady_clock::time_point since;  // the start of the present wait
  uint32_t random = 0;
};

int WaitWhileBusy(void* context, int count) {
  BusyWait& wait = *static_cast<BusyWait*>(context);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) {
    wait.since = now;
    if (wait.random == 0) {
      wait.random = (static_cast<uint32_t>(now.time_since_epoch().count()) ^ static_cast<uint32_t>(::getpid())) | 1u;
    }
  }
  if (now - wait.since >= wait.timeout) return 0;
  wait.random ^= wait.random << 13;
  wait.random ^= wait.random >> 17;
  wait.random ^= wait.random << 5;
  std::this_thread::sleep_for(std::chrono::microseconds(500 + wait.random % 1500));
  return 1;
}

// A connection opened for reading makes the log and its index, when there were none, with the
// permissions the file had then; once the file can be written, so can they, as the engine would have
// made them (by name: no descriptor is opened). Nothing is changed for files of another owner, or
// while the file cannot be written.
void RestoreLogModes(const std::string& path) {
  struct stat database;
  if (::stat(path.c_str(), &database) != 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string sidecar = path + suffix;
    struct stat info;
    if (::stat(sidecar.c_str(), &info) != 0 || info.st_uid != database.st_uid) continue;
    if (::faccessat(AT_FDCWD, sidecar.c_str(), W_OK, AT_EACCESS) == 0) continue;
    ::chmod(sidecar.c_str(), database.st_mode & 0777);
  }
}

// Opens the connection to the existing database file `path` (named `source` in errors), set up
// as every connection of this provider is, with its functions registered against `scope`; gives the
// file's identity and joins `log` to the file's write-ahead log. Nothing is written into the file
// (sqlite_file.h). Errors: -2147467259 when the file is missing, is not an SQLite database, cannot be
// opened, or has beside it a log that is not its own (sqlite_log.h).
sqlite3* OpenHandle(const std::string& path, const std::u16string& source, BusyWait* busy, SqliteScope* scope,
                    FileIdentity& identity, LogWatch& log) {
  FileIdentity found;
  if (IdentityOf(path, found)) LogWatch::Admit(path, found, source);
  RestoreLogModes(path);
  sqlite3* db = OpenSqliteFile(path, source, /*read_only=*/false, identity);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_handler(db, WaitWhileBusy, busy);
  // A "quoted" (or [bracketed]) name that names nothing is an error, as on SQL Server, never a text.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // Each commit is synced before it returns (a setting of the connection, not of the file).
  Pragma(db, "PRAGMA synchronous=FULL");
  // Reading the schema proves the file is a readable database (a damaged one fails here, at Open).
  Pragma(db, "SELECT count(*) FROM sqlite_master");
  int rc = RegisterSqliteFunctions(db, scope);
  if (rc == SQLITE_OK) rc = InstallChangeCounter(db);  // for the caches of reads (data_version.h)
  if (rc != SQLITE_OK) {
    Error error = OpenError(db, rc);
    sqlite3_close_v2(db);
    throw error;
  }
  try {
    log.Join(path, identity, source);
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  return db;
}

// Why the file at `path`, opened for writing, was opened for reading only: the system's words.
std::u16string WhyReadOnly(const std::string& path, const std::u16string& source) {
  errno = 0;
  const int fault = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
  const std::string reason = fault != 0 ? std::strerror(fault) : "its folder could not be written";
  return u" (the file could not be written when the connection opened: " + FromUtf8(reason) + u": " + source + u")";
}

class SqliteSession;

class SqliteCursor final : public Cursor {
 public:
  SqliteCursor(SqliteSession* session, std::unique_ptr<CachedStatement> statement, bool at_end)
      : session_(session), statement_(std::move(statement)), at_end_(at_end) {}
  ~SqliteCursor() override;

  bool AtEnd() const override { return at_end_; }
  void Next() override;
  int ColumnCount() const override { return static_cast<int>(statement_->names.size()); }
  const std::u16string& ColumnName(int index) const override { return statement_->names[index]; }
  Variant Value(int index) const override { return ReadValue(statement_->stmt, index, statement_->kinds[index]); }

 private:
  SqliteSession* session_;
  std::unique_ptr<CachedStatement> statement_;
  bool at_end_;
};

class SqliteSession final : public Session, public SqliteStatements {
 public:
  // Opens the session. Errors: those of OpenHandle.
  SqliteSession(std::string path, std::u16string source, int timeout, int checkpoint_pages)
      : path_(std::move(path)),
        source_(std::move(source)),
        busy_{std::chrono::milliseconds(timeout), {}, 0},
        checkpoint_pages_(checkpoint_pages) {
    seen_replacements_ = replacements.load(std::memory_order_acquire);
    db_ = OpenHandle(path_, source_, &busy_, &scope_, identity_, log_);
    NoteReadOnly();
    WatchLog();
    last_verified_ = std::chrono::steady_clock::now();
  }
  ~SqliteSession() override {
    idle_.clear();
    sqlite3_close_v2(db_);
    gate_.Release();  // after the close: a transaction still open ends with the connection
  }

  sqlite3* db() const { return db_; }

  // The engine's error for `rc` on this connection; a write refused because the connection was
  // opened for reading says why it was.
  Error Failure(int rc) const {
    Error error = SqliteError(db_, rc);
    if ((rc & 0xFF) == SQLITE_READONLY && !read_only_reason_.empty()) {
      return Error(error.number(), error.description() + read_only_reason_, error.source());
    }
    return error;
  }
  SqliteScope* scope() { return &scope_; }

  std::u16string_view Source() const override { return kSqliteSource; }

  std::unique_ptr<Cursor> Run(const std::u16string& sql) override {
    // A text not seen lately is most likely a one-off (values written in): its statements are
    // prepared for one use and finalized after it instead of kept.
    bool repeated = false;
    std::shared_ptr<const TranslatedBatch> batch = TranslateTsqlCached(sql, &repeated);
    scope_.has_identity = false;
    std::unique_ptr<Cursor> rows;
    const size_t count = batch->statements.size();
    for (size_t i = 0; i < count; ++i) {
      const TranslatedStatement& statement = batch->statements[i];
      std::unique_ptr<CachedStatement> cached = Checkout(statement.sql, repeated);
      EnsureCurrentFile(cached);
      int rc = sqlite3_step(cached->stmt);
      if (rc == SQLITE_ROW || (rc == SQLITE_DONE && !cached->names.empty())) {
        auto cursor = std::make_unique<SqliteCursor>(this, std::move(cached), rc == SQLITE_DONE);
        if (i + 1 == count) return cursor;
        rows = BufferedCursor::Drain(*cursor);
        continue;
      }
      if (rc != SQLITE_DONE) {
        Error error = Failure(rc);
        Return(std::move(cached));
        throw error;
      }
      if (statement.is_create) created_ = true;
      if (statement.is_insert && sqlite3_changes(db_) > 0) {
        scope_.has_identity = true;
        scope_.identity = sqlite3_last_insert_rowid(db_);
      }
      Return(std::move(cached));
    }
    return rows;
  }

  std::unique_ptr<Cursor> Call(const std::u16string& name, std::vector<ProcedureParameter>& parameters) override {
    return CallSqliteProcedure(*this, name, parameters);
  }

  bool Reset() override {
    // A session opened for reading while its file could not be written is not kept: a writer would be
    // served by it, and while it lives, the process's later connections share its read-only index.
    if (broken_ || !read_only_reason_.empty()) return false;
    if (!sqlite3_get_autocommit(db_)) {
      if (sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    }
    // A write lock never ended (its scope gone without EndWriteLock): the rollback above ended it.
    write_locked_ = false;
    gate_.Release();
    scope_.has_identity = false;
    if (created_) {
      // A temporary table, view or trigger of the last step would be seen by the next: such a
      // connection is closed instead of pooled.
      created_ = false;
      sqlite3_stmt* probe = nullptr;
      bool clean = sqlite3_prepare_v2(db_, "SELECT 1 FROM temp.sqlite_master", -1, &probe, nullptr) == SQLITE_OK &&
                   sqlite3_step(probe) == SQLITE_DONE;
      sqlite3_finalize(probe);
      if (!clean) return false;
    }
    // Every statement is either idle in the cache (and reset) or checked out.
    return checked_out_ == 0 || AllIdleStatementsReset();
  }

  // A file replaced (or removed) at the session's path must never receive the writes meant for the
  // one there now. A session checked within kRecheckInterval, with no replacement by this process
  // since, serves its step without looking at the file again, so a read may see a file another
  // process replaced for that long; the step's first statement that writes looks first
  // (EnsureCurrentFile).
  //
  // At the same checks, a session whose file's log was removed (sqlite_log.h) is closed, so that the
  // process's connections to the file end and it takes writes again; and one opened for reading
  // while the file could not be written is closed once it can, so that writers are not served by it.
  bool StillValid() override {
    if (db_ == nullptr) return false;
    auto now = std::chrono::steady_clock::now();
    uint64_t seen = replacements.load(std::memory_order_acquire);
    if (now - last_verified_ < kRecheckInterval && seen == seen_replacements_) {
      verified_ = false;
      return true;
    }
    if (!IsCurrentFile() || !log_.Current() || WritableAgain()) return false;
    last_verified_ = now;
    seen_replacements_ = seen;
    verified_ = true;
    return true;
  }

  // An immediate transaction: the write lock is taken now, so that the statements after it never wait
  // for it. A failing statement inside undoes only itself, as in autocommit, unless the engine answers
  // its failure by rolling back the whole transaction (I/O errors, a full disk): the connection is then
  // back in autocommit mode, which WriteLockLost reads.
  //
  // A session that could only be opened for reading refuses the lock with the engine's words and the
  // reason, rather than let the member's first insert fail unexplained.
  //
  // The process's own writers of the file queue for it first (writer_gate.h), within the same busy
  // timeout: one that waited there past it fails as one that waited for the engine's lock does
  // ("database is locked"); the engine's busy handler then waits only for other processes' writers.
  bool BeginWriteLock() override {
    std::unique_ptr<CachedStatement> cached = Checkout("BEGIN IMMEDIATE");
    EnsureCurrentFile(cached);
    if (!read_only_reason_.empty()) {
      Return(std::move(cached));
      throw Error(dberr::kCommandFailed, FromUtf8(sqlite3_errstr(SQLITE_READONLY)) + read_only_reason_,
                  std::u16string(kSqliteSource));
    }
    const std::chrono::milliseconds timeout = busy_.timeout;
    const auto start = std::chrono::steady_clock::now();
    if (!gate_.Take(WriterGate::For(identity_), timeout)) {
      Return(std::move(cached));
      throw SqliteError(nullptr, SQLITE_BUSY);
    }
    busy_.timeout = std::max(std::chrono::milliseconds(0), timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                         std::chrono::steady_clock::now() - start));
    const int rc = sqlite3_step(cached->stmt);
    busy_.timeout = timeout;
    if (rc != SQLITE_DONE) {
      Error error = Failure(rc);
      Return(std::move(cached));
      gate_.Release();
      throw error;
    }
    Return(std::move(cached));
    write_locked_ = true;
    return true;
  }

  bool WriteLockLost() override { return write_locked_ && (db_ == nullptr || sqlite3_get_autocommit(db_)); }

  // The gate is released on every way out, after the commit (and the checkpoint it may call for,
  // which so runs while no other writer of the process waits on the engine).
  void EndWriteLock() override {
    write_locked_ = false;
    struct Open {
      WriterGateHold& gate;
      ~Open() { gate.Release(); }
    } open{gate_};
    // Ended by the engine itself (a failure that undoes all), or the connection was lost.
    if (db_ == nullptr || sqlite3_get_autocommit(db_)) return;
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      Error error = Failure(sqlite3_errcode(db_));
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw error;
    }
  }

  // SqliteStatements
  std::unique_ptr<BufferedCursor> Query(const char* sql, const std::vector<Variant>& binds) override {
    std::unique_ptr<CachedStatement> cached = Checkout(sql);
    EnsureCurrentFile(cached);
    BindAll(*cached, binds);
    int rc = sqlite3_step(cached->stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      Error error = Failure(rc);
      Return(std::move(cached));
      throw error;
    }
    SqliteCursor cursor(this, std::move(cached), rc == SQLITE_DONE);
    return BufferedCursor::Drain(cursor);
  }

  std::unique_ptr<Cursor> Rows(const char* sql, const std::vector<Variant>& binds) override {
    scope_.has_identity = false;  // as for a batch of Run
    std::unique_ptr<CachedStatement> cached = Checkout(sql);
    EnsureCurrentFile(cached);
    BindAll(*cached, binds);
    const int rc = sqlite3_step(cached->stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      Error error = Failure(rc);
      Return(std::move(cached));
      throw error;
    }
    return std::make_unique<SqliteCursor>(this, std::move(cached), rc == SQLITE_DONE);
  }

  int64_t Exec(const char* sql, const std::vector<Variant>& binds) override {
    std::unique_ptr<CachedStatement> cached = Checkout(sql);
    EnsureCurrentFile(cached);
    BindAll(*cached, binds);
    int rc;
    while ((rc = sqlite3_step(cached->stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      Error error = Failure(rc);
      Return(std::move(cached));
      throw error;
    }
    Return(std::move(cached));
    return sqlite3_changes(db_);
  }

  int64_t LastInsertId() override { return db_ == nullptr ? 0 : sqlite3_last_insert_rowid(db_); }

  // A prepared statement for `sql`: an idle cached one, else newly prepared. One that is not
  // `reused` is not looked for, and is finalized when it is returned.
  std::unique_ptr<CachedStatement> Checkout(const std::string& sql, bool reused = true) {
    if (db_ == nullptr) {
      throw Error(dberr::kConnectionFailed, u"the connection to the database was lost (" + source_ + u")",
                  std::u16string(kSqliteSource));
    }
    auto it = reused ? idle_.find(sql) : idle_.end();
    if (it != idle_.end() && !it->second.empty()) {
      std::unique_ptr<CachedStatement> cached = std::move(it->second.back());
      it->second.pop_back();
      --idle_count_;
      cached->checked_out = &checked_out_;
      ++checked_out_;
      return cached;
    }
    auto cached = std::make_unique<CachedStatement>();
    cached->sql = sql;
    cached->keep = reused;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), reused ? SQLITE_PREPARE_PERSISTENT : 0,
                                &cached->stmt, nullptr);
    if (rc != SQLITE_OK) throw Failure(rc);
    if (cached->stmt == nullptr) {  // only a comment
      rc = sqlite3_prepare_v3(db_, "SELECT 1 WHERE 0", -1, 0, &cached->stmt, nullptr);
      if (rc != SQLITE_OK) throw Failure(rc);
    }
    cached->writes = !sqlite3_stmt_readonly(cached->stmt) || BeginsTransaction(sql);
    int columns = sqlite3_column_count(cached->stmt);
    for (int i = 0; i < columns; ++i) {
      cached->kinds.push_back(KindOf(sqlite3_column_decltype(cached->stmt, i)));
      const void* name = sqlite3_column_name16(cached->stmt, i);
      cached->names.emplace_back(name ? static_cast<const char16_t*>(name) : u"");
    }
    cached->checked_out = &checked_out_;
    ++checked_out_;
    return cached;
  }

  // Resets `cached` and keeps it for the next use of its text; finalizes one prepared for one use
  // (and the whole cache when it is full).
  void Return(std::unique_ptr<CachedStatement> cached) {
    if (!cached->keep) return;  // finalized as it goes
    sqlite3_reset(cached->stmt);
    sqlite3_clear_bindings(cached->stmt);
    cached->checked_out = nullptr;
    --checked_out_;
    if (idle_count_ >= kMaxCachedStatements) {
      idle_.clear();
      idle_count_ = 0;
    }
    auto it = idle_.find(cached->sql);
    if (it == idle_.end()) it = idle_.try_emplace(cached->sql).first;
    it->second.push_back(std::move(cached));
    ++idle_count_;
  }

 private:
  void BindAll(CachedStatement& cached, const std::vector<Variant>& binds) {
    for (size_t i = 0; i < binds.size(); ++i) {
      int rc = Bind(cached.stmt, static_cast<int>(i + 1), binds[i]);
      if (rc != SQLITE_OK) throw Failure(rc);
    }
  }

  bool IsCurrentFile() const {
    FileIdentity now;
    return IdentityOf(path_, now) && now == identity_;
  }

  // Errors: -2147467259 when the log at the path is not the one the connection writes into (the
  // session is then closed, not pooled: the process's connections to the file must end).
  void RequireCurrentLog() {
    if (log_.Current()) return;
    broken_ = true;
    log_.Check();
  }

  // A session opened for reading while its file could not be written, whose file can be now.
  bool WritableAgain() const {
    return !read_only_reason_.empty() && ::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) == 0;
  }

  void NoteReadOnly() {
    read_only_reason_.clear();
    if (sqlite3_db_readonly(db_, "main") == 1) read_only_reason_ = WhyReadOnly(path_, source_);
  }

  // Before `cached` first runs in a step that has not looked at the file: when it writes and the
  // file at the path is no longer the session's (or the session was opened for reading and the file
  // can be written now), the session reconnects to the file there now and `cached` is prepared again
  // on it. Errors: -2147467259 when the file is gone or cannot be opened, when its write-ahead log was
  // removed or replaced (sqlite_log.h), or when the step still has a statement or a transaction on
  // the replaced file (the session is then closed, not pooled).
  //
  // The log is looked at before every statement that writes, also on a connection held open across
  // steps (two stat calls): a write into a removed log would be acknowledged and lost.
  void EnsureCurrentFile(std::unique_ptr<CachedStatement>& cached) {
    if (!cached->writes) return;
    if (verified_) {
      RequireCurrentLog();
      return;
    }
    uint64_t seen = replacements.load(std::memory_order_acquire);
    const bool current = IsCurrentFile();
    if (current) RequireCurrentLog();
    if (current && !WritableAgain()) {
      seen_replacements_ = seen;
      verified_ = true;
      last_verified_ = std::chrono::steady_clock::now();
      return;
    }
    broken_ = true;  // until it reaches the file at the path
    if (checked_out_ != 1 || !sqlite3_get_autocommit(db_)) {
      throw Error(dberr::kConnectionFailed,
                  current ? u"the database file became writable while the connection was in use (" + source_ + u")"
                          : u"the database file was replaced while the connection was in use (" + source_ + u")",
                  std::u16string(kSqliteSource));
    }
    std::string sql = std::move(cached->sql);
    const bool keep = cached->keep;
    cached.reset();
    idle_.clear();
    idle_count_ = 0;
    FileIdentity identity;
    uint64_t seen_now = replacements.load(std::memory_order_acquire);
    // The old connection closes first: while it is open, the log of the replaced file that it holds
    // may still be at the path, and no connection is opened on a log that is not its file's.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    log_.Leave();
    db_ = OpenHandle(path_, source_, &busy_, &scope_, identity, log_);
    NoteReadOnly();
    WatchLog();
    identity_ = identity;
    broken_ = false;
    seen_replacements_ = seen_now;
    verified_ = true;
    last_verified_ = std::chrono::steady_clock::now();
    cached = Checkout(sql, keep);
  }

  // After each commit that leaves the log at `checkpoint_pages_` pages or more, the committing
  // connection checkpoints (the hook replaces the engine's own automatic checkpoint).
  void WatchLog() {
    sqlite3_wal_hook(
        db_,
        [](void* context, sqlite3*, const char*, int pages) {
          auto* session = static_cast<SqliteSession*>(context);
          if (pages >= session->checkpoint_pages_) session->Checkpoint();
          return SQLITE_OK;
        },
        this);
  }

  // Checkpoint policy: the log is copied into the file and cut back to nothing (TRUNCATE), waiting
  // for readers that still use its older part (and for another process's writer) at most
  // kCheckpointWait; past that, the checkpoint copies what those readers allow and leaves the log as
  // it is (the engine's PASSIVE mode), and the next commit tries again. Readers that begin after the
  // copy read the file and hold nothing back, so the wait is for reads already under way. Best
  // effort: a commit's data is in the synced log whether or not the checkpoint ran.
  void Checkpoint() {
    BusyWait wait{kCheckpointWait, {}, busy_.random};
    sqlite3_busy_handler(db_, WaitWhileBusy, &wait);
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_handler(db_, WaitWhileBusy, &busy_);
  }

  bool AllIdleStatementsReset() {
    for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s != nullptr; s = sqlite3_next_stmt(db_, s)) {
      if (sqlite3_stmt_busy(s)) return false;  // a statement of the last step is still running
    }
    return true;
  }

  sqlite3* db_ = nullptr;
  const std::string path_;
  const std::u16string source_;
  BusyWait busy_;
  FileIdentity identity_;
  LogWatch log_;                   // the file's log, as the connection uses it (left after the close)
  std::u16string read_only_reason_;  // why the connection was opened for reading only; empty if it was not
  std::chrono::steady_clock::time_point last_verified_;  // when the file was last found to be ours
  uint64_t seen_replacements_ = 0;                       // `replacements` as it was then
  bool verified_ = true;                                 // the file was found to be ours for this step
  bool broken_ = false;                                  // the session must not be pooled again
  SqliteScope scope_;
  bool created_ = false;       // a CREATE statement ran since the last Reset
  bool write_locked_ = false;  // between BeginWriteLock and EndWriteLock
  WriterGateHold gate_;        // the process's gate of the file, held with the write lock
  const int checkpoint_pages_;  // the log's length, in pages, past which a commit checkpoints
  size_t checked_out_ = 0;     // statements out of the cache, in use
  std::unordered_map<std::string, std::vector<std::unique_ptr<CachedStatement>>> idle_;
  size_t idle_count_ = 0;
};

SqliteCursor::~SqliteCursor() { session_->Return(std::move(statement_)); }

void SqliteCursor::Next() {
  int rc = sqlite3_step(statement_->stmt);
  if (rc == SQLITE_ROW) return;
  at_end_ = true;
  if (rc != SQLITE_DONE) throw session_->Failure(rc);
}

void Pragma(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    Error error = OpenError(db, rc);
    sqlite3_close_v2(db);
    throw error;
  }
}

}  // namespace

void NoteSqliteFileReplaced() { replacements.fetch_add(1, std::memory_order_release); }

std::unique_ptr<Session> OpenSqliteSession(const ConnectionString& connection_string) {
  std::optional<std::u16string> source = connection_string.Get(u"Data Source");
  if (!source) source = connection_string.Get(u"DataSource");
  if (!source || source->empty()) RaiseData(dberr::kInvalidArgument, u"the connection string names no Data Source");
  int timeout = kDefaultBusyTimeoutMs;
  if (auto value = connection_string.Get(u"Busy Timeout")) {
    double parsed;
    if (!ParseNumber(*value, parsed) || parsed < 0 || parsed > std::numeric_limits<int>::max()) {
      RaiseData(dberr::kInvalidArgument, u"Busy Timeout");
    }
    timeout = static_cast<int>(parsed);
  }
  int checkpoint_pages = kDefaultCheckpointPages;
  if (auto value = connection_string.Get(u"Checkpoint Pages")) {
    double parsed;
    if (!ParseNumber(*value, parsed) || parsed < 1 || parsed > std::numeric_limits<int>::max()) {
      RaiseData(dberr::kInvalidArgument, u"Checkpoint Pages");
    }
    checkpoint_pages = static_cast<int>(parsed);
  }
  return std::make_unique<SqliteSession>(ToUtf8(*source), *source, timeout, checkpoint_pages);
}

}  // namespace tarnbeck::data
