/*
 * Keeps the parameters of one report page, at most one per parameter definition, and moves them
 * between memory and the report store. Loading first lays down the defaults of the report's
 * definitions and then replaces them with the values stored for the page. Saving checks the whole
 * set, then inserts or updates each parameter and links it to the page. Reads go through a shared
 * connection held in the module state, which a scope object has to set up first; writes open a
 * connection of their own.
 */
#include "tarnbeck/report_parameter_set.h"

#include <string>
#include <utility>
#include <vector>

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
using reports::StoredForm;

namespace {

// The seven value parameters of the insert and update procedures, as the parameter will be stored.
struct StoredValues {
  std::u16string name;
  std::u16string value;
  std::u16string prompt;
};

// Used by both the check and the save, so what was checked is what gets written. Of the three
// texts only the value is a Variant that goes through ToText, which raises kInvalidUseOfNull when
// it is Null.
StoredValues StoredValuesOf(const ReportParameter& parameter) {
  return StoredValues{StoredForm(parameter.GetParameterName()), StoredForm(ToText(parameter.GetParameterValue())),
                      StoredForm(parameter.GetParameterPrompt())};
}

// Hands out the connection that ReportConnectionScope provides. LoadReportParameters and
// AddParameter create such a scope first; without an open connection this raises kObjectClosed
// instead of opening one.
data::Connection& ReportConnection() {
  const std::shared_ptr<data::Connection>& connection = frame::CurrentModuleState().ReportConnection;
  if (!connection || !connection->IsOpen()) {
    data::RaiseData(data::dberr::kObjectClosed, u"ModuleState.ReportConnection holds no open connection");
  }
  return *connection;
}

}  // namespace

std::shared_ptr<Enumerator> ReportParameterSet::GetNewEnum() const { return frame::ItemEnumerator::Over(parameters_); }

int16_t ReportParameterSet::GetParameterCount() const { return static_cast<int16_t>(parameters_.Count()); }

void ReportParameterSet::LoadReportParameters(int16_t theReportPageInstanceRef, int16_t theReportRef,
                                              const std::u16string& theUserContext) {
  // Has to stay alive for the whole method, since each privAddParameter call below fetches the
  // shared connection again.
  reports::ReportConnectionScope scope(frame::CurrentModuleState().ConnectionString);
  ClearReportParameters();
  // Set before the first parameter is added, because privAddParameter stamps this context on each
  // one.
  user_context_ = theUserContext;
  page_instance_ref_ = theReportPageInstanceRef;
  data::Connection& connection = ReportConnection();

  data::Command definitions = reports::Procedure(connection, u"usp_getReportDefRefsFromReportRef",
                                                 {reports::IntegerIn(u"ReportRef", theReportRef)});
  std::unique_ptr<data::Recordset> rows = reports::OpenRows(definitions);
  // First pass: every definition gets an entry with its default value, parameter ref 0, not
  // user-defined and not public. The default is handed on unconverted, so a Null one does not stop
  // the load; CheckStorable refuses it if it is still Null at save time. Each pass runs another
  // query on the same connection while this recordset is open.
  for (; !rows->Eof(); rows->MoveNext()) {
    privAddParameter(Ref16(rows->Value(u"ReportParameterDefinition_REF"), u"definition ref"), false,
                     ToText(rows->Value(u"ParameterName")), rows->Value(u"ParameterDefaultValue"),
                     ToText(rows->Value(u"ParameterPrompt")),
                     static_cast<ReportParameterDataType>(ToInt32(rows->Value(u"ParameterValueType"))), 0, false);
  }
  rows->Close();

  data::Command stored = reports::Procedure(connection, u"usp_getReportParameterPropsFromPageInstanceRef",
                                            {reports::IntegerIn(u"PageInstanceRef", page_instance_ref_)});
  rows = reports::OpenRows(stored);
  // Second pass: a stored row takes the place of the default with the same definition ref. With
  // definitions 7 and 8 and a stored row 41 for definition 8, the set ends up with 7 at its
  // default and ref 0, and 8 with its stored value and ref 41. A later save then inserts a row for
  // 7 and updates row 41.
  for (; !rows->Eof(); rows->MoveNext()) {
    privAddParameter(Ref16(rows->Value(u"ReportParameterDefinition_REF"), u"definition ref"),
                     ToBool(rows->Value(u"rpParameterUserDefined")), ToText(rows->Value(u"rpParametername")),
                     rows->Value(u"rpparametervalue"), ToText(rows->Value(u"ParameterPrompt")),
                     static_cast<ReportParameterDataType>(ToInt32(rows->Value(u"rpparameterValueType"))),
                     Ref16(rows->Value(u"reportparameter_REF"), u"parameter ref"),
                     ToBool(rows->Value(u"parameterpublic")));
  }
  rows->Close();
}

