// The membership database on a PostgreSQL server: the scripts of db/postgresql/ (embedded at build
// time, embedded_sql.h) as statements, and the objects they make, for `tarnbeck db init` and
// `tarnbeck db check` on a connection string (database_init.h, database_check.h).
//
// Thread rules: pure functions over the embedded files.
#ifndef TARNBECK_DATA_SERVER_SCHEMA_H_
#define TARNBECK_DATA_SERVER_SCHEMA_H_

#include <string>
#include <string_view>
#include <vector>

#include "data/embedded_sql.h"

namespace tarnbeck::data {

// The statements of a PostgreSQL script, in order: split at ';' outside '...' and "..." (a doubled
// quote stays inside), $tag$...$tag$ bodies, -- comments and /* */ comments (nested as the server
// nests them). Pieces of comments and white space alone are left out; each statement keeps its own
// text, comments included, without the ';'.
std::vector<std::string> SplitPostgresScript(std::string_view script);

// The scripts that make the database, in the order they run: postgresql/schema.sql (tables,
// indexes, the tinyint and datetime domains, the collations, tb_like, tb_columns),
// postgresql/procedures.sql, postgresql/site.sql (the site's own tables); with `demo` then
// postgresql/demo.sql. Errors: none; a file missing from the build is left out (the caller's check
// of the objects then finds what it lacks).
std::vector<EmbeddedSqlFile> PostgresScripts(bool demo);

enum class ServerObjectKind { kTable, kColumn, kIndex, kView, kFunction, kDomain, kCollation, kOperator };

struct ServerObject {
  ServerObjectKind kind;
  std::string name;   // lower case, as the server keeps an unquoted name; an operator's symbol
  std::string table;  // a column's or an index's table; an operator's operand types, "(text, text)"
};

// What the scripts without the demo make, in the order they make it: each CREATE TABLE, its
// columns, CREATE [UNIQUE] INDEX, VIEW, FUNCTION, DOMAIN, COLLATION and OPERATOR. Statements that
// begin CREATE and make none of these are not in the list (a test keeps the scripts to these).
const std::vector<ServerObject>& PostgresObjects();

// "table", "column", "index", "view", "function" (the report store's procedures are functions here),
// "domain", "collation", "operator".
std::string_view ServerObjectKindName(ServerObjectKind kind);

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_SERVER_SCHEMA_H_
