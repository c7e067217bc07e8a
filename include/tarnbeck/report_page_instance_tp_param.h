// ReportPageInstanceTpParam: one key/value pair of a page instance's temporary or user-defined
// overrides (ReportPageInstance). Both texts are empty at creation; no text conversion.
//
// Thread rules: one thread at a time. Ownership: held by its page instance or by the host.
#ifndef TARNBECK_REPORT_PAGE_INSTANCE_TP_PARAM_H_
#define TARNBECK_REPORT_PAGE_INSTANCE_TP_PARAM_H_

#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"

namespace tarnbeck {

class TARNBECK_EXPORT ReportPageInstanceTpParam final : public BoundObject {
 public:
  const std::u16string& GetParameterKey() const { return key_; }
  void PutParameterKey(const std::u16string& value) { key_ = value; }
  const std::u16string& GetParameterValue() const { return value_; }
  void PutParameterValue(const std::u16string& value) { value_ = value; }

  const frame::MemberTable& Members() const override;

 private:
  std::u16string key_;
  std::u16string value_;
};

}  // namespace tarnbeck

#endif  // TARNBECK_REPORT_PAGE_INSTANCE_TP_PARAM_H_
