/*
 * Loads a report with its pages and original parameter definitions from the report store through
 * stored procedures, and writes the report, its pages and their parameters back in one
 * transaction. LoadReport has to come first: it empties the object and then fills the fields that
 * the lookups and the save read. Pages are keyed by the text of their ref, and the current page is
 * remembered as a ref that is looked up on demand. Creating a page reloads the report, inserts the
 * page, reads it back into the collection and then saves the whole report.
 */
#include "tarnbeck/report.h"

#include <string>
#include <utility>

#include "data/connection.h"
#include "data/data_errors.h"
#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "frame/item_enumerator.h"
#include "frame/module_state.h"
#include "frame/writing_member.h"
#include "reports/collection_index.h"
#include "reports/report_store.h"
#include "reports/stored_text.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck {

using reports::KeyOf;
using reports::Ref16;

namespace {

data::Command ByReportRef(data::Connection& connection, std::u16string_view procedure, int16_t report_ref) {
  return reports::Procedure(connection, procedure, {reports::IntegerIn(u"ReportRef", report_ref)});
}

}  // namespace

int16_t Report::GetPageInstanceCount() const { return static_cast<int16_t>(page_instances_.Count()); }

std::shared_ptr<Enumerator> Report::GetNewEnum() const { return frame::ItemEnumerator::Over(page_instances_); }

int16_t Report::GetOriginalParameterCount() const {
  // ResetReport creates this collection, so a null pointer means that no load has been started,
  // while a loaded report without definitions counts 0.
  if (!original_parameters_) {
    Raise(err::kObjectNotSet, u"the report has not been loaded");
  }
  return static_cast<int16_t>(original_parameters_->Count());
}

std::shared_ptr<ReportOriginalParameter> Report::OriginalParameterItem(const Variant& vIndex) {
  if (!original_parameters_) {
    Raise(err::kObjectNotSet, u"the report has not been loaded");
  }
  return reports::ItemByIndex(*original_parameters_, vIndex);
}

// Checks membership before the lookup, so a ref outside this report raises kInvalidArgument with
// both the report and the page named in the message.
const ReportPageInstance& Report::PageInstanceOf(int16_t ref) const {
  std::u16string key = KeyOf(ref);
  if (!page_instances_.Contains(key)) {
    Raise(err::kInvalidArgument, u"report " + KeyOf(report_ref_) + u" has no page instance " + key);
  }
  return *page_instances_.Get(key);
}

std::shared_ptr<ReportPageInstance> Report::CurrentPageInstance() {
  // Called only for its check: it raises when the current ref names no page of this report. The
  // shared pointer itself has to come from the collection, since PageInstanceOf returns a plain
  // reference.
  PageInstanceOf(current_page_instance_ref_);
  return page_instances_.Get(KeyOf(current_page_instance_ref_));
}

void Report::SetupReportToRender(int16_t theReportRef, int16_t theReportPageRef,
                                 const std::u16string& strConnectionString) {
  LoadReport(theReportRef, std::u16string(), strConnectionString);
  // Must follow LoadReport, whose reset puts the current page back to 0. The ref is not checked
  // here; one that belongs to another report raises later, in CurrentPageInstance.
  current_page_instance_ref_ = theReportPageRef;
}

std::shared_ptr<ReportPageInstance> Report::PageInstanceItem(const Variant& vIndex) {
  return reports::ItemByIndex(page_instances_, vIndex);
}

void Report::ResetReport() {
  report_ref_ = 0;
  name_.clear();
  file_name_old_.clear();
  file_name_new_.clear();
  user_context_.clear();
  render_page_.clear();
  status_ = rsRepStatusUnknown;
  page_instances_.Clear();
  // A fresh, empty collection rather than null: from here on the parameter accessors treat the
  // report as loaded.
  original_parameters_ = std::make_unique<OriginalParameters>();
  current_page_instance_ref_ = 0;
}

// Reads the page from the store by its ref instead of taking a ready object, and hands it the
// report's user context, so user_context_ must be set before the first call.
void Report::AddPageInstance(int16_t ref) {
  auto page = std::make_shared<ReportPageInstance>();
  page->LoadPageInstance(ref, user_context_);
  page_instances_.Add(std::move(page), KeyOf(ref));
}

