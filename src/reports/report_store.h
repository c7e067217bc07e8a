// The report store's stored procedures as commands with typed parameters, the one way the report
// classes reach the database: every value travels as a parameter, never inside a statement text.
#ifndef TARNBECK_REPORTS_REPORT_STORE_H_
#define TARNBECK_REPORTS_REPORT_STORE_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "data/command.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::reports {

// The longest text a varchar parameter of the store carries (its columns are varchar(255)).
inline constexpr int32_t kStoredTextSize = 255;

// Input parameters: integer (3, size 4), varchar (200, size 255), boolean (11, size 0).
data::Parameter IntegerIn(std::u16string name, int32_t value);
data::Parameter VarCharIn(std::u16string name, std::u16string value);
data::Parameter BooleanIn(std::u16string name, bool value);
// A return-value parameter (integer, size 0).
data::Parameter ReturnValue(std::u16string name);

// A stored-procedure command on `connection` with `parameters` appended in order.
data::Command Procedure(data::Connection& connection, std::u16string_view name,
                        std::initializer_list<data::Parameter> parameters);

// Runs the command and opens its rows (forward-only).
std::unique_ptr<data::Recordset> OpenRows(data::Command& command);

// Runs the command; the value of its first parameter when that is the return value, as a 32-bit
// integer. Errors: 94 when it came back Null.
int32_t ExecuteReturning(data::Command& command);

// The 16-bit form of a reference read from the store. Errors: 6, naming `what` and the value, when it
// is outside -32768..32767; 94 for Null; 13 for what is no number.
int16_t Ref16(const Variant& value, std::u16string_view what);

// Errors: 5, naming `what`, when `stored` (a text as it will be stored) is longer than the store keeps,
// so that a save refuses it before writing anything instead of cutting it short.
void RequireStorable(std::u16string_view stored, std::u16string_view what);

}  // namespace tarnbeck::reports

#endif  // TARNBECK_REPORTS_REPORT_STORE_H_
