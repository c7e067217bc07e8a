// The late-bound interface of ReportParameterSet, in slot order; Item is its default member.
#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "tarnbeck/report_parameter_set.h"

namespace tarnbeck {

using frame::Arg;
using frame::Method;
using frame::Opt;
using frame::PropertyGet;
using S = ReportParameterSet;

// Callers bind to the names given here as text, so renaming a C++ method leaves them working while
// changing a string breaks them. The argument names follow the order of the C++ parameters.
const frame::MemberTable& ReportParameterSet::Members() const {
  // Built on the first call and then shared by all instances, which works because it depends on no
  // instance's data. AddParameter and privAddParameter take the same arguments, but only the first
  // enters a connection scope; a late-bound call to the second needs the report connection to be
  // open already.
  static const frame::MemberTable table(
      u"ReportParameterSet",
      {
          PropertyGet<&S::GetNewEnum>(u"NewEnum"),
          PropertyGet<&S::GetParameterCount>(u"ParameterCount"),
          Method<&S::LoadReportParameters>(u"LoadReportParameters", {Arg(u"theReportPageInstanceRef"),
                                                                     Arg(u"theReportRef"), Arg(u"theUserContext")}),
          Method<&S::AddParameter>(
              u"AddParameter", {Arg(u"theParameterDefRef"), Arg(u"theParameterUserDefined"), Arg(u"theParameterName"),
                                Arg(u"theParameterValue"), Arg(u"theParameterPrompt"), Arg(u"theParameterDataType"),
                                Opt(u"theParameterRef"), Opt(u"theParameterPublic")}),
          Method<&S::privAddParameter>(
              u"privAddParameter", {Arg(u"theParameterDefRef"), Arg(u"theParameterUserDefined"),
                                    Arg(u"theParameterName"), Arg(u"theParameterValue"), Arg(u"theParameterPrompt"),
                                    Arg(u"theParameterDataType"), Opt(u"theParameterRef"), Opt(u"theParameterPublic")}),
          Method<&S::ClearReportParameters>(u"ClearReportParameters"),
          Method<&S::Item>(u"Item", {Arg(u"vIndex")}),
          Method<&S::SaveReportParameters>(u"SaveReportParameters"),
      },
      u"Item");
  // The reference stays valid after the call because the table is static.
  return table;
}

TARNBECK_REGISTER_CLASS(ReportParameterSet)

}  // namespace tarnbeck
