// The ODBC provider: a Session over one unixODBC connection, for SQL Server through FreeTDS (any
// connection string with Driver= or DSN=; "Driver=SQL Server;server=...;uid=...;pwd=...;database=..."
// works once the install has registered FreeTDS under the name "SQL Server", scripts/odbc-setup).
// Statements go to the server as they are (it speaks T-SQL); a batch's results are read to the last
// one with columns. Procedures are called with the ODBC call escape, { ? = call name(?, ...) }.
#ifndef TARNBECK_DATA_ODBC_SESSION_H_
#define TARNBECK_DATA_ODBC_SESSION_H_

#include <memory>

#include "data/connection_string.h"
#include "data/provider.h"

namespace tarnbeck::data {

// Errors: -2147467259 with the driver manager's or the driver's diagnostic when it cannot connect.
std::unique_ptr<Session> OpenOdbcSession(const ConnectionString& connection_string);

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_ODBC_SESSION_H_
