// Making a new embedded membership database from the SQL files of db/ (embedded_sql.h): the schema of
// db/sqlite/, and with `demo` the fictional association of db/demo/.
#ifndef TARNBECK_DATA_DATABASE_INIT_H_
#define TARNBECK_DATA_DATABASE_INIT_H_

#include <string>

namespace tarnbeck::data {

// Builds the database in a temporary file beside `path` and moves it into place when complete, so a
// failure never leaves a half-made database at `path`. Errors: 58 (file already exists) when `path`
// exists and `replace` is false; 75 when the file cannot be written; the engine's error for a failing
// statement of db/.
void CreateSqliteDatabase(const std::string& path, bool demo, bool replace);

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_DATABASE_INIT_H_
