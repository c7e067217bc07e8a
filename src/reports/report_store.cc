/*
 * Builds stored-procedure commands with typed parameters, runs them, checks values on the way in
 * and out, and looks after the connection and the objects around a call. A caller makes
 * parameters, passes them to Procedure and gives the command to OpenRows for rows or to
 * ExecuteReturning for a return value. ReportConnectionScope shares its connection through the
 * current module state, while UndoOnLoss restores objects after an error that cost the
 * transaction.
 */
#include "reports/report_store.h"

#include <exception>
#include <string>
#include <utility>

#include "data/provider.h"
#include "data/write_lock.h"
#include "frame/module_state.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/report_parameter.h"
#include "tarnbeck/report_parameter_set.h"
#include "tarnbeck/text.h"

namespace tarnbeck::reports {

data::Parameter IntegerIn(std::u16string name, int32_t value) {
  return data::Command::CreateParameter(std::move(name), data::kParamInteger, data::kParamInput, 4, Variant(value));
}

data::Parameter VarCharIn(std::u16string name, std::u16string value) {
  return data::Command::CreateParameter(std::move(name), data::kParamVarChar, data::kParamInput, kStoredTextSize,
                                        Variant(std::move(value)));
}

data::Parameter BooleanIn(std::u16string name, bool value) {
  return data::Command::CreateParameter(std::move(name), data::kParamBoolean, data::kParamInput, 0, Variant(value));
}

data::Parameter ReturnValue(std::u16string name) {
  return data::Command::CreateParameter(std::move(name), data::kParamInteger, data::kParamReturnValue, 0);
}

data::Command Procedure(data::Connection& connection, std::u16string_view name,
                        std::initializer_list<data::Parameter> parameters) {
  data::Command command;
  command.SetActiveConnection(connection);
  command.SetCommandType(data::kCmdStoredProc);
  command.SetCommandText(std::u16string(name));
  // Order matters: ExecuteReturning reads the parameter at index 0, so ReturnValue has to be
  // listed first.
  for (const data::Parameter& parameter : parameters) {
    command.Append(parameter);
  }
  return command;
}

std::unique_ptr<data::Recordset> OpenRows(data::Command& command) {
  auto rows = std::make_unique<data::Recordset>();
  rows->Open(command);
  return rows;
}

int32_t ExecuteReturning(data::Command& command) {
  command.Execute();
  return ToInt32(command.ParameterItem(0).value);
}

int16_t Ref16(const Variant& value, std::u16string_view what) {
  int32_t wide = ToInt32(value);
  // Tested while still 32 bits wide, because the cast alone would turn 40000 into -25536.
  if (wide < INT16_MIN || wide > INT16_MAX) {
    Raise(err::kOverflow, std::u16string(what) + u" " + FromUtf8(std::to_string(wide)) +
                              u" is beyond the 16-bit references of the report store");
  }
  return static_cast<int16_t>(wide);
}

void RequireStorable(std::u16string_view stored, std::u16string_view what) {
  // A length of 255 passes and 256 is refused. Doubled quotes count, so 250 characters with 6
  // quotes among them come to 256.
  if (stored.size() > static_cast<size_t>(kStoredTextSize)) {
    Raise(err::kInvalidArgument, std::u16string(what) + u" is " + FromUtf8(std::to_string(stored.size())) +
                                     u" characters long as stored; the report store keeps at most 255");
  }
}

UndoOnLoss::UndoOnLoss() : uncaught_at_start_(std::uncaught_exceptions()) {}

UndoOnLoss::~UndoOnLoss() {
  // Comparing counts shows whether this scope is ending by a new error: an object made while one
  // exception was in flight sees 1 at both ends of a normal run and does nothing.
  if (std::uncaught_exceptions() <= uncaught_at_start_ || !data::WriteLockLost()) return;
  for (const auto& [parameter, ref] : refs_) parameter->PutParameterRef(ref);
  // In reverse, the oldest action has the last word when two set the same thing. An action must
  // not throw, since an exception leaving this destructor terminates the program.
  for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) (*undo)();
}

void UndoOnLoss::KeepRefs(const ReportParameterSet& parameters) {
  for (const std::shared_ptr<ReportParameter>& parameter : parameters.parameters()) {
    refs_.emplace_back(parameter, parameter->GetParameterRef());
  }
}

void UndoOnLoss::Then(std::function<void()> undo) { undo_.push_back(std::move(undo)); }

ReportConnectionScope::ReportConnectionScope(const std::u16string& connection_string)
    : connection_(std::make_shared<data::Connection>()) {
  frame::ModuleState& state = frame::CurrentModuleState();
  state.ReportConnection = connection_;
  try {
    connection_->Open(connection_string);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the slot has to be emptied here.
    state.ReportConnection.reset();
    throw;
  }
}

ReportConnectionScope::~ReportConnectionScope() {
  frame::ModuleState& state = frame::CurrentModuleState();
  if (state.ReportConnection == connection_) {
    state.ReportConnection.reset();
  }
  connection_->Close();
}

}  // namespace tarnbeck::reports
