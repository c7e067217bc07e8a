#include "data/database_init.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "data/connection_string.h"
#include "data/data_errors.h"
#include "data/embedded_sql.h"
#include "data/odbc_session.h"
#include "data/server_schema.h"
#include "data/sqlite_functions.h"
#include "data/sqlite_session.h"
#include "tarnbeck/convert.h"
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

// A private connection to the server (never pooled: nothing of it outlives the command) with the
// statements of a script run on it one by one, each reported with its script when it fails.
class ServerScriptRunner {
 public:
  explicit ServerScriptRunner(const std::u16string& connection_string)
      : session_(OpenOdbcSession(ConnectionString::Parse(connection_string))) {}

  std::vector<std::vector<Variant>> Rows(const std::string& sql) {
    std::vector<ProcedureParameter> none;
    std::unique_ptr<Cursor> rows = RunOdbcStatement(*session_, FromUtf8(sql), none);
    std::vector<std::vector<Variant>> out;
    for (; rows && !rows->AtEnd(); rows->Next()) {
      std::vector<Variant> row;
      for (int i = 0; i < rows->ColumnCount(); ++i) row.push_back(rows->Value(i));
      out.push_back(std::move(row));
    }
    return out;
  }

  void Exec(const std::string& sql, std::string_view file) {
    try {
      Rows(sql);
    } catch (const Error& e) {
      std::u16string description = e.description();
      if (!file.empty()) {
        // The statement's first line with words in it, for the reader to find it in the script.
        std::string first;
        for (size_t at = 0; at < sql.size() && first.empty();) {
          size_t end = sql.find('\n', at);
          if (end == std::string::npos) end = sql.size();
          std::string line = sql.substr(at, end - at);
          if (line.find_first_not_of(" \t\r") != std::string::npos && line.rfind("--", 0) != 0) first = line;
          at = end + 1;
        }
        description += u" (in db/" + FromUtf8(file) + u": " + FromUtf8(first) + u")";
      }
      throw Error(e.number(), std::move(description), e.source());
    }
  }

  Session& session() { return *session_; }

 private:
  std::unique_ptr<Session> session_;
};

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

void CreateServerDatabase(const std::u16string& connection_string, bool demo, bool replace) {
  ServerScriptRunner server(connection_string);
  const auto version = server.Rows("SELECT version()");
  if (version.empty() || ToUtf8(ToTextNullAsEmpty(version[0][0])).rfind("PostgreSQL", 0) != 0) {
    RaiseData(dberr::kProviderNotFound, u"tarnbeck makes databases on PostgreSQL servers only");
  }
  // What of the library's and the site's exists already, by kind.
  const auto present = server.Rows(
      "SELECT 'table', c.relname::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') "
      "UNION ALL SELECT 'view', c.relname::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = current_schema() AND c.relkind = 'v' "
      "UNION ALL SELECT 'function', p.proname::text FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
      "WHERE n.nspname = current_schema() "
      "UNION ALL SELECT 'signature ' || p.proname, p.oid::regprocedure::text FROM pg_proc p JOIN pg_namespace n "
      "ON n.oid = p.pronamespace WHERE n.nspname = current_schema() "
      "UNION ALL SELECT 'domain', t.typname::text FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
      "WHERE n.nspname = current_schema() AND t.typtype = 'd' "
      "UNION ALL SELECT 'collation', l.collname::text FROM pg_collation l JOIN pg_namespace n ON n.oid = "
      "l.collnamespace WHERE n.nspname = current_schema() "
      "UNION ALL SELECT 'operator', o.oprname || ' (' || format_type(o.oprleft, NULL) || ', ' || "
      "format_type(o.oprright, NULL) || ')' FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace "
      "WHERE n.nspname = current_schema()");
  auto exists = [&present](ServerObjectKind kind, const std::string& name) {
    const std::u16string kind_name = FromUtf8(std::string(ServerObjectKindName(kind)));
    for (const auto& row : present) {
      if (ToTextNullAsEmpty(row[0]) == kind_name && ToUtf8(ToTextNullAsEmpty(row[1])) == name) return true;
    }
    return false;
  };
  std::vector<std::string> tables, views, functions, domains, collations, operators;
  for (const ServerObject& object : PostgresObjects()) {
    if (object.kind == ServerObjectKind::kOperator) {
      if (exists(object.kind, object.name + " " + object.table)) operators.push_back(object.name + " " + object.table);
      continue;
    }
    if (object.kind == ServerObjectKind::kFunction) {
      // Every overload of the name, by its signature: DROP FUNCTION refuses a name that is not unique.
      for (const auto& row : present) {
        if (ToUtf8(ToTextNullAsEmpty(row[0])) != "signature " + object.name) continue;
        const std::string signature = ToUtf8(ToTextNullAsEmpty(row[1]));
        if (std::find(functions.begin(), functions.end(), signature) == functions.end()) functions.push_back(signature);
      }
      continue;
    }
    if (!exists(object.kind, object.name)) continue;
    std::vector<std::string>* list = nullptr;
    switch (object.kind) {
      case ServerObjectKind::kTable:
        list = &tables;
        break;
      case ServerObjectKind::kView:
        list = &views;
        break;
      case ServerObjectKind::kDomain:
        list = &domains;
        break;
      case ServerObjectKind::kCollation:
        list = &collations;
        break;
      default:
        break;
    }
    if (list != nullptr && std::find(list->begin(), list->end(), object.name) == list->end()) {
      list->push_back(object.name);
    }
  }
  if (!tables.empty() && !replace) {
    throw Error(kFileAlreadyExists,
                u"the database already holds the membership tables (" + FromUtf8(Join(tables)) +
                    u"; use --force to drop and re-create them, which loses their rows)",
                std::u16string(kLibrarySource));
  }
  // One transaction: PostgreSQL's DDL is transactional, so a failing statement leaves nothing.
  server.session().BeginWriteLock();
  try {
    // Dependants first: the view over the tables, the operators and functions, the tables (all in one statement,
    // so that their foreign keys among themselves do not matter), then the types and collations
    // their columns use. Without CASCADE: another program's object on one of them stops the drop.
    if (!views.empty()) server.Exec("DROP VIEW " + Join(views), {});
    if (!operators.empty()) server.Exec("DROP OPERATOR " + Join(operators), {});
    if (!functions.empty()) server.Exec("DROP FUNCTION " + Join(functions), {});
    if (!tables.empty()) server.Exec("DROP TABLE " + Join(tables), {});
    if (!domains.empty()) server.Exec("DROP DOMAIN " + Join(domains), {});
    if (!collations.empty()) server.Exec("DROP COLLATION " + Join(collations), {});
    for (const EmbeddedSqlFile& file : PostgresScripts(demo)) {
      for (const std::string& statement : SplitPostgresScript(file.text)) server.Exec(statement, file.name);
    }
  } catch (...) {
    try {
      server.Exec("ROLLBACK", {});
    } catch (const Error&) {
      // The connection is gone: the server has rolled back with it.
    }
    server.session().EndWriteLock();
    throw;
  }
  server.session().EndWriteLock();
}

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
