// Making a new membership database from the SQL files of db/ (embedded_sql.h): an embedded file from
// the schema of db/sqlite/, or the tables of a PostgreSQL database from db/postgresql/ (the
// library's and the site's own); with `demo` the fictional association of db/demo/ too.
#ifndef TARNBECK_DATA_DATABASE_INIT_H_
#define TARNBECK_DATA_DATABASE_INIT_H_

#include <string>

namespace tarnbeck::data {

// Builds the database in a temporary file beside `path` and moves it into place when complete, so a
// failure never leaves a half-made database at `path`. Errors: 58 (file already exists) when `path`
// exists and `replace` is false; 75 when the file cannot be written; the engine's error for a failing
// statement of db/.
void CreateSqliteDatabase(const std::string& path, bool demo, bool replace);

// Makes the library's and the site's tables (and procedures, view, domains, collations:
// server_schema.h) in the PostgreSQL database `connection_string` names (an ODBC string), in one
// transaction: a failure leaves the database as it was. The database itself must exist (the server's
// administrator makes it, owned by the role that signs in). With `replace`, those of the library's and
// the site's objects that exist are dropped first, with their rows, and nothing else: an object of
// another program that depends on one of them makes the drop fail (and nothing changes).
// Errors: 58 when one of the library's tables exists and `replace` is false; 3706 when the server is
// not PostgreSQL; the driver's error for a connection or a failing statement (the script and the
// statement's first line named).
void CreateServerDatabase(const std::u16string& connection_string, bool demo, bool replace);

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_DATABASE_INIT_H_
