// The context members shared by address and MailMerge: each stores its argument in the thread's
// ModuleState, validates nothing and touches no database.
#ifndef TARNBECK_FRAME_CONTEXT_MEMBERS_H_
#define TARNBECK_FRAME_CONTEXT_MEMBERS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "frame/module_state.h"
#include "tarnbeck/host_dictionary.h"

namespace tarnbeck::frame {

inline void StoreSysDebug(bool debug) { CurrentModuleState().SysDebug = debug; }
inline void StoreOnErrorOnly(bool error_only) { CurrentModuleState().OnErrorOnly = error_only; }
inline void StoreRemoteHostIP(const std::u16string& ip_address) { CurrentModuleState().RemoteHostIP = ip_address; }
// Also when empty: that clears the stored connection string.
inline void StoreConnection(const std::u16string& connection_string) {
  CurrentModuleState().ConnectionString = connection_string;
}
inline void StoreTextID(int32_t text_id) { CurrentModuleState().TextID = text_id; }
// A shared reference to the host's object, not a copy; a null reference is stored as it is.
inline void StoreShowTextDictionary(std::shared_ptr<HostDictionary> dictionary) {
  CurrentModuleState().ShowTextDictionary = std::move(dictionary);
}
inline void StoreWebConfigDictionary(std::shared_ptr<HostDictionary> dictionary) {
  CurrentModuleState().WebConfigDictionary = std::move(dictionary);
}

}  // namespace tarnbeck::frame

#endif  // TARNBECK_FRAME_CONTEXT_MEMBERS_H_
