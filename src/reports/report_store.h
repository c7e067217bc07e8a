// The report store's stored procedures as commands with typed parameters, the one way the report
// classes reach the database: every value travels as a parameter, never inside a statement text.
#ifndef TARNBECK_REPORTS_REPORT_STORE_H_
#define TARNBECK_REPORTS_REPORT_STORE_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/command.h"
#include "data/connection.h"
#include "data/recordset.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {
class ReportParameter;
class ReportParameterSet;
}  // namespace tarnbeck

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

// The report parameter set's use of ModuleState.ReportConnection: the constructor puts a new
// connection, open on `connection_string`, into this thread's slot; the destructor closes it and
// empties the slot, on every way out of the call (an error included), unless a later scope has
// replaced it there. So no connection outlives the call that opened it, and each call opens afresh
// through the pool, which checks that the database file is still the one the string names.
// Errors: those of Connection::Open.
class ReportConnectionScope {
 public:
  explicit ReportConnectionScope(const std::u16string& connection_string);
  ~ReportConnectionScope();
  ReportConnectionScope(const ReportConnectionScope&) = delete;
  ReportConnectionScope& operator=(const ReportConnectionScope&) = delete;

 private:
  std::shared_ptr<data::Connection> connection_;
};

// A writing member of the report store runs in one transaction (frame::WritingMember), and gives
// the objects the identities of the rows it inserts as it goes. UndoOnLoss, declared before the
// member's WritingMember, puts the objects back when the member ends with an error that lost the
// transaction (data::WriteLockLost: the rows were rolled back, its commit failing included), so that
// a later save inserts those rows again instead of naming rows that do not exist. A member that
// ends without error, or with an error that lost nothing (what ran before it is kept), keeps them.
class UndoOnLoss {
 public:
  UndoOnLoss();
  ~UndoOnLoss();
  UndoOnLoss(const UndoOnLoss&) = delete;
  UndoOnLoss& operator=(const UndoOnLoss&) = delete;

  // The ParameterRef of each parameter of `parameters`, as it is now.
  void KeepRefs(const ReportParameterSet& parameters);
  // Runs `undo` too (after the refs are back, the latest first).
  void Then(std::function<void()> undo);

 private:
  int uncaught_at_start_;
  std::vector<std::pair<std::shared_ptr<ReportParameter>, int16_t>> refs_;
  std::vector<std::function<void()>> undo_;
};

}  // namespace tarnbeck::reports

#endif  // TARNBECK_REPORTS_REPORT_STORE_H_
