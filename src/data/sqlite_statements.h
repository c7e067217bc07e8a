// SqliteStatements: the statement runner that the report store's procedures in C++
// (sqlite_procedures.h) and the prepared-once reads of other layers use on an embedded connection:
// plain SQLite SQL with '?' parameters. The embedded session (sqlite_session.h) implements it; a
// header of its own so that the procedures and the session need not include each other.
#ifndef TARNBECK_DATA_SQLITE_STATEMENTS_H_
#define TARNBECK_DATA_SQLITE_STATEMENTS_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "data/provider.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::data {

// The statement runner the C++ procedures use: plain SQLite SQL with '?' parameters.
class SqliteStatements {
 public:
  virtual ~SqliteStatements() = default;
  // Runs `sql` with `binds` and returns its rows (all of them).
  virtual std::unique_ptr<BufferedCursor> Query(const char* sql, const std::vector<Variant>& binds) = 0;
  // Runs the SELECT `sql` with `binds` as Run runs a batch of one statement (the identity of an
  // earlier batch is not seen) and gives its rows as they are stepped, the statement staying
  // prepared for the next use.
  virtual std::unique_ptr<Cursor> Rows(const char* sql, const std::vector<Variant>& binds) = 0;
  // Runs `sql` with `binds`; returns the number of rows changed.
  virtual int64_t Exec(const char* sql, const std::vector<Variant>& binds) = 0;
  virtual int64_t LastInsertId() = 0;
};

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_SQLITE_STATEMENTS_H_