// Wraps privAddParameter in a connection scope for callers outside a load. The parameter gets the
// context of the last load, and one already held for the same definition is replaced.
void ReportParameterSet::AddParameter(int16_t theParameterDefRef, bool theParameterUserDefined,
                                      const std::u16string& theParameterName, const Variant& theParameterValue,
                                      const std::u16string& theParameterPrompt,
                                      ReportParameterDataType theParameterDataType, int16_t theParameterRef,
                                      bool theParameterPublic) {
  reports::ReportConnectionScope scope(frame::CurrentModuleState().ConnectionString);
  privAddParameter(theParameterDefRef, theParameterUserDefined, theParameterName, theParameterValue, theParameterPrompt,
                   theParameterDataType, theParameterRef, theParameterPublic);
}

// Combines the caller's values with the definition read from the store, so each parameter carries
// both its own name, value and prompt and the definition's. It needs the shared connection to be
// open already; late-bound callers can reach it too and must see to that themselves.
void ReportParameterSet::privAddParameter(int16_t theParameterDefRef, bool theParameterUserDefined,
                                          const std::u16string& theParameterName, const Variant& theParameterValue,
                                          const std::u16string& theParameterPrompt,
                                          ReportParameterDataType theParameterDataType, int16_t theParameterRef,
                                          bool theParameterPublic) {
  std::u16string key = KeyOf(theParameterDefRef);
  data::Command definition = reports::Procedure(ReportConnection(), u"usp_getReportDefParamPropsFromReportDefRef",
                                                {reports::IntegerIn(u"ParameterDefinitionRef", theParameterDefRef)});
  std::unique_ptr<data::Recordset> row = reports::OpenRows(definition);
  // A parameter cannot exist without its definition. Raising here leaves the set as it was.
  if (row->Eof()) {
    data::RaiseData(data::dberr::kNoCurrentRecord,
                    u"parameter definition " + key + u" does not exist in the report store");
  }
  auto parameter = std::make_shared<ReportParameter>();
  parameter->PutParameterRef(theParameterRef);
  parameter->PutParameterDefinitionRef(theParameterDefRef);
  parameter->PutParameterUserDefined(theParameterUserDefined);
  parameter->PutParameterName(theParameterName);
  parameter->PutParameterValue(theParameterValue);
  parameter->PutParameterPrompt(theParameterPrompt);
  parameter->PutParameterDataType(theParameterDataType);
  parameter->PutParameterDefName(ToText(row->Value(u"ParameterName")));
  parameter->PutParameterDefPassName(ToText(row->Value(u"ParameterPassName")));
  // A definition without a default value is no error here: the value, not its copy, decides.
  parameter->PutParameterDefDefaultValue(ToTextNullAsEmpty(row->Value(u"ParameterDefaultValue")));
  parameter->PutParameterDefValueType(static_cast<ReportParameterDataType>(ToInt32(row->Value(u"ParameterValueType"))));
  parameter->PutParameterDefOrder(Ref16(row->Value(u"ParameterOrder"), u"parameter order"));
  parameter->PutParameterDefPrompt(ToText(row->Value(u"ParameterPrompt")));
  parameter->PutParameterUserContext(user_context_);
  parameter->PutParameterPublic(theParameterPublic);
  row->Close();
  // The old entry goes only after the new one is complete, so a failed conversion above does not
  // lose it. The removal keeps the rule of one parameter per definition.
  if (parameters_.Contains(key)) {
    parameters_.Remove(key);
  }
  parameters_.Add(std::move(parameter), key);
}

