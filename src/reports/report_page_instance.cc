/*
 * Holds one page of a report: its row in the store, the parameter set that belongs to it, and two
 * in-memory collections of key and value pairs, temporary and user-defined. Loading reads the row
 * first and then lets the parameter set load itself with the refs found there. Saving checks the
 * texts, opens a transaction and writes the page before its parameters, because their links need
 * the page's ref. The two pair collections take no part in loading or saving.
 */
#include "tarnbeck/report_page_instance.h"

#include <utility>

#include "data/connection.h"
#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "frame/module_state.h"
#include "frame/writing_member.h"
#include "reports/collection_index.h"
#include "reports/report_store.h"
#include "reports/stored_text.h"
#include "tarnbeck/convert.h"

namespace tarnbeck {

using reports::DisplayForm;
using reports::Ref16;
using reports::StoredForm;

namespace {

using Pairs = KeyedCollection<std::shared_ptr<ReportPageInstanceTpParam>>;

// The last value for a key wins: adding "year" with 2001 and then with 2002 leaves one pair
// holding 2002. The old pair is replaced and not changed, so a caller still holding it keeps
// seeing 2001.
void AddPair(Pairs& pairs, const std::u16string& key, const std::u16string& value) {
  if (pairs.Contains(key)) {
    pairs.Remove(key);
  }
  auto pair = std::make_shared<ReportPageInstanceTpParam>();
  pair->PutParameterKey(key);
  pair->PutParameterValue(value);
  pairs.Add(std::move(pair), key);
}

// An absent key gives nullopt, which lets callers tell it from a key stored with an empty value.
std::optional<std::u16string> PairValue(const Pairs& pairs, const std::u16string& key) {
  if (!pairs.Contains(key)) {
    return std::nullopt;
  }
  return pairs.Get(key)->GetParameterValue();
}

}  // namespace

// The set exists from construction on, so the methods below use parameters_ without a null test.
ReportPageInstance::ReportPageInstance() : parameters_(std::make_shared<ReportParameterSet>()) {}

std::u16string ReportPageInstance::GetPageName() const { return DisplayForm(page_name_); }

std::u16string ReportPageInstance::GetReportPageUserContext() const { return DisplayForm(user_context_); }

// Tests the same converted texts that SaveCheckedPageInstance writes. The two must stay in step: a
// text converted differently there would reach the store unchecked. Report::SaveReport calls this
// for its pages before it writes anything.
void ReportPageInstance::CheckSavable() const {
  reports::RequireStorable(StoredForm(GetPageName()), u"the page name");
  reports::RequireStorable(StoredForm(user_context_), u"the user context");
  parameters_->CheckStorable();
}

void ReportPageInstance::SavePageInstance() {
  // Runs before the transaction starts, so an unfit text is refused with nothing written and no
  // ref changed.
  CheckSavable();
  reports::UndoOnLoss undo;
  undo.KeepRefs(*parameters_);
  // Tested before the save, which fills in the ref. For a new page both the page and its parameter
  // set go back to 0 on a loss; otherwise the next save would try to update a row that is not
  // there. A page that already had a ref keeps it.
  if (page_instance_ref_ == 0) {
    undo.Then([this] {
      page_instance_ref_ = 0;
      parameters_->RestorePageInstanceRef(0);
    });
  }
  // The page and its parameters with their links: one transaction.
  const frame::WritingMember member({});
  SaveCheckedPageInstance();
}

// Expects the caller to have run CheckSavable and to hold the transaction, as SavePageInstance and
// Report::SaveReport do. It opens its own connection from the module's connection string.
void ReportPageInstance::SaveCheckedPageInstance() {
  data::Connection connection;
  connection.Open(frame::CurrentModuleState().ConnectionString);
  std::u16string stored_name = StoredForm(GetPageName());
  std::u16string context = StoredForm(user_context_);
  // Ref 0 marks a page without a row. The first save inserts it and stores the returned ref, say
  // 12; the next save of the same object then updates row 12. The update sends the status but no
  // report ref, the insert the report ref but no status.
  if (page_instance_ref_ != 0) {
    data::Command update = reports::Procedure(
        connection, u"usp_updateReportPageInstance",
        {reports::IntegerIn(u"ReportPageInstanceRef", page_instance_ref_), reports::VarCharIn(u"PageName", stored_name),
         reports::IntegerIn(u"PageReportRef", page_report_ref_), reports::IntegerIn(u"PageReportStatus", status_),
         reports::VarCharIn(u"ContextUser", context)});
    update.Execute();
  } else {
    data::Command insert = reports::Procedure(
        connection, u"usp_insertNewPageInstance",
        {reports::ReturnValue(u"ReturnID"), reports::IntegerIn(u"ReportRef", report_ref_),
         reports::VarCharIn(u"PageName", stored_name), reports::IntegerIn(u"PageReportRef", page_report_ref_),
         reports::VarCharIn(u"ContextUser", context)});
    page_instance_ref_ = Ref16(Variant(reports::ExecuteReturning(insert)), u"page instance ref");
    // Must come before the parameters are saved: a set that holds parameters and still has page
    // ref 0 raises in RequirePageInstance.
    parameters_->AdoptPageInstanceRef(page_instance_ref_);
  }
  parameters_->SaveCheckedReportParameters();
  connection.Close();
}

void ReportPageInstance::LoadPageInstance(int16_t thePageInstanceRef, const std::u16string& theUserContext) {
  data::Connection connection;
  connection.Open(frame::CurrentModuleState().ConnectionString);
  data::Command command = reports::Procedure(connection, u"usp_getReportPageInstanceFromRptPgInstanceRef",
                                             {reports::IntegerIn(u"PageInstanceRef", thePageInstanceRef)});
  std::unique_ptr<data::Recordset> row = reports::OpenRows(command);
  page_instance_ref_ = thePageInstanceRef;
  report_ref_ = Ref16(row->Value(u"Report_REF"), u"report ref");
  page_name_ = ToText(row->Value(u"PageName"));
  page_report_ref_ = Ref16(row->Value(u"PageReport_REF"), u"page report ref");
  status_ = static_cast<ReportPageInstanceStatus>(ToInt32(row->Value(u"PageReportStatus")));
  // The context comes from the caller, not from the row, and is what a later save writes as
  // ContextUser.
  user_context_ = theUserContext;
  row->Close();
  // Needs report_ref_ from the row just read, because the set first loads the definitions of that
  // report and then the values stored for this page.
  parameters_->LoadReportParameters(thePageInstanceRef, report_ref_, user_context_);
  connection.Close();
}

void ReportPageInstance::AddTempParameter(const std::u16string& theKey, const std::u16string& theValue) {
  AddPair(temp_pairs_, theKey, theValue);
}

void ReportPageInstance::AddUserDefinedParameter(const std::u16string& theKey, const std::u16string& theValue) {
  AddPair(user_defined_pairs_, theKey, theValue);
}

// The index is a Variant handed to the shared collection helper, as in the removal and existence
// methods below, so the two pair collections are addressed in the same way.
std::shared_ptr<ReportPageInstanceTpParam> ReportPageInstance::PageInstanceTempParameterItem(const Variant& vIndex) {
  return reports::ItemByIndex(temp_pairs_, vIndex);
}

std::shared_ptr<ReportPageInstanceTpParam> ReportPageInstance::PageInstanceUserDefinedParameterItem(
    const Variant& vIndex) {
  return reports::ItemByIndex(user_defined_pairs_, vIndex);
}

void ReportPageInstance::RemoveTempParameter(const Variant& vIndex) { reports::RemoveByIndex(temp_pairs_, vIndex); }

void ReportPageInstance::RemoveUserDefinedParameter(const Variant& vIndex) {
  reports::RemoveByIndex(user_defined_pairs_, vIndex);
}

bool ReportPageInstance::CheckInstanceTempParameterExists(const Variant& vntIndexKey) const {
  return reports::HasIndex(temp_pairs_, vntIndexKey);
}

bool ReportPageInstance::CheckInstanceUserDefinedParameterExists(const Variant& vntIndexKey) const {
  return reports::HasIndex(user_defined_pairs_, vntIndexKey);
}

// Lookup for C++ callers by exact key, without a Variant. It is not in the member table;
// late-bound callers combine the existence check with the item method.
std::optional<std::u16string> ReportPageInstance::TempValue(const std::u16string& key) const {
  return PairValue(temp_pairs_, key);
}

std::optional<std::u16string> ReportPageInstance::UserDefinedValue(const std::u16string& key) const {
  return PairValue(user_defined_pairs_, key);
}

using frame::Arg;
using frame::Method;
using frame::Property;
using frame::PropertyGet;
using I = ReportPageInstance;

// The late-bound interface of ReportPageInstance, in slot order.
const frame::MemberTable& ReportPageInstance::Members() const {
  // Built on the first call and then shared by all pages. PageInstanceRef and ParameterSet are
  // offered for reading only: the ref is assigned by loading or saving, and the set is created
  // with the page. No default member is named here.
  static const frame::MemberTable table(
      u"ReportPageInstance",
      {
          PropertyGet<&I::GetReportPageInstanceRef>(u"ReportPageInstanceRef"),
          Property<&I::GetReportRef, &I::PutReportRef>(u"ReportRef"),
          Property<&I::GetPageName, &I::PutPageName>(u"PageName"),
          Property<&I::GetPageReportRef, &I::PutPageReportRef>(u"PageReportRef"),
          Property<&I::GetPageReportStatus, &I::PutPageReportStatus>(u"PageReportStatus"),
          PropertyGet<&I::GetParameterSet>(u"ParameterSet"),
          Property<&I::GetReportPageUserContext, &I::PutReportPageUserContext>(u"ReportPageUserContext"),
          Method<&I::SavePageInstance>(u"SavePageInstance"),
          Method<&I::LoadPageInstance>(u"LoadPageInstance", {Arg(u"thePageInstanceRef"), Arg(u"theUserContext")}),
          Method<&I::AddTempParameter>(u"AddTempParameter", {Arg(u"theKey"), Arg(u"theValue")}),
          Method<&I::AddUserDefinedParameter>(u"AddUserDefinedParameter", {Arg(u"theKey"), Arg(u"theValue")}),
          Method<&I::PageInstanceTempParameterItem>(u"PageInstanceTempParameterItem", {Arg(u"vIndex")}),
          Method<&I::PageInstanceUserDefinedParameterItem>(u"PageInstanceUserDefinedParameterItem", {Arg(u"vIndex")}),
          Method<&I::RemoveTempParameter>(u"RemoveTempParameter", {Arg(u"vIndex")}),
          Method<&I::RemoveUserDefinedParameter>(u"RemoveUserDefinedParameter", {Arg(u"vIndex")}),
          Method<&I::CheckInstanceTempParameterExists>(u"CheckInstanceTempParameterExists", {Arg(u"vntIndexKey")}),
          Method<&I::CheckInstanceUserDefinedParameterExists>(u"CheckInstanceUserDefinedParameterExists",
                                                              {Arg(u"vntIndexKey")}),
      });
  return table;
}

TARNBECK_REGISTER_CLASS(ReportPageInstance)

}  // namespace tarnbeck
