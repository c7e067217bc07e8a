// The SQL functions and the collation that make SQLite answer as SQL Server does, registered on every
// connection the provider opens:
//   TB_NOCASE collation  compares with letter case folded for Latin-1 and the Latin Extended-A, Greek
//                      and Cyrillic letters; accents count, but only after the letters (so "Émile"
//                      sorts between "Eliot" and "Emma"). It has the library's own name, declared
//                      by the schema's text columns: SQLite's own ASCII-only NOCASE stays as it is,
//                      so a reader without this collation refuses those columns ("no such
//                      collation sequence") instead of searching indexes in another order
//   like(p, s[, e])    T-SQL LIKE: % _ [set] [^set] [a-z], letter case folded as TB_NOCASE does
//   tb_add(a, b)       T-SQL '+': null gives null; text + text concatenates; numbers add; a number
//                      with a text converts the text to a number or fails with SQL Server's message
//   tb_convert_varchar(x, style, length), tb_convert_int(x), tb_len(x)
//   tb_sqlserver_type(declared), tb_type_length(declared)   for information_schema.columns
//   tb_scope_identity()  the identity of the batch's own last insert (see SqliteScope)
#ifndef TARNBECK_DATA_SQLITE_FUNCTIONS_H_
#define TARNBECK_DATA_SQLITE_FUNCTIONS_H_

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

namespace tarnbeck::data {

// The identity that tb_scope_identity() gives: set by the session after each insert of a batch.
struct SqliteScope {
  bool has_identity = false;
  int64_t identity = 0;
};

// Returns SQLITE_OK or the error code of the failing registration.
int RegisterSqliteFunctions(sqlite3* db, SqliteScope* scope);

// The name the collation is registered under, as the schema declares it.
inline constexpr char kNocaseCollation[] = "TB_NOCASE";

// Registers the TB_NOCASE collation alone (part of RegisterSqliteFunctions), for a connection that
// only has to read and order the text columns. Returns SQLITE_OK or the engine's error code.
int RegisterNocaseCollation(sqlite3* db);

// The TB_NOCASE collation on two UTF-8 texts: negative, zero or positive (malformed bytes read as
// themselves).
int CompareNocase(std::string_view a, std::string_view b);

// The case folding TB_NOCASE and LIKE use, on one UTF-16 code unit / code point.
char32_t FoldCase(char32_t c);

// The letter without its accent, for a case-folded Latin-1 or Latin Extended-A letter ('e' for
// U+00E9); other code points are returned as they are.
char32_t BaseLetter(char32_t folded);

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_SQLITE_FUNCTIONS_H_
