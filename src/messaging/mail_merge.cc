/*
 * Forwards five settings to the frame library and describes MailMerge to late-bound callers. The
 * setters keep nothing in the object: each hands its argument straight to a frame::Store function.
 * The member table ties the names such callers use to C++ member functions and marks which
 * arguments may be left out. Methods behind it that take a connectionString pass it through
 * frame::ApplyConnectionString before they open a connection.
 */
#include "tarnbeck/mail_merge.h"

#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "frame/context_members.h"

namespace tarnbeck {

// The parameter is a non-const reference, here and in the four setters below, so a C++ caller must
// pass a variable, not a literal.
void MailMerge::SysDebug(bool& bDebug) { frame::StoreSysDebug(bDebug); }
void MailMerge::OnErrorOnly(bool& bErrOnly) { frame::StoreOnErrorOnly(bErrOnly); }
void MailMerge::RemoteHostIP(std::u16string& IPAddress) { frame::StoreRemoteHostIP(IPAddress); }
void MailMerge::Connection(std::u16string& connectionString) { frame::StoreConnection(connectionString); }
void MailMerge::TextID(int32_t& TxtID) { frame::StoreTextID(TxtID); }

using frame::Arg;
using frame::Method;
using frame::Opt;
using frame::Property;

// The late-bound interface of MailMerge, in slot order.
const frame::MemberTable& MailMerge::Members() const {
  // Built once, on the first call, and shared by all MailMerge objects. ReturnIfMergeValuesFalse
  // defaults to true: a merge field that occurs in the text but finds no value then leaves
  // BuildEmailText's result empty, though emailBody still receives the merged text.
  static const frame::MemberTable table(
      u"MailMerge",
      {
          Property<&MailMerge::GetLastSql, &MailMerge::PutLastSql>(u"LastSql"),
          Property<&MailMerge::GetLastError, &MailMerge::PutLastError>(u"LastError"),
          Property<&MailMerge::GetclearSqlMergeObj, &MailMerge::PutclearSqlMergeObj>(u"clearSqlMergeObj"),
          Property<&MailMerge::GetclearMergeObj, &MailMerge::PutclearMergeObj>(u"clearMergeObj"),
          Method<&MailMerge::SysDebug>(u"SysDebug", {Arg(u"bDebug")}),
          Method<&MailMerge::OnErrorOnly>(u"OnErrorOnly", {Arg(u"bErrOnly")}),
          Method<&MailMerge::RemoteHostIP>(u"RemoteHostIP", {Arg(u"IPAddress")}),
          Method<&MailMerge::Connection>(u"Connection", {Arg(u"connectionString")}),
          Method<&MailMerge::TextID>(u"TextID", {Arg(u"TxtID")}),
          Method<&MailMerge::addMergeField>(u"addMergeField", {Arg(u"Description"), Arg(u"MergeField")}),
          Method<&MailMerge::addSqlField>(u"addSqlField", {Arg(u"sql"), Arg(u"MergeField")}),
          Method<&MailMerge::ReturnMergeOptionsList>(u"ReturnMergeOptionsList"),
          Method<&MailMerge::ClearMergeList>(u"ClearMergeList"),
          Method<&MailMerge::ClearSqlList>(u"ClearSqlList"),
          Method<&MailMerge::GetMergeFields>(u"GetMergeFields",
                                             {Arg(u"group"), Opt(u"clear"), Opt(u"connectionString")}),
          Method<&MailMerge::GetEmailAddresses>(u"GetEmailAddresses", {Arg(u"emailRefs"), Opt(u"connectionString")}),
          Method<&MailMerge::CheckEmailAddress>(u"CheckEmailAddress", {Arg(u"emailAddress")}),
          Method<&MailMerge::GetIndividualRef>(u"GetIndividualRef", {Arg(u"emailRef")}),
          Method<&MailMerge::GetEmailAddress>(u"GetEmailAddress", {Arg(u"emailRef")}),
          Method<&MailMerge::BuildEmailText>(
              u"BuildEmailText", {Arg(u"emailBody"), Arg(u"emailRef"), Arg(u"group"),
                                  Opt(u"ReturnIfMergeValuesFalse", Variant(true)), Opt(u"connectionString")}),
      });
  // The reference stays valid until static destruction at program exit, so callers need no copy.
  return table;
}

TARNBECK_REGISTER_CLASS(MailMerge)

}  // namespace tarnbeck
