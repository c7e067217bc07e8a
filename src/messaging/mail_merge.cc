/*
 * Hands each of these settings straight to the matching store function in frame, passing the
 * caller's argument on and keeping nothing in the MailMerge object itself.
 */
#include "tarnbeck/mail_merge.h"

#include "frame/context_members.h"

namespace tarnbeck {

void MailMerge::SysDebug(bool& bDebug) { frame::StoreSysDebug(bDebug); }
void MailMerge::OnErrorOnly(bool& bErrOnly) { frame::StoreOnErrorOnly(bErrOnly); }
void MailMerge::RemoteHostIP(std::u16string& IPAddress) { frame::StoreRemoteHostIP(IPAddress); }
void MailMerge::Connection(std::u16string& connectionString) { frame::StoreConnection(connectionString); }
void MailMerge::TextID(int32_t& TxtID) { frame::StoreTextID(TxtID); }

}  // namespace tarnbeck
