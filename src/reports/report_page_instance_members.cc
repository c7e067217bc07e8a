// The late-bound interface of ReportPageInstance, in slot order.
#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "tarnbeck/report_page_instance.h"

namespace tarnbeck {

using frame::Arg;
using frame::Method;
using frame::Property;
using frame::PropertyGet;
using I = ReportPageInstance;

// Built once, on the first call, and shared by all page instances. ReportPageInstanceRef has no
// setter here because saving and loading assign it, and a changed ref would decide between insert
// and update. SavePageInstance is listed but SaveCheckedPageInstance is not, so a save made
// through this table runs the checks first. The temporary and user-defined methods come in pairs
// with the same arguments; a change to one usually needs the same change to the other.
const frame::MemberTable& ReportPageInstance::Members() const {
  static const frame::MemberTable table(
      u"ReportPageInstance",
      {
          PropertyGet<&I::GetReportPageInstanceRef>(u"ReportPageInstanceRef"),
          Property<&I::GetReportRef, &I::PutReportRef>(u"ReportRef"),
          Property<&I::GetPageName, &I::PutPageName>(u"PageName"),
          Property<&I::GetPageReportRef, &I::PutPageReportRef>(u"PageReportRef"),
          Property<&I::GetPageReportStatus, &I::PutPageReportStatus>(u"PageReportStatus"),
          PropertyGet<&I::GetParameterSet>(u"ParameterSet"),
          Property<&I::GetReportPageUserContext, &I::PutReportPageUserContext>(u"ReportPageUserContext"),
          Method<&I::SavePageInstance>(u"SavePageInstance"),
          Method<&I::LoadPageInstance>(u"LoadPageInstance", {Arg(u"thePageInstanceRef"), Arg(u"theUserContext")}),
          Method<&I::AddTempParameter>(u"AddTempParameter", {Arg(u"theKey"), Arg(u"theValue")}),
          Method<&I::AddUserDefinedParameter>(u"AddUserDefinedParameter", {Arg(u"theKey"), Arg(u"theValue")}),
          Method<&I::PageInstanceTempParameterItem>(u"PageInstanceTempParameterItem", {Arg(u"vIndex")}),
          Method<&I::PageInstanceUserDefinedParameterItem>(u"PageInstanceUserDefinedParameterItem", {Arg(u"vIndex")}),
          Method<&I::RemoveTempParameter>(u"RemoveTempParameter", {Arg(u"vIndex")}),
          Method<&I::RemoveUserDefinedParameter>(u"RemoveUserDefinedParameter", {Arg(u"vIndex")}),
          Method<&I::CheckInstanceTempParameterExists>(u"CheckInstanceTempParameterExists", {Arg(u"vntIndexKey")}),
          Method<&I::CheckInstanceUserDefinedParameterExists>(u"CheckInstanceUserDefinedParameterExists",
                                                              {Arg(u"vntIndexKey")}),
      });
  // The table has static storage, so the reference outlives the call.
  return table;
}

// Needs the full class name, as the alias above serves only the member pointers in the table.
TARNBECK_REGISTER_CLASS(ReportPageInstance)

}  // namespace tarnbeck
