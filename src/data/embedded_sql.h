// The SQL files of db/ (db/sqlite/*.sql, db/demo/*.sql and db/postgresql/*.sql), embedded in the
// library at build time.
#ifndef TARNBECK_DATA_EMBEDDED_SQL_H_
#define TARNBECK_DATA_EMBEDDED_SQL_H_

#include <string_view>
#include <vector>

namespace tarnbeck::data {

struct EmbeddedSqlFile {
  std::string_view name;  // relative to db/, for example "sqlite/schema.sql"
  std::string_view text;
};

// Sorted by name.
const std::vector<EmbeddedSqlFile>& EmbeddedSqlFiles();

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_EMBEDDED_SQL_H_
