/*
 * Publishes the fields of a report parameter definition as readable and writable late-bound
 * properties, the same setters that Report::LoadReport uses to fill one from a row.
 */
#include "tarnbeck/report_original_parameter.h"

#include "frame/binder.h"
#include "frame/catalogue_registry.h"

namespace tarnbeck {

using frame::Property;
using P = ReportOriginalParameter;

// One table, built on the first call, serves all instances. Each entry pairs a getter with its
// setter, so a swapped pair of the same type would still compile.
const frame::MemberTable& ReportOriginalParameter::Members() const {
  static const frame::MemberTable table(
      u"ReportOriginalParameter",
      {
          Property<&P::GetReportParameterDefinitionRef, &P::PutReportParameterDefinitionRef>(
              u"ReportParameterDefinitionRef"),
          Property<&P::GetReportRef, &P::PutReportRef>(u"ReportRef"),
          Property<&P::GetParameterName, &P::PutParameterName>(u"ParameterName"),
          Property<&P::GetParameterPassName, &P::PutParameterPassName>(u"ParameterPassName"),
          Property<&P::GetParameterDefaultValue, &P::PutParameterDefaultValue>(u"ParameterDefaultValue"),
          Property<&P::GetParameterValueType, &P::PutParameterValueType>(u"ParameterValueType"),
          Property<&P::GetParameterOrder, &P::PutParameterOrder>(u"ParameterOrder"),
          Property<&P::GetParameterPrompt, &P::PutParameterPrompt>(u"ParameterPrompt"),
      });
  // Static storage keeps the returned reference good after the call.
  return table;
}

TARNBECK_REGISTER_CLASS(ReportOriginalParameter)

}  // namespace tarnbeck
