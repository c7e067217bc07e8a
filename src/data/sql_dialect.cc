/*
 * Folds the DBMS name's ASCII letters to lower case, then looks for "postgresql" anywhere in it;
 * without it, kSqlServer results.
 */
#include "data/sql_dialect.h"

#include <string>

namespace tarnbeck::data {

SqlDialect DialectForDbmsName(std::string_view dbms_name) {
  std::string lower(dbms_name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.find("postgresql") != std::string::npos) return SqlDialect::kPostgresql;
  return SqlDialect::kSqlServer;
}

}  // namespace tarnbeck::data
