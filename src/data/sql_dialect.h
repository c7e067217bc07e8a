// The SQL dialects the data layer writes: the library builds T-SQL (SQL Server's dialect); the
// translator (tsql_translator.h) reads it once and writes it for the engine behind the connection.
//
//   kSqlite      the embedded engine, through its own functions (tb_add, tb_len, tb_convert_*, ...)
//   kPostgresql  PostgreSQL through ODBC, over db/postgresql/ (tb_like, tb_columns, the tinyint and
//                datetime domains)
//   kSqlServer   as written: the text goes to the server unchanged
//
// Thread rules: pure functions.
#ifndef TARNBECK_DATA_SQL_DIALECT_H_
#define TARNBECK_DATA_SQL_DIALECT_H_

#include <cstdint>
#include <string_view>

namespace tarnbeck::data {

enum class SqlDialect : uint8_t { kSqlite, kPostgresql, kSqlServer };
inline constexpr int kSqlDialectCount = 3;

// The dialect of an ODBC connection from the driver's DBMS name (SQLGetInfo SQL_DBMS_NAME):
// "PostgreSQL" -> kPostgresql; anything else -> kSqlServer, sent as written (SQL Server itself, and
// the SQLite ODBC driver of the tests, which has none of the embedded engine's tb_ functions and so
// gets the text as it was sent before there were dialects). Compared without regard to ASCII case.
SqlDialect DialectForDbmsName(std::string_view dbms_name);

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_SQL_DIALECT_H_
