#include "frame/module_state.h"

#include "data/connection.h"

namespace tarnbeck::frame {

ModuleState& CurrentModuleState() {
  thread_local ModuleState state;
  return state;
}

const std::u16string& ApplyConnectionString(const std::u16string& connection_string) {
  ModuleState& state = CurrentModuleState();
  if (!connection_string.empty()) {
    state.ConnectionString = connection_string;
  }
  return state.ConnectionString;
}

namespace {
std::shared_ptr<HostDictionary> CreatedOnFirstUse(std::shared_ptr<HostDictionary>& slot) {
  if (!slot) {
    slot = std::make_shared<MemoryHostDictionary>();
  }
  return slot;
}
}  // namespace

std::shared_ptr<HostDictionary> ShowTextDictionary() {
  return CreatedOnFirstUse(CurrentModuleState().ShowTextDictionary);
}
std::shared_ptr<HostDictionary> WebConfigDictionary() {
  return CreatedOnFirstUse(CurrentModuleState().WebConfigDictionary);
}

}  // namespace tarnbeck::frame
