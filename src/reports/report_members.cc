// The late-bound interface of Report, in slot order; PageInstanceItem is its default member.
#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "tarnbeck/report.h"

namespace tarnbeck {

using frame::Arg;
using frame::Method;
using frame::Opt;
using frame::Property;
using frame::PropertyGet;
using R = Report;

// The table is a static local, built on the first call and shared by all Report objects, so it
// must not depend on the state of one. Arguments are listed in the order of the C++ parameters; a
// change to a signature needs the same change here. PropertyGet entries offer no setter: the ref
// and the two file names, for example, come from LoadReport.
const frame::MemberTable& Report::Members() const {
  static const frame::MemberTable table(
      u"Report",
      {
          PropertyGet<&R::GetReport_REF>(u"Report_REF"),
          Property<&R::GetReportName, &R::PutReportName>(u"ReportName"),
          PropertyGet<&R::GetReportFileNameOld>(u"ReportFileNameOld"),
          PropertyGet<&R::GetReportFileNameNew>(u"ReportFileNameNew"),
          Property<&R::GetReportStatus, &R::PutReportStatus>(u"ReportStatus"),
          PropertyGet<&R::GetPageInstanceCount>(u"PageInstanceCount"),
          PropertyGet<&R::GetNewEnum>(u"NewEnum"),
          Property<&R::GetReportUserContext, &R::PutReportUserContext>(u"ReportUserContext"),
          PropertyGet<&R::GetOriginalParameterCount>(u"OriginalParameterCount"),
          Method<&R::OriginalParameterItem>(u"OriginalParameterItem", {Arg(u"vIndex")}),
          Method<&R::CurrentPageInstance>(u"CurrentPageInstance"),
          Method<&R::SetupReportToRender>(
              u"SetupReportToRender", {Arg(u"theReportRef"), Arg(u"theReportPageRef"), Opt(u"strConnectionString")}),
          Method<&R::ReportRenderURL>(u"ReportRenderURL", {Arg(u"theGlobalHashKey"), Opt(u"ReportPageInstanceRef")}),
          Method<&R::PageInstanceItem>(u"PageInstanceItem", {Arg(u"vIndex")}),
          Method<&R::LoadReport>(u"LoadReport",
                                 {Arg(u"theReportRef"), Opt(u"theUserContext"), Opt(u"theConnectionString")}),
          Method<&R::CreateNewPageInstance>(
              u"CreateNewPageInstance",
              {Arg(u"theReportRef"), Arg(u"thePageName"), Opt(u"theUserContext"), Opt(u"theConnectionString")}),
          Method<&R::SaveReport>(u"SaveReport"),
      },
      u"PageInstanceItem");
  // The reference stays good after the call because the table has static storage.
  return table;
}

// Stands inside the namespace because Report is named without a qualifier.
TARNBECK_REGISTER_CLASS(Report)

}  // namespace tarnbeck
