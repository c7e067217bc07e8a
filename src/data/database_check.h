// Checking a membership database: an embedded file by the engine's integrity check with the
// provider's collation and functions registered (a stock reader cannot check the indexes of text
// columns, which are ordered by the library's TB_NOCASE collation); a PostgreSQL database by what it
// lacks of the objects `db init` makes (the server keeps its own pages sound).
#ifndef TARNBECK_DATA_DATABASE_CHECK_H_
#define TARNBECK_DATA_DATABASE_CHECK_H_

#include <string>
#include <vector>

namespace tarnbeck::data {

// Runs "PRAGMA integrity_check" on the database at `path`, opened for reading (nothing is written).
// Returns the engine's findings, one line each: exactly {"ok"} when the file is sound. Errors:
// -2147467259 when the file is missing, is not an SQLite database or cannot be opened; the engine's
// error when the check cannot run (for example a collation the schema names and the library lacks).
std::vector<std::string> CheckSqliteDatabase(const std::string& path);

// Checks the PostgreSQL database `connection_string` names (an ODBC string) against what `db init`
// makes there (server_schema.h), reading only: one line for each table, column, index, view,
// function, domain or collation that is missing ("missing table site_session", "missing column
// individual.surname"). Empty when nothing is. Errors: 3706 when the server is not PostgreSQL; the
// driver's error when it cannot connect or read the catalogue.
std::vector<std::string> CheckServerDatabase(const std::u16string& connection_string);

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_DATABASE_CHECK_H_
