// The T-SQL translator: reads the SQL Server statements the library builds and writes them for the
// engine of the connection (sql_dialect.h), working on tokens (never inside string literals,
// bracketed or quoted names, or comments). For the embedded engine (kSqlite) it handles:
//   - batches: statements separated by ';' or by CR LF before a statement keyword; every statement
//     runs, and the rows of the last one that returns rows are the batch's rows;
//   - SET NOCOUNT ON/OFF (and ANSI_NULLS, QUOTED_IDENTIFIER) dropped;
//   - isNull(a, b) -> ifnull; getdate() in any letter case -> the local time as 'yyyy-mm-dd hh:mm:ss';
//     SCOPE_IDENTITY() and @@IDENTITY -> the identity of the batch's own last insert; len(x);
//   - '+' with T-SQL's rules (text + text concatenates, null gives null, a number with a text that is
//     not a number is a conversion error) through tb_add;
//   - convert(varchar[(n)], x[, style]) (style 106: dd Mon yyyy), convert(int, x) and the like;
//   - SELECT TOP n / TOP (n) -> LIMIT n;
//   - [bracketed] names -> "quoted" names; N'...' -> '...';
//   - bare True/False -> quoted names (SQL Server has no such literals: they fail as unknown columns);
//   - information_schema.columns -> the catalogue of the open database with SQL Server type names.
// For PostgreSQL (kPostgresql) the same reading writes: the same batches and dropped SETs; isNull ->
// coalesce; getdate() -> LOCALTIMESTAMP(0); SCOPE_IDENTITY() and @@IDENTITY -> lastval() after an
// insert of the same batch, else NULL (an INSERT ... VALUES of one row followed by a SELECT of the
// identity alone is one statement, the insert RETURNING its table's identity column, which the
// session names: TranslatedStatement::identity_of); len(x) -> length(rtrim(x)); '+' in a chain that holds a text
// (a string literal, or a convert to a text type, anywhere inside one of its terms) -> '||', which
// gives null for a null part as T-SQL's '+' does, other chains unchanged (numbers); convert(varchar,
// x, 106|103|112|120) -> to_char, other converts -> CAST; TOP n -> LIMIT n; [bracketed] and "quoted"
// names -> "lower case" (PostgreSQL keeps unquoted names in lower case); a LIKE b [ESCAPE c] ->
// tb_like(a, b[, c]) (the case-blind collation refuses LIKE); information_schema.columns ->
// tb_columns; bare True/False quoted as names as above; each ORDER BY item without NULLS of its own
// -> NULLS FIRST when ascending, NULLS LAST when descending (nulls sort before every value on the
// other engines, after on this one; db/postgresql/schema.sql declares its indexes in that order). For kSqlServer the text goes as written.
// A text the translator cannot read (an unterminated literal, name or comment) is passed on
// unchanged, so that the engine reports its own error.
//
// Thread rules: TranslateTsql is pure; TranslateTsqlCached keeps per-thread caches.
#ifndef TARNBECK_DATA_TSQL_TRANSLATOR_H_
#define TARNBECK_DATA_TSQL_TRANSLATOR_H_

#include <memory>
#include <string>
#include <vector>

#include "data/sql_dialect.h"

namespace tarnbeck::data {

struct TranslatedStatement {
  std::string sql;  // UTF-8, for sqlite3_prepare
  bool is_insert = false;
  bool is_create = false;  // CREATE ...: may make a temporary object that must not outlive the step
  // PostgreSQL: a one-row INSERT ... VALUES whose identity the next statement selected alone (that
  // select is dropped): the session adds RETURNING the identity column of `identity_of` (lower case)
  // AS `identity_alias` (when not empty), or RETURNING NULL for a table without one.
  std::string identity_of;
  std::string identity_alias;
};

struct TranslatedBatch {
  std::vector<TranslatedStatement> statements;
  // PostgreSQL: the column aliases written `AS Name` / `AS [Name]` with a capital letter, as written;
  // the server gives them in lower case, and the session gives them back their spelling.
  std::vector<std::string> aliases;
  bool translated = true;  // false: the text was passed on unchanged
};

TranslatedBatch TranslateTsql(const std::u16string& tsql, SqlDialect dialect = SqlDialect::kSqlite);

// As TranslateTsql, from per-thread caches: by the exact text (the texts seen last), then by the
// text's shape, the text with each string and number literal taken out, so that one translation
// serves the same statement with other values written in. Bounded; cleared when full. `repeated`,
// when given, tells whether the exact text was among those seen last on this thread. Each dialect
// has caches of its own.
std::shared_ptr<const TranslatedBatch> TranslateTsqlCached(const std::u16string& tsql, bool* repeated = nullptr,
                                                           SqlDialect dialect = SqlDialect::kSqlite);

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_TSQL_TRANSLATOR_H_