// Empties the memory only: no rows are deleted, and the page ref and user context stay, so
// parameters added afterwards still belong to the same page.
void ReportParameterSet::ClearReportParameters() { parameters_.Clear(); }

std::shared_ptr<ReportParameter> ReportParameterSet::Item(const Variant& vIndex) {
  return reports::ItemByIndex(parameters_, vIndex);
}

// Fills in the ref of a newly inserted page. A set that already belongs to a page, through
// loading, keeps its ref: with 12 held, a call with 15 changes nothing.
void ReportParameterSet::AdoptPageInstanceRef(int16_t ref) {
  if (page_instance_ref_ == 0) {
    page_instance_ref_ = ref;
  }
}

// Goes through the whole set before anything is written, so one unfit parameter stops the save as
// a whole. Messages name the parameter by its definition ref, since its own ref may still be 0.
void ReportParameterSet::CheckStorable() const {
  reports::RequireStorable(StoredForm(user_context_), u"the user context");
  for (const std::shared_ptr<ReportParameter>& parameter : parameters_) {
    std::u16string which = u" of parameter " + KeyOf(parameter->GetParameterDefinitionRef());
    try {
      StoredValues values = StoredValuesOf(*parameter);
      reports::RequireStorable(values.name, u"the name" + which);
      reports::RequireStorable(values.value, u"the value" + which);
      reports::RequireStorable(values.prompt, u"the prompt" + which);
    } catch (const Error& error) {
      // A Null value is reported again with the parameter named, because the conversion error
      // cannot say which one it was. Other errors pass through unchanged.
      if (error.number() != err::kInvalidUseOfNull) {
        throw;
      }
      Raise(err::kInvalidUseOfNull, u"the value" + which + u" is Null");
    }
  }
}

void ReportParameterSet::RequirePageInstance() const {
  // An empty set passes even without a page, as there is nothing to link.
  if (parameters_.Count() > 0 && page_instance_ref_ == 0) {
    Raise(err::kInvalidArgument,
          u"the parameter set belongs to no page instance: load it for its page instance, or save that page "
          u"instance, before saving its parameters");
  }
}

// Both checks come before the transaction, and the refs are kept before the save can assign new
// ones. Pages do not come this way: they call SaveCheckedReportParameters inside their own
// transaction.
void ReportParameterSet::SaveReportParameters() {
  RequirePageInstance();
  CheckStorable();
  reports::UndoOnLoss undo;
  undo.KeepRefs(*this);
  // The parameters and their links: one transaction.
  const frame::WritingMember member({});
  SaveCheckedReportParameters();
}

