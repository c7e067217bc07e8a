/*
 * Checks the databases behind the two providers and returns the findings as lines of text. For a
 * PostgreSQL server, the catalog's object names are read over ODBC into a set, and the expected
 * objects are looked up in it one by one. For an SQLite file, the engine's own integrity check
 * does the work. The two results read differently: an empty list means nothing is missing on the
 * server, while a sound SQLite file gives the single line "ok". Failures to open or query are
 * thrown, not returned as findings.
 */
#include "data/database_check.h"

#include <sqlite3.h>

#include <memory>
#include <set>

#include "data/connection_string.h"
#include "data/data_errors.h"
#include "data/odbc_session.h"
#include "data/server_schema.h"
#include "data/sqlite_file.h"
#include "data/sqlite_functions.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {

namespace {

// Closes the handle however the check ends.
struct Handle {
  sqlite3* db;
  ~Handle() { sqlite3_close_v2(db); }
};

// Takes the connection's latest error message, so call it before any further engine call on `db`
// can replace that message.
Error Failure(sqlite3* db) {
  return Error(dberr::kCommandFailed, FromUtf8(sqlite3_errmsg(db)), std::u16string(kSqliteSource));
}

// Every row of `sql` on `session`, each column as text ("" for null).
std::vector<std::vector<std::string>> TextRows(Session& session, const std::u16string& sql) {
  std::vector<ProcedureParameter> none;
  std::unique_ptr<Cursor> rows = RunOdbcStatement(session, sql, none);
  std::vector<std::vector<std::string>> out;
  // A null cursor gives no rows, the same as an empty result.
  for (; rows && !rows->AtEnd(); rows->Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < rows->ColumnCount(); ++i) row.push_back(ToUtf8(ToTextNullAsEmpty(rows->Value(i))));
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

// Objects are looked for in the session's current schema only, so one that sits in another schema
// is reported as missing. Extra objects are not reported.
std::vector<std::string> CheckServerDatabase(const std::u16string& connection_string) {
  std::unique_ptr<Session> session = OpenOdbcSession(ConnectionString::Parse(connection_string));
  const auto version = TextRows(*session, u"SELECT version()");
  // rfind with position 0 matches only at the start of the text. The test comes before the catalog
  // query because that query reads PostgreSQL's own pg_ tables.
  if (version.empty() || version[0][0].rfind("PostgreSQL", 0) != 0) {
    RaiseData(dberr::kProviderNotFound, u"tarnbeck checks databases on PostgreSQL servers only");
  }
  // "kind name table" for every object of the current schema, as ServerObject names them.
  const auto rows = TextRows(
      *session,
      u"SELECT 'table', c.relname::text, '' FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      u"WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') "
      u"UNION ALL SELECT 'column', a.attname::text, c.relname::text FROM pg_attribute a "
      u"JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
      u"WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') AND a.attnum > 0 AND NOT a.attisdropped "
      u"UNION ALL SELECT 'index', i.relname::text, c.relname::text FROM pg_index x "
      u"JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class c ON c.oid = x.indrelid "
      u"JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() "
      u"UNION ALL SELECT 'view', c.relname::text, '' FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      u"WHERE n.nspname = current_schema() AND c.relkind = 'v' "
      u"UNION ALL SELECT 'function', p.proname::text, '' FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
      u"WHERE n.nspname = current_schema() "
      u"UNION ALL SELECT 'domain', t.typname::text, '' FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
      u"WHERE n.nspname = current_schema() AND t.typtype = 'd' "
      u"UNION ALL SELECT 'collation', l.collname::text, '' FROM pg_collation l JOIN pg_namespace n "
      u"ON n.oid = l.collnamespace WHERE n.nspname = current_schema() "
      u"UNION ALL SELECT 'operator', o.oprname::text, '(' || format_type(o.oprleft, NULL) || ', ' || "
      u"format_type(o.oprright, NULL) || ')' FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace "
      u"WHERE n.nspname = current_schema()");
  std::set<std::string> present;
  // A column a of table t becomes "column a t". Kinds without a third part keep the trailing
  // space, as in "table t ", and the lookup below must build its key the same way.
  for (const auto& row : rows) present.insert(row[0] + " " + row[1] + " " + row[2]);
  std::vector<std::string> findings;
  std::set<std::string> missing_tables;
  for (const ServerObject& object : PostgresObjects()) {
    const std::string kind(ServerObjectKindName(object.kind));
    const bool on_table = object.kind == ServerObjectKind::kColumn || object.kind == ServerObjectKind::kIndex;
    // For an operator, object.table holds the operand types in the form "(left, right)", not a
    // table. It is part of the key but must not take part in the missing-table test.
    const bool qualified = on_table || object.kind == ServerObjectKind::kOperator;
    if (present.count(kind + " " + object.name + " " + (qualified ? object.table : ""))) continue;
    // This relies on PostgresObjects() listing a table before its columns and indexes. A missing
    // table with five columns and one index then gives one finding instead of seven.
    if (object.kind == ServerObjectKind::kTable) missing_tables.insert(object.name);
    if (on_table && missing_tables.count(object.table)) continue;  // the table's own line says it
    if (object.kind == ServerObjectKind::kColumn) {
      findings.push_back("missing column " + object.table + "." + object.name);
    } else if (object.kind == ServerObjectKind::kIndex) {
      findings.push_back("missing index " + object.name + " on " + object.table);
    } else if (object.kind == ServerObjectKind::kOperator) {
      findings.push_back("missing operator " + object.name + " " + object.table);
    } else {
      findings.push_back("missing " + kind + " " + object.name);
    }
  }
  return findings;
}

std::vector<std::string> CheckSqliteDatabase(const std::string& path) {
  FileIdentity identity;
  Handle handle{OpenSqliteFile(path, FromUtf8(path), /*read_only=*/true, identity)};
  sqlite3_busy_timeout(handle.db, kDefaultBusyTimeoutMs);
  SqliteScope scope;
  // Registration has to come before the check, which compares index entries through the library's
  // collation.
  if (RegisterSqliteFunctions(handle.db, &scope) != SQLITE_OK) throw Failure(handle.db);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle.db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK) {
    throw Failure(handle.db);
  }
  std::vector<std::string> findings;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    // The engine's text is valid only until the next step, so it is copied here.
    findings.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  if (rc != SQLITE_DONE) {
    // The error is built before the statement is finalized, while the message still belongs to the
    // failed step. Finalizing is needed on both paths, since sqlite3_close_v2 keeps a connection
    // alive while a statement remains.
    Error error = Failure(handle.db);
    sqlite3_finalize(stmt);
    throw error;
  }
  sqlite3_finalize(stmt);
  return findings;
}

}  // namespace tarnbeck::data
