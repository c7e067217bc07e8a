// The late-bound interface of address, in slot order.
#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "tarnbeck/address.h"

namespace tarnbeck {

using frame::Arg;
using frame::Method;
using frame::Opt;
using frame::Property;

// Ties the UTF-16 names that callers use to the C++ accessors and methods of address, each method
// entry also naming its one argument. Entries stand in slot order, so inserting or reordering one
// shifts the slots after it.
const frame::MemberTable& address::Members() const {
  // Built on the first call and shared by every instance; the initialisation is thread-safe, and
  // static lifetime keeps the returned reference valid after the call.
  static const frame::MemberTable table(
      u"address",
      {
          Property<&address::GetLastSql, &address::PutLastSql>(u"LastSql"),
          Property<&address::GetLastError, &address::PutLastError>(u"LastError"),
          Method<&address::SysDebug>(u"SysDebug", {Arg(u"bDebug")}),
          Method<&address::OnErrorOnly>(u"OnErrorOnly", {Arg(u"bErrOnly")}),
          Method<&address::RemoteHostIP>(u"RemoteHostIP", {Arg(u"IPAddress")}),
          Method<&address::Connection>(u"Connection", {Arg(u"connectionString")}),
          Method<&address::TextID>(u"TextID", {Arg(u"TxtID")}),
          Method<&address::appDictShowText>(u"appDictShowText", {Arg(u"dictObjDictShowText")}),
          Method<&address::appDictWebConfig>(u"appDictWebConfig", {Arg(u"dictDictWebConfig")}),
      });
  return table;
}

TARNBECK_REGISTER_CLASS(address)

}  // namespace tarnbeck
