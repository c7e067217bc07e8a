/*
 * Publishes one key and value pair of a page instance as two late-bound properties.
 */
#include "tarnbeck/report_page_instance_tp_param.h"

#include "frame/binder.h"
#include "frame/catalogue_registry.h"

namespace tarnbeck {

using frame::Property;
using P = ReportPageInstanceTpParam;

// Changing ParameterKey on a pair does not move it in its collection, which AddPair filed under
// the key given at that time.
const frame::MemberTable& ReportPageInstanceTpParam::Members() const {
  static const frame::MemberTable table(u"ReportPageInstanceTpParam",
                                        {
                                            Property<&P::GetParameterKey, &P::PutParameterKey>(u"ParameterKey"),
                                            Property<&P::GetParameterValue, &P::PutParameterValue>(u"ParameterValue"),
                                        });
  return table;
}

TARNBECK_REGISTER_CLASS(ReportPageInstanceTpParam)

}  // namespace tarnbeck