void ReportParameterSet::SaveCheckedReportParameters() {
  // Repeated here because a page save enters at this point, past the check in
  // SaveReportParameters.
  RequirePageInstance();
  data::Connection connection;
  connection.Open(frame::CurrentModuleState().ConnectionString);
  // The set's context is written for all its parameters, not the copy stamped on each when it was
  // added.
  std::u16string context = StoredForm(user_context_);
  std::u16string unfit;
  int16_t count = static_cast<int16_t>(parameters_.Count());
  for (int16_t position = 1; position <= count; ++position) {
    ReportParameter& parameter = *parameters_.At(position);
    StoredValues values = StoredValuesOf(parameter);
    // One list for both branches, so insert and update send the same values. The identifying
    // parameter is put in front of them: the row ref for the update, the return value for the
    // insert.
    auto value_parameters = {reports::VarCharIn(u"ParameterName", values.name),
                             reports::VarCharIn(u"ParameterValue", values.value),
                             reports::VarCharIn(u"ParameterPrompt", values.prompt),
                             reports::BooleanIn(u"ParameterUserDefined", parameter.GetParameterUserDefined()),
                             reports::IntegerIn(u"ParameterValueType", parameter.GetParameterDataType()),
                             reports::VarCharIn(u"ParameterContextRef", context),
                             reports::BooleanIn(u"ParameterPublic", parameter.GetParameterPublic())};
    // Held in 32 bits, wider than the parameter's own ref, so that a large new row ref still
    // reaches the cross-reference call whole.
    int32_t row_ref = parameter.GetParameterRef();
    if (row_ref != 0) {
      data::Command update =
          reports::Procedure(connection, u"usp_updateReportParameter", {reports::IntegerIn(u"ParameterRef", row_ref)});
      for (const data::Parameter& value : value_parameters) {
        update.Append(value);
      }
      update.Execute();
    } else {
      data::Command insert =
          reports::Procedure(connection, u"usp_insertNewReportParameter", {reports::ReturnValue(u"ReturnParamID")});
      for (const data::Parameter& value : value_parameters) {
        insert.Append(value);
      }
      row_ref = reports::ExecuteReturning(insert);
    }
    // Runs after updates as well as inserts, and needs row_ref, so it cannot move ahead of them.
    data::Command xref = reports::Procedure(
        connection, u"usp_updateXrefReportParamTable",
        {reports::IntegerIn(u"ReportPageInstanceRef", page_instance_ref_),
         reports::IntegerIn(u"ReportParameterDefRef", parameter.GetParameterDefinitionRef()),
         reports::IntegerIn(u"ReportParameterRef", row_ref), reports::VarCharIn(u"UserContext", context)});
    xref.Execute();
    if (parameter.GetParameterRef() == 0) {
      // The new row's identity stays with the parameter, so a later save updates that row.
      if (row_ref >= INT16_MIN && row_ref <= INT16_MAX) {
        // Reached only for refs that fit in 16 bits. A new ref of 40000 does not: the parameter
        // stays at 0, and the first such ref is remembered for the error below.
        parameter.PutParameterRef(static_cast<int16_t>(row_ref));
      } else if (unfit.empty()) {
        unfit = FromUtf8(std::to_string(row_ref));
      }
    }
  }
  connection.Close();
  // Raised only after the loop, so one ref that is too large does not keep the remaining
  // parameters from being processed.
  if (!unfit.empty()) {
    Raise(err::kOverflow, u"parameter ref " + unfit +
                              u" is beyond the 16-bit references of the report store; the row and its "
                              u"cross-reference are saved, the parameter keeps ParameterRef 0");
  }
}

using frame::Arg;
using frame::Method;
using frame::Opt;
using frame::PropertyGet;
using S = ReportParameterSet;

// The late-bound interface of ReportParameterSet, in slot order; Item is its default member.
const frame::MemberTable& ReportParameterSet::Members() const {
  // Built on the first call and shared by all sets. The last two arguments of AddParameter and
  // privAddParameter are optional, and "Item" at the end must match the name of an entry, as it
  // names the default member.
  static const frame::MemberTable table(
      u"ReportParameterSet",
      {
          PropertyGet<&S::GetNewEnum>(u"NewEnum"),
          PropertyGet<&S::GetParameterCount>(u"ParameterCount"),
          Method<&S::LoadReportParameters>(u"LoadReportParameters", {Arg(u"theReportPageInstanceRef"),
                                                                     Arg(u"theReportRef"), Arg(u"theUserContext")}),
          Method<&S::AddParameter>(
              u"AddParameter", {Arg(u"theParameterDefRef"), Arg(u"theParameterUserDefined"), Arg(u"theParameterName"),
                                Arg(u"theParameterValue"), Arg(u"theParameterPrompt"), Arg(u"theParameterDataType"),
                                Opt(u"theParameterRef"), Opt(u"theParameterPublic")}),
          Method<&S::privAddParameter>(
              u"privAddParameter", {Arg(u"theParameterDefRef"), Arg(u"theParameterUserDefined"),
                                    Arg(u"theParameterName"), Arg(u"theParameterValue"), Arg(u"theParameterPrompt"),
                                    Arg(u"theParameterDataType"), Opt(u"theParameterRef"), Opt(u"theParameterPublic")}),
          Method<&S::ClearReportParameters>(u"ClearReportParameters"),
          Method<&S::Item>(u"Item", {Arg(u"vIndex")}),
          Method<&S::SaveReportParameters>(u"SaveReportParameters"),
      },
      u"Item");
  return table;
}

TARNBECK_REGISTER_CLASS(ReportParameterSet)

}  // namespace tarnbeck