// Replaces the whole content of the object. The reset comes before the first query, so a load that
// fails does not bring back the report held earlier; a caller that needs the old one should load
// into a second object.
void Report::LoadReport(int16_t theReportRef, const std::u16string& theUserContext,
                        const std::u16string& theConnectionString) {
  ResetReport();
  // Comes before Open, because the connection string is then read from the module state and not
  // from the argument.
  frame::ApplyConnectionString(theConnectionString);
  data::Connection connection;
  connection.Open(frame::CurrentModuleState().ConnectionString);

  data::Command props = ByReportRef(connection, u"usp_getReportPropsFromReportRef", theReportRef);
  std::unique_ptr<data::Recordset> rows = reports::OpenRows(props);
  report_ref_ = theReportRef;
  if (rows->Eof()) {
    data::RaiseData(data::dberr::kNoCurrentRecord,
                    u"report " + KeyOf(theReportRef) + u" does not exist in the report store");
  }
  name_ = ToText(rows->Value(u"ReportName"));
  file_name_old_ = ToText(rows->Value(u"ReportFileNameOld"));
  file_name_new_ = ToText(rows->Value(u"ReportFileNameNew"));
  render_page_ = ToText(rows->Value(u"ASPFileNameNew"));
  status_ = static_cast<ReportStatusEnum>(ToInt32(rows->Value(u"ReportStatus")));
  // Set before the pages are loaded, since AddPageInstance passes it on to them. With no context
  // given, the report and its pages carry "Unknown".
  user_context_ = theUserContext.empty() ? std::u16string(u"Unknown") : theUserContext;
  rows->Close();

  data::Command pages = ByReportRef(connection, u"usp_getReportPageInstsRefFromReportRef", theReportRef);
  rows = reports::OpenRows(pages);
  // Each pass opens further connections of its own inside LoadPageInstance while this recordset is
  // still being read.
  for (; !rows->Eof(); rows->MoveNext()) {
    AddPageInstance(Ref16(rows->Value(u"ReportPageInstance_Ref"), u"page instance ref"));
  }
  rows->Close();

  data::Command definitions = ByReportRef(connection, u"usp_getReportDefParamPropsFromReportRef", theReportRef);
  rows = reports::OpenRows(definitions);
  for (; !rows->Eof(); rows->MoveNext()) {
    auto definition = std::make_shared<ReportOriginalParameter>();
    int16_t definition_ref = Ref16(rows->Value(u"ReportParameterDefinition_REF"), u"definition ref");
    definition->PutReportParameterDefinitionRef(definition_ref);
    definition->PutReportRef(Ref16(rows->Value(u"Report_REF"), u"report ref"));
    definition->PutParameterName(ToText(rows->Value(u"Parametername")));
    definition->PutParameterPassName(ToText(rows->Value(u"parameterpassname")));
    definition->PutParameterDefaultValue(ToText(rows->Value(u"ParameterDefaultValue")));
    definition->PutParameterValueType(
        static_cast<ReportParameterDataType>(ToInt32(rows->Value(u"ParameterValueType"))));
    definition->PutParameterOrder(Ref16(rows->Value(u"ParameterOrder"), u"parameter order"));
    definition->PutParameterPrompt(ToText(rows->Value(u"ParameterPrompt")));
    // Keyed by definition ref, not by parameter order or name: definition 7 is found under the
    // text form of 7, whatever its ParameterOrder.
    original_parameters_->Add(std::move(definition), KeyOf(definition_ref));
  }
  rows->Close();
  connection.Close();
}

void Report::CreateNewPageInstance(int16_t theReportRef, const std::u16string& thePageName,
                                   const std::u16string& theUserContext, const std::u16string& theConnectionString) {
  // Declared ahead of undo because the undo step captures it by reference and must still find it
  // alive. It stays 0 until the page has been saved.
  int16_t new_ref = 0;
  reports::UndoOnLoss undo;
  undo.Then([&] {
    // The page's row was rolled back: the report must not go on naming it.
    if (new_ref != 0 && page_instances_.Contains(KeyOf(new_ref))) page_instances_.Remove(KeyOf(new_ref));
    // For a new page 12 that was lost, a current ref of 12 goes back to 0, while a current ref
    // naming another page is kept. The Contains test above covers a failure between the save and
    // the reload, when the ref is known but the page is not yet in the collection.
    if (current_page_instance_ref_ == new_ref) current_page_instance_ref_ = 0;
  });
  // The next page number, the page with its parameter links, and the report's save: one transaction
  // (which also keeps two writers from taking the same page number).
  frame::WritingMember member({}, theConnectionString);
  LoadReport(theReportRef, theUserContext, frame::CurrentModuleState().ConnectionString);
  // Has to follow LoadReport, which builds new page objects with new parameter sets, and precede
  // SaveReport, which can give those parameters new refs.
  for (const std::shared_ptr<ReportPageInstance>& page : page_instances_) undo.KeepRefs(*page->GetParameterSet());

  data::Connection connection;
  connection.Open(frame::CurrentModuleState().ConnectionString);
  data::Command next = ByReportRef(connection, u"usp_getnextPageInstanceRefFromReportRef", theReportRef);
  std::unique_ptr<data::Recordset> row = reports::OpenRows(next);
  int32_t highest = ToInt32(row->Value(u"maxPageReport_Ref"));
  row->Close();
  // The sum is formed in 32 bits before it is narrowed: a highest number of 4 gives page 5, and
  // 32767 gives 32768, which reaches Ref16 without wrapping.
  int16_t page_report_ref = Ref16(Variant(highest + 1), u"page report ref");

  auto page = std::make_shared<ReportPageInstance>();
  page->PutPageName(thePageName);
  page->PutReportRef(theReportRef);
  page->PutPageReportRef(page_report_ref);
  page->PutReportPageUserContext(theUserContext);
  page->SavePageInstance();
  new_ref = page->GetReportPageInstanceRef();
  // This object served only to insert the row. The report gets its own copy, read back from the
  // store with its parameters filled in by LoadPageInstance.
  page.reset();
  AddPageInstance(new_ref);
  current_page_instance_ref_ = new_ref;
  // The new page already has a ref, so this save updates its row instead of inserting a second
  // one, and inserts the parameters that have no row yet.
  SaveReport();
  connection.Close();
}

