// ReportParameter: one parameter of one page instance, with a copy of its definition. The name,
// prompt, definition name, definition prompt and user context are held in their stored form (single
// quotes doubled, as read from the report store) and shown in display form; every setter stores what
// it is given, unchanged.
//
// At creation: refs 0, flags false, texts empty, ParameterValue the empty text (a text, not Empty),
// both types rpdtUnknown.
//
// Thread rules: one thread at a time. Ownership: held by its ReportParameterSet or by the host.
#ifndef TARNBECK_REPORT_PARAMETER_H_
#define TARNBECK_REPORT_PARAMETER_H_

#include <cstdint>
#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"
#include "tarnbeck/report_enums.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

class TARNBECK_EXPORT ReportParameter final : public BoundObject {
 public:
  int16_t GetParameterRef() const { return ref_; }
  void PutParameterRef(int16_t value) { ref_ = value; }
  int16_t GetParameterDefinitionRef() const { return definition_ref_; }
  void PutParameterDefinitionRef(int16_t value) { definition_ref_ = value; }
  bool GetParameterUserDefined() const { return user_defined_; }
  void PutParameterUserDefined(bool value) { user_defined_ = value; }
  std::u16string GetParameterName() const;
  void PutParameterName(const std::u16string& value) { name_ = value; }
  // The value as text (the platform's conversion: numbers, True/False, short date and time), in
  // display form, without leading and trailing spaces (U+0020 only).
  // Errors: 94 when the stored value is Null (a database null); the object is unchanged.
  Variant GetParameterValue() const;
  // Stores a copy of any value: text, number, date, boolean or Null.
  void PutParameterValue(const Variant& value) { value_ = value; }
  ReportParameterDataType GetParameterDataType() const { return data_type_; }
  void PutParameterDataType(ReportParameterDataType value) { data_type_ = value; }
  std::u16string GetParameterPrompt() const;
  void PutParameterPrompt(const std::u16string& value) { prompt_ = value; }
  // The name under which the renderer receives the value; shown unconverted.
  const std::u16string& GetParameterDefPassName() const { return def_pass_name_; }
  void PutParameterDefPassName(const std::u16string& value) { def_pass_name_ = value; }
  std::u16string GetParameterDefName() const;
  void PutParameterDefName(const std::u16string& value) { def_name_ = value; }
  // Shown unconverted.
  const std::u16string& GetParameterDefDefaultValue() const { return def_default_value_; }
  void PutParameterDefDefaultValue(const std::u16string& value) { def_default_value_ = value; }
  ReportParameterDataType GetParameterDefValueType() const { return def_value_type_; }
  void PutParameterDefValueType(ReportParameterDataType value) { def_value_type_ = value; }
  int16_t GetParameterDefOrder() const { return def_order_; }
  void PutParameterDefOrder(int16_t value) { def_order_ = value; }
  std::u16string GetParameterDefPrompt() const;
  void PutParameterDefPrompt(const std::u16string& value) { def_prompt_ = value; }
  std::u16string GetParameterUserContext() const;
  void PutParameterUserContext(const std::u16string& value) { user_context_ = value; }
  bool GetParameterPublic() const { return public_; }
  void PutParameterPublic(bool value) { public_ = value; }

  // The stored value itself, unconverted (C++ callers).
  const Variant& value() const { return value_; }

  const frame::MemberTable& Members() const override;

 private:
  int16_t ref_ = 0;
  int16_t definition_ref_ = 0;
  bool user_defined_ = false;
  std::u16string name_;
  Variant value_ = Variant(std::u16string());
  std::u16string prompt_;
  ReportParameterDataType data_type_ = rpdtUnknown;
  std::u16string def_pass_name_;
  std::u16string def_name_;
  std::u16string def_default_value_;
  ReportParameterDataType def_value_type_ = rpdtUnknown;
  int16_t def_order_ = 0;
  std::u16string def_prompt_;
  std::u16string user_context_;
  bool public_ = false;
};

}  // namespace tarnbeck

#endif  // TARNBECK_REPORT_PARAMETER_H_
