// The late-bound interface of MailMerge, in slot order.
#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "tarnbeck/mail_merge.h"

namespace tarnbeck {

using frame::Arg;
using frame::Method;
using frame::Property;

const frame::MemberTable& MailMerge::Members() const {
  // Property takes the getter first and the setter second, both as template arguments, so a
  // misspelt member fails to compile, whereas the quoted name is plain text the compiler cannot
  // check. The local static is filled on the first call, and only once even if several threads
  // arrive together.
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
      });
  // Const, so a caller can read the shared table but not alter it.
  return table;
}

TARNBECK_REGISTER_CLASS(MailMerge)

}  // namespace tarnbeck