void Report::SaveReport() {
  std::u16string stored_name = reports::StoredForm(reports::DisplayForm(name_));
  std::u16string context = reports::StoredForm(user_context_);
  reports::RequireStorable(stored_name, u"the report name");
  reports::RequireStorable(context, u"the user context");
  // Every page is checked before the first write, because the loop further down calls
  // SaveCheckedPageInstance, which does not repeat the check.
  for (const std::shared_ptr<ReportPageInstance>& page : page_instances_) {
    page->CheckSavable();
  }
  reports::UndoOnLoss undo;
  // Only parameter refs are kept here: the pages came in through AddPageInstance with refs from
  // the store, so saving them assigns no new page ref.
  for (const std::shared_ptr<ReportPageInstance>& page : page_instances_) undo.KeepRefs(*page->GetParameterSet());
  // The report, its pages and their parameters: one transaction, so that a failure or a crash
  // part-way leaves no page holding the values of two saves.
  const frame::WritingMember member({});
  data::Connection connection;
  connection.Open(frame::CurrentModuleState().ConnectionString);
  data::Command update =
      reports::Procedure(connection, u"usp_updateReport",
                         {reports::IntegerIn(u"ReportRef", report_ref_), reports::VarCharIn(u"ReportName", stored_name),
                          reports::IntegerIn(u"ReportStatus", status_), reports::VarCharIn(u"ContextUser", context)});
  update.Execute();
  int16_t count = static_cast<int16_t>(page_instances_.Count());
  // At counts positions from 1, hence the start at 1 and the inclusive bound.
  for (int16_t position = 1; position <= count; ++position) {
    page_instances_.At(position)->SaveCheckedPageInstance();
  }
  connection.Close();
}

using frame::Arg;
using frame::Method;
using frame::Opt;
using frame::Property;
using frame::PropertyGet;
using R = Report;

// The late-bound interface of Report, in slot order; PageInstanceItem is its default member.
const frame::MemberTable& Report::Members() const {
  // Built once, on the first call, and shared by all reports. The names are what late-bound
  // callers use, and Opt marks the arguments they may leave out, so renaming or reordering an
  // entry changes the public interface.
  static const frame::MemberTable table(
      u"Report",
      {
          PropertyGet<&R::GetReport_REF>(u"Report_REF"),
          Property<&R::GetReportName, &R::PutReportName>(u"ReportName"),
          PropertyGet<&R::GetReportFileNameOld>(u"ReportFileNameOld"),
          PropertyGet<&R::GetReportFileNameNew>(u"ReportFileNameNew"),
          Property<&R::GetReportStatus, &R::PutReportStatus>(u"ReportStatus"),
          PropertyGet<&R::GetPageInstanceCount>(u"PageInstanceCount"),
          PropertyGet<&R::GetNewEnum>(u"NewEnum"),
          Property<&R::GetReportUserContext, &R::PutReportUserContext>(u"ReportUserContext"),
          PropertyGet<&R::GetOriginalParameterCount>(u"OriginalParameterCount"),
          Method<&R::OriginalParameterItem>(u"OriginalParameterItem", {Arg(u"vIndex")}),
          Method<&R::CurrentPageInstance>(u"CurrentPageInstance"),
          Method<&R::SetupReportToRender>(
              u"SetupReportToRender", {Arg(u"theReportRef"), Arg(u"theReportPageRef"), Opt(u"strConnectionString")}),
          Method<&R::ReportRenderURL>(u"ReportRenderURL", {Arg(u"theGlobalHashKey"), Opt(u"ReportPageInstanceRef")}),
          Method<&R::PageInstanceItem>(u"PageInstanceItem", {Arg(u"vIndex")}),
          Method<&R::LoadReport>(u"LoadReport",
                                 {Arg(u"theReportRef"), Opt(u"theUserContext"), Opt(u"theConnectionString")}),
          Method<&R::CreateNewPageInstance>(
              u"CreateNewPageInstance",
              {Arg(u"theReportRef"), Arg(u"thePageName"), Opt(u"theUserContext"), Opt(u"theConnectionString")}),
          Method<&R::SaveReport>(u"SaveReport"),
      },
      u"PageInstanceItem");
  return table;
}

TARNBECK_REGISTER_CLASS(Report)

}  // namespace tarnbeck
