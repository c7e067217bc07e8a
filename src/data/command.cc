/*
 * Builds and looks up a command's parameters and runs the command on its connection's session. Run
 * hands the session the stored parameters themselves, not copies, so a call's return value lands
 * in them and ParameterItem can read it afterwards.
 */
#include "data/command.h"

#include "data/data_errors.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {

Parameter Command::CreateParameter(std::u16string name, int32_t type, int32_t direction, int32_t size, Variant value) {
  if (type != kParamInteger && type != kParamVarChar && type != kParamBoolean) {
    RaiseData(dberr::kInvalidArgument, u"parameter type");
  }
  if (direction != kParamInput && direction != kParamReturnValue) {
    RaiseData(dberr::kInvalidArgument, u"parameter direction");
  }
  // A missing argument is stored as a default Variant, the same as when the value is left out.
  if (value.IsMissing()) value = Variant();
  return Parameter{std::move(name), type, direction, size, std::move(value)};
}

Parameter& Command::ParameterItem(int32_t index) {
  if (index < 0 || index >= ParameterCount()) RaiseData(dberr::kItemNotFound);
  return parameters_[index];
}

Parameter& Command::ParameterItem(std::u16string_view name) {
  for (Parameter& p : parameters_) {
    if (EqualsIgnoreAsciiCase(p.name, name)) return p;
  }
  RaiseData(dberr::kItemNotFound, name);
}

std::unique_ptr<Cursor> Command::Run(SessionLease& session) {
  if (connection_ == nullptr || !connection_->IsOpen()) RaiseData(dberr::kObjectClosed);
  session = connection_->session();
  if (command_type_ == kCmdStoredProc) return session->Call(command_text_, parameters_);
  return session->Run(command_text_);
}

void Command::Execute() {
  // Declared first so that the lease outlives the rows, which are destroyed as soon as the next
  // statement ends.
  SessionLease session;
  Run(session);
}

}  // namespace tarnbeck::data
