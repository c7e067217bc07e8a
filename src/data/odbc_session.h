// The ODBC provider: a Session over one unixODBC connection, for SQL Server through FreeTDS (any
// connection string with Driver= or DSN=; "Driver=SQL Server;server=...;uid=...;pwd=...;database=..."
// works once the install has registered FreeTDS under the name "SQL Server", scripts/odbc-setup).
//
// Statements go to the server as they are (it speaks T-SQL); a batch's results are read to the end
// and the rows of the last result with columns are kept. A driver that reports no batch support
// (SQL_BATCH_SUPPORT 0, as the SQLite driver) gets the batch one statement at a time, split at the
// semicolons outside literals, bracketed names and comments. Procedures are called with the ODBC
// call escape, { ? = call name(?, ...) }.
//
// Text crosses the driver manager as UTF-8 through the narrow entry points: the wide ones lose every
// character outside Latin-1 on drivers without wide entry points. The string handed to the driver
// gets "ClientCharset=UTF-8" (FreeTDS's key; other drivers pass over keys they do not know) unless it
// names a client character set itself.
//
// Errors carry the driver's diagnostics: "message (SQLSTATE xxxxx)" for each record, joined by "; ",
// numbered by the SQLSTATE class (08 connection, 23 integrity, HYT00/HYT01 timeout, else the command
// failed; any failure on a connection the driver then reports dead, a failed commit included, is a
// connection failure), source kOdbcSource.
#ifndef TARNBECK_DATA_ODBC_SESSION_H_
#define TARNBECK_DATA_ODBC_SESSION_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "data/connection_string.h"
#include "data/provider.h"

namespace tarnbeck::data {

// On PostgreSQL each statement text that runs a second time, or has '?' markers, is prepared once
// per connection and kept: at most kOdbcKeptStatements, the least recently used freed first, one at a
// time. Session::RunBound runs the library's statements with their values bound to markers, so that
// one prepared text serves every value; a text with values written in that runs once goes straight
// to the server on one kept handle.
inline constexpr size_t kOdbcKeptStatements = 256;

// Errors: -2147467259 with the driver manager's or the driver's diagnostic when it cannot connect.
std::unique_ptr<Session> OpenOdbcSession(const ConnectionString& connection_string);

// Runs the single statement `sql` on `session` (which must come from OpenOdbcSession) with its '?'
// markers bound to `parameters` in order: input parameters by their type (integer, boolean, varchar
// cut to its size, others by the value's own type; Empty and Null as NULL); return-value parameters
// are integer output markers and receive their value once every result has been read. Returns the
// rows of the last result with columns, or null. Call uses it; so do the tests, since the SQLite
// driver has no procedures.
// Errors: 3001 for a session of another provider; 3421 for a value that does not convert to its
// parameter's type; the driver's diagnostics.
std::unique_ptr<Cursor> RunOdbcStatement(Session& session, const std::u16string& sql,
                                         std::vector<ProcedureParameter>& parameters);

// The call escape for procedure `name` with `parameters`: "{? = call name(?, ?)}" when one of them is
// a return value (its marker first), else "{call name(?, ?)}"; "{call name}" without parameters.
std::u16string OdbcCallText(const std::u16string& name, const std::vector<ProcedureParameter>& parameters);

// The statements of `batch` for a driver without batch support: split at ';' outside '...', "...",
// [...], -- and /* */ comments; blank pieces are left out.
std::vector<std::u16string> SplitOdbcBatch(const std::u16string& batch);

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_ODBC_SESSION_H_
