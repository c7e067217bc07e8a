// The late-bound interface of dedupe, in slot order.
#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "tarnbeck/dedupe.h"

namespace tarnbeck {

using frame::Arg;
using frame::Method;
using frame::Property;
using frame::PropertyGet;

const frame::MemberTable& dedupe::Members() const {
  // Built once, on the first call, and shared by all dedupe objects. The entries stand in slot
  // order, so inserting one in the middle moves the slots of those after it.
  static const frame::MemberTable table(
      u"dedupe", {
                     Property<&dedupe::GetDNSConnectionString, &dedupe::PutDNSConnectionString>(u"DNSConnectionString"),
                     Method<&dedupe::addColumns>(u"addColumns", {Arg(u"key"), Arg(u"Item")}),
                     Method<&dedupe::search>(u"search"),
                     PropertyGet<&dedupe::GetSearchSQL>(u"SearchSQL"),
                 });
  // The static outlives the call, so the returned reference stays valid.
  return table;
}

TARNBECK_REGISTER_CLASS(dedupe)

}  // namespace tarnbeck
