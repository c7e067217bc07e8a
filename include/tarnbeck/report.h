// Report: the host pages' way into the report store. It loads a report's properties, its saved page
// instances (each with its parameter set) and its parameter definitions; creates a new page instance
// for a user; saves the report with all its page instances; and builds the check-summed URL that
// sends the browser to the report's render page.
//
// NewEnum is the interface's standard enumerator (over the page instances); PageInstanceItem is its
// default member.
//
// Thread rules: one thread at a time. Ownership: held by the host; it owns its page instances and
// parameter definitions (the host may hold them too).
#ifndef TARNBECK_REPORT_H_
#define TARNBECK_REPORT_H_

#include <cstdint>
#include <memory>
#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/enumerator.h"
#include "tarnbeck/export.h"
#include "tarnbeck/keyed_collection.h"
#include "tarnbeck/report_enums.h"
#include "tarnbeck/report_original_parameter.h"
#include "tarnbeck/report_page_instance.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

class TARNBECK_EXPORT Report final : public BoundObject {
 public:
  int16_t GetReport_REF() const { return report_ref_; }
  // The stored name, unconverted both ways.
  const std::u16string& GetReportName() const { return name_; }
  void PutReportName(const std::u16string& value) { name_ = value; }
  const std::u16string& GetReportFileNameOld() const { return file_name_old_; }
  const std::u16string& GetReportFileNameNew() const { return file_name_new_; }
  // 0 for a new report, 99 once reset and not loaded.
  ReportStatusEnum GetReportStatus() const { return status_; }
  void PutReportStatus(ReportStatusEnum value) { status_ = value; }
  int16_t GetPageInstanceCount() const;
  // The page instances in collection order, as they are now.
  std::shared_ptr<Enumerator> GetNewEnum() const;
  const std::u16string& GetReportUserContext() const { return user_context_; }
  void PutReportUserContext(const std::u16string& value) { user_context_ = value; }
  // Errors: 91 on a report that was never loaded.
  int16_t GetOriginalParameterCount() const;
  // By 1-based position (a number) or the decimal text of the definition ref.
  // Errors: 91 on a report never loaded; 9 for a position out of range; 5 for an absent key.
  std::shared_ptr<ReportOriginalParameter> OriginalParameterItem(const Variant& vIndex);
  // The page instance of the current page instance ref. Errors: 5 when the report has none with that
  // ref (0 after a plain LoadReport; a page instance of another report).
  std::shared_ptr<ReportPageInstance> CurrentPageInstance();
  // Loads the report with the user context "Unknown" and makes `theReportPageRef` current.
  void SetupReportToRender(int16_t theReportRef, int16_t theReportPageRef,
                           const std::u16string& strConnectionString = {});
  // "{render page}?{entries}&ParamCount={N}": every parameter of the page instance (the current one
  // when `ReportPageInstanceRef` is 0) by its pass name, each value with the MD5 check sum of the
  // value followed by `theGlobalHashKey`, dates also as day, month and year with their own sums.
  // With the setting RenderUrlSigningKey set, "&Expires={unix time}&Signature={HMAC-SHA256}" follow.
  // Changes nothing. Errors: 5 for a page instance the report does not have; 94 for a Null value.
  std::u16string ReportRenderURL(const std::u16string& theGlobalHashKey, int16_t ReportPageInstanceRef = 0) const;
  // The default member. Errors: 9 for a position out of range; 5 for an absent key.
  std::shared_ptr<ReportPageInstance> PageInstanceItem(const Variant& vIndex);
  // Resets, then loads the report's properties, page instances and definitions. An empty user
  // context becomes "Unknown"; a non-empty connection string is stored for the thread.
  // Errors: 3021 for an unknown report (the report is then reset, with its ref set); 94 for a null
  // column; 457 for a ref the store gives twice; 6 for a ref beyond 16 bits; the database's.
  void LoadReport(int16_t theReportRef, const std::u16string& theUserContext = {},
                  const std::u16string& theConnectionString = {});
  // Loads the report, adds a page instance numbered one past its highest page report ref, makes it
  // current and saves the report with every page instance.
  void CreateNewPageInstance(int16_t theReportRef, const std::u16string& thePageName,
                             const std::u16string& theUserContext = {}, const std::u16string& theConnectionString = {});
  // Updates the report row, then saves every page instance. Every text is checked before the first
  // write. Errors: 5 for a text the store cannot keep, 94 for a Null value, the database's.
  void SaveReport();

  // The page instances (C++ only).
  const KeyedCollection<std::shared_ptr<ReportPageInstance>>& page_instances() const { return page_instances_; }
  const std::u16string& render_page() const { return render_page_; }
  int16_t current_page_instance_ref() const { return current_page_instance_ref_; }

  const frame::MemberTable& Members() const override;

 private:
  using PageInstances = KeyedCollection<std::shared_ptr<ReportPageInstance>>;
  using OriginalParameters = KeyedCollection<std::shared_ptr<ReportOriginalParameter>>;

  void ResetReport();
  void AddPageInstance(int16_t ref);
  const ReportPageInstance& PageInstanceOf(int16_t ref) const;

  int16_t report_ref_ = 0;
  std::u16string name_;
  std::u16string file_name_old_;
  std::u16string file_name_new_;
  ReportStatusEnum status_ = static_cast<ReportStatusEnum>(0);
  PageInstances page_instances_;
  std::u16string user_context_;
  std::u16string render_page_;
  int16_t current_page_instance_ref_ = 0;
  std::unique_ptr<OriginalParameters> original_parameters_;  // made by the first reset
};

}  // namespace tarnbeck

#endif  // TARNBECK_REPORT_H_
