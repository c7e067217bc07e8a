// ReportPageInstance: one saved use of a report (a named page with its own parameter values, for one
// user context). It loads and saves its row and its ReportParameterSet through the report store's
// procedures, and keeps two in-memory lists of key/value pairs that the render URL uses to override
// parameter values: temporary pairs (matched by a parameter's value) and user-defined pairs (matched
// by its definition name). Neither list is loaded or saved; keys compare without regard to case.
//
// Thread rules: one thread at a time. Ownership: held by its Report or by the host; it owns its
// parameter set and its pairs (the host may hold them too).
#ifndef TARNBECK_REPORT_PAGE_INSTANCE_H_
#define TARNBECK_REPORT_PAGE_INSTANCE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"
#include "tarnbeck/keyed_collection.h"
#include "tarnbeck/report_enums.h"
#include "tarnbeck/report_page_instance_tp_param.h"
#include "tarnbeck/report_parameter_set.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

class TARNBECK_EXPORT ReportPageInstance final : public BoundObject {
 public:
  ReportPageInstance();

  int16_t GetReportPageInstanceRef() const { return page_instance_ref_; }
  int16_t GetReportRef() const { return report_ref_; }
  void PutReportRef(int16_t value) { report_ref_ = value; }
  // Get: display form; put: stored unchanged.
  std::u16string GetPageName() const;
  void PutPageName(const std::u16string& value) { page_name_ = value; }
  int16_t GetPageReportRef() const { return page_report_ref_; }
  void PutPageReportRef(int16_t value) { page_report_ref_ = value; }
  ReportPageInstanceStatus GetPageReportStatus() const { return status_; }
  void PutPageReportStatus(ReportPageInstanceStatus value) { status_ = value; }
  // The set itself, not a copy.
  std::shared_ptr<ReportParameterSet> GetParameterSet() const { return parameters_; }
  // Get: display form; put: stored unchanged.
  std::u16string GetReportPageUserContext() const;
  void PutReportPageUserContext(const std::u16string& value) { user_context_ = value; }

  // Inserts the row (the page instance then has the ref the store returns) or updates it, then saves
  // the parameter set; a set without a page instance ref takes the new one. Everything is checked
  // before the first write (texts the store cannot keep, Null values).
  // Errors: 5, 94 from those checks; 6 when the store returns a ref beyond 16 bits (the row is then
  // in the store, its parameters are not); the database's.
  void SavePageInstance();
  // Loads the row and the parameter set; the pair lists stay as they are.
  // Errors: 3021 when there is no such page instance; 94 for a null column; 6 for a ref beyond 16
  // bits; the parameter set's.
  void LoadPageInstance(int16_t thePageInstanceRef, const std::u16string& theUserContext);
  // Adds the pair at the end, replacing one with the same key in any letter case.
  void AddTempParameter(const std::u16string& theKey, const std::u16string& theValue);
  void AddUserDefinedParameter(const std::u16string& theKey, const std::u16string& theValue);
  // By 1-based position (a number) or key (a text). Errors: 9 for a position out of range, 5 for an
  // absent key.
  std::shared_ptr<ReportPageInstanceTpParam> PageInstanceTempParameterItem(const Variant& vIndex);
  std::shared_ptr<ReportPageInstanceTpParam> PageInstanceUserDefinedParameterItem(const Variant& vIndex);
  void RemoveTempParameter(const Variant& vIndex);
  void RemoveUserDefinedParameter(const Variant& vIndex);
  // True when `vntIndexKey` names a pair: a key present, or a position inside the list.
  bool CheckInstanceTempParameterExists(const Variant& vntIndexKey) const;
  bool CheckInstanceUserDefinedParameterExists(const Variant& vntIndexKey) const;

  // The value of the pair under `key`, if any (the render URL's overrides; C++ only).
  std::optional<std::u16string> TempValue(const std::u16string& key) const;
  std::optional<std::u16string> UserDefinedValue(const std::u16string& key) const;
  bool HasTempParameters() const { return temp_pairs_.Count() > 0; }
  bool HasUserDefinedParameters() const { return user_defined_pairs_.Count() > 0; }
  // Raises what SavePageInstance would raise before writing anything.
  void CheckSavable() const;
  // SavePageInstance for a caller that has just run CheckSavable (the report's save): the same
  // writes and errors, without checking the texts again.
  void SaveCheckedPageInstance();

  const frame::MemberTable& Members() const override;

 private:
  using Pairs = KeyedCollection<std::shared_ptr<ReportPageInstanceTpParam>>;

  int16_t page_instance_ref_ = 0;
  int16_t report_ref_ = 0;
  std::u16string page_name_;
  int16_t page_report_ref_ = 0;
  ReportPageInstanceStatus status_ = static_cast<ReportPageInstanceStatus>(0);
  std::shared_ptr<ReportParameterSet> parameters_;
  std::u16string user_context_;
  Pairs temp_pairs_;
  Pairs user_defined_pairs_;
};

}  // namespace tarnbeck

#endif  // TARNBECK_REPORT_PAGE_INSTANCE_H_
