/*
 * Each setter hands its by-reference argument straight to a frame store function without passing
 * this object along, so how a value is checked, kept or changed is decided there and a change of
 * behaviour belongs there.
 */
#include "tarnbeck/address.h"

#include "frame/context_members.h"

namespace tarnbeck {

void address::SysDebug(bool& bDebug) { frame::StoreSysDebug(bDebug); }
void address::OnErrorOnly(bool& bErrOnly) { frame::StoreOnErrorOnly(bErrOnly); }
void address::RemoteHostIP(std::u16string& IPAddress) { frame::StoreRemoteHostIP(IPAddress); }
void address::Connection(std::u16string& connectionString) { frame::StoreConnection(connectionString); }
void address::TextID(int32_t& TxtID) { frame::StoreTextID(TxtID); }
void address::appDictShowText(std::shared_ptr<HostDictionary>& dictObjDictShowText) {
  frame::StoreShowTextDictionary(dictObjDictShowText);
}
void address::appDictWebConfig(std::shared_ptr<HostDictionary>& dictDictWebConfig) {
  frame::StoreWebConfigDictionary(dictDictWebConfig);
}

}  // namespace tarnbeck
