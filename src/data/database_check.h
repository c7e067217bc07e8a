// Checking an embedded membership database as the library reads it: the engine's integrity check
// with the provider's collation and functions registered (a stock reader cannot check the indexes of
// text columns, which are ordered by the library's TB_NOCASE collation).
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

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_DATABASE_CHECK_H_
