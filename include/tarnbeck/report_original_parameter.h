// ReportOriginalParameter: one parameter definition of a report, as Report.LoadReport reads it. Plain
// fields, no text conversion; every number (the value type too, which is then no member of its
// enumeration) is 0 and every text empty at creation.
//
// Thread rules: one thread at a time. Ownership: held by its Report or by the host.
#ifndef TARNBECK_REPORT_ORIGINAL_PARAMETER_H_
#define TARNBECK_REPORT_ORIGINAL_PARAMETER_H_

#include <cstdint>
#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"
#include "tarnbeck/report_enums.h"

namespace tarnbeck {

class TARNBECK_EXPORT ReportOriginalParameter final : public BoundObject {
 public:
  int16_t GetReportParameterDefinitionRef() const { return definition_ref_; }
  void PutReportParameterDefinitionRef(int16_t value) { definition_ref_ = value; }
  int16_t GetReportRef() const { return report_ref_; }
  void PutReportRef(int16_t value) { report_ref_ = value; }
  const std::u16string& GetParameterPassName() const { return pass_name_; }
  void PutParameterPassName(const std::u16string& value) { pass_name_ = value; }
  const std::u16string& GetParameterName() const { return name_; }
  void PutParameterName(const std::u16string& value) { name_ = value; }
  const std::u16string& GetParameterDefaultValue() const { return default_value_; }
  void PutParameterDefaultValue(const std::u16string& value) { default_value_ = value; }
  ReportParameterDataType GetParameterValueType() const { return value_type_; }
  void PutParameterValueType(ReportParameterDataType value) { value_type_ = value; }
  int16_t GetParameterOrder() const { return order_; }
  void PutParameterOrder(int16_t value) { order_ = value; }
  const std::u16string& GetParameterPrompt() const { return prompt_; }
  void PutParameterPrompt(const std::u16string& value) { prompt_ = value; }

  const frame::MemberTable& Members() const override;

 private:
  int16_t definition_ref_ = 0;
  int16_t report_ref_ = 0;
  std::u16string pass_name_;
  std::u16string name_;
  std::u16string default_value_;
  ReportParameterDataType value_type_ = static_cast<ReportParameterDataType>(0);
  int16_t order_ = 0;
  std::u16string prompt_;
};

}  // namespace tarnbeck

#endif  // TARNBECK_REPORT_ORIGINAL_PARAMETER_H_
