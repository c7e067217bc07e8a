/*
 * Gives the texts of a report parameter in display form and publishes its properties for
 * late-bound callers. The conversion happens on each read and leaves the fields as they are, so
 * code that works on the fields directly sees the unconverted text.
 */
#include "tarnbeck/report_parameter.h"

#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "platform/trim_spaces.h"
#include "reports/stored_text.h"
#include "tarnbeck/convert.h"

namespace tarnbeck {

using reports::DisplayForm;

// Returns a converted copy, so a text that was set need not read back unchanged.
std::u16string ReportParameter::GetParameterName() const { return DisplayForm(name_); }

// The value is turned into text, converted to display form and then trimmed, so spaces that the
// conversion brings to the ends are trimmed as well. The result holds text whatever type value_
// has; a caller that needs a number must convert it.
Variant ReportParameter::GetParameterValue() const {
  return Variant(platform::TrimSpaces(DisplayForm(ToText(value_))));
}

std::u16string ReportParameter::GetParameterPrompt() const { return DisplayForm(prompt_); }
std::u16string ReportParameter::GetParameterDefName() const { return DisplayForm(def_name_); }
std::u16string ReportParameter::GetParameterDefPrompt() const { return DisplayForm(def_prompt_); }
std::u16string ReportParameter::GetParameterUserContext() const { return DisplayForm(user_context_); }

using frame::Property;
using P = ReportParameter;

// One table serves all parameters and reads through the getters above, so late-bound callers get
// the display forms too. ParameterValue and ParameterDataType are the two entries flagged
// put_by_reference; keep the flag when editing them.
const frame::MemberTable& ReportParameter::Members() const {
  static const frame::MemberTable table(
      u"ReportParameter",
      {
          Property<&P::GetParameterRef, &P::PutParameterRef>(u"ParameterRef"),
          Property<&P::GetParameterDefinitionRef, &P::PutParameterDefinitionRef>(u"ParameterDefinitionRef"),
          Property<&P::GetParameterUserDefined, &P::PutParameterUserDefined>(u"ParameterUserDefined"),
          Property<&P::GetParameterName, &P::PutParameterName>(u"ParameterName"),
          Property<&P::GetParameterValue, &P::PutParameterValue>(u"ParameterValue", /*put_by_reference=*/true),
          Property<&P::GetParameterDataType, &P::PutParameterDataType>(u"ParameterDataType",
                                                                       /*put_by_reference=*/true),
          Property<&P::GetParameterPrompt, &P::PutParameterPrompt>(u"ParameterPrompt"),
          Property<&P::GetParameterDefPassName, &P::PutParameterDefPassName>(u"ParameterDefPassName"),
          Property<&P::GetParameterDefName, &P::PutParameterDefName>(u"ParameterDefName"),
          Property<&P::GetParameterDefDefaultValue, &P::PutParameterDefDefaultValue>(u"ParameterDefDefaultValue"),
          Property<&P::GetParameterDefValueType, &P::PutParameterDefValueType>(u"ParameterDefValueType"),
          Property<&P::GetParameterDefOrder, &P::PutParameterDefOrder>(u"ParameterDefOrder"),
          Property<&P::GetParameterDefPrompt, &P::PutParameterDefPrompt>(u"ParameterDefPrompt"),
          Property<&P::GetParameterUserContext, &P::PutParameterUserContext>(u"ParameterUserContext"),
          Property<&P::GetParameterPublic, &P::PutParameterPublic>(u"ParameterPublic"),
      });
  return table;
}

// Must stay inside the namespace, where ReportParameter can be named without a qualifier.
TARNBECK_REGISTER_CLASS(ReportParameter)

}  // namespace tarnbeck
