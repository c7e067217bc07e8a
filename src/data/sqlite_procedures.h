// The report store's stored procedures for the embedded engine, in C++: the same names, parameters
// (by position, as the platform's command passes them) and result columns as the T-SQL procedures
// of db/sqlserver/procedures.sql.
#ifndef TARNBECK_DATA_SQLITE_PROCEDURES_H_
#define TARNBECK_DATA_SQLITE_PROCEDURES_H_

#include <memory>
#include <string>
#include <vector>

#include "data/provider.h"
#include "data/sqlite_statements.h"

namespace tarnbeck::data {

// Runs the procedure `name` (matched without regard to ASCII case) and returns its rows, or null.
// Return-value parameters receive its return value; the input parameters are taken in order.
// Errors: "Could not find stored procedure 'name'." when there is no such procedure; a missing or
// surplus argument as SQL Server words it; 3421 for a value that does not convert to the
// parameter's type; the statements' failures.
std::unique_ptr<Cursor> CallSqliteProcedure(SqliteStatements& db, const std::u16string& name,
                                            std::vector<ProcedureParameter>& parameters);

// The procedure names, for tests and documentation.
std::vector<std::u16string> SqliteProcedureNames();

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_SQLITE_PROCEDURES_H_
