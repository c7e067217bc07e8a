// Command and Parameter: a stored-procedure call (or a text) on an open connection, as the
// platform's command: ActiveConnection, CommandType 4, CommandText = the procedure's name, parameters
// made by CreateParameter(name, type, direction, size, value) and appended in order, Execute, or a
// Recordset opened on the command to read the procedure's rows. Types: 3 integer, 11 boolean,
// 200 varchar; directions: 1 input, 4 return value (its value is there after the call).
//
// Thread rules: one thread at a time. The active connection must outlive the command.
#ifndef TARNBECK_DATA_COMMAND_H_
#define TARNBECK_DATA_COMMAND_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/connection.h"
#include "data/provider.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::data {

inline constexpr int32_t kCmdText = 1;
inline constexpr int32_t kCmdStoredProc = 4;

using Parameter = ProcedureParameter;

class Command {
 public:
  void SetActiveConnection(Connection& connection) { connection_ = &connection; }
  Connection* ActiveConnection() const { return connection_; }
  void SetCommandType(int32_t type) { command_type_ = type; }
  int32_t CommandType() const { return command_type_; }
  void SetCommandText(std::u16string text) { command_text_ = std::move(text); }
  const std::u16string& CommandText() const { return command_text_; }

  // A new parameter, not yet appended. Errors: 3001 for a type or direction this layer does not have.
  static Parameter CreateParameter(std::u16string name, int32_t type, int32_t direction, int32_t size,
                                   Variant value = Variant());
  void Append(Parameter parameter) { parameters_.push_back(std::move(parameter)); }
  int32_t ParameterCount() const { return static_cast<int32_t>(parameters_.size()); }
  // By 0-based position or by name (without regard to ASCII case). Errors: 3265 when there is none.
  Parameter& ParameterItem(int32_t index);
  Parameter& ParameterItem(std::u16string_view name);

  // Runs the command, discarding its rows. Errors: 3704 when no open connection is set; the
  // procedure's failure ("Could not find stored procedure ..." for an unknown name).
  void Execute();

 private:
  friend class Recordset;
  // Runs the command and hands over its rows (null when none) with the session they come from.
  std::unique_ptr<Cursor> Run(SessionLease& session);

  Connection* connection_ = nullptr;
  int32_t command_type_ = kCmdText;
  std::u16string command_text_;
  std::vector<Parameter> parameters_;
};

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_COMMAND_H_
