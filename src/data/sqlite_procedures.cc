/*
 * Runs the report store's named procedures on SQLite by mapping each name to a parameter list and
 * a C++ function holding its SQL. A call first resolves the name in a table, then converts the
 * arguments one by one to the declared types, and checks their number before a statement runs. The
 * function receives them as a plain vector, so the position in the parameter list is the only link
 * between an argument and its placeholder. Reads give back a cursor; writes give null, and the two
 * inserts also pass the new row's id out through `ret`. That value is copied into the return-value
 * parameters only after the function has succeeded.
 */
#include "data/sqlite_procedures.h"

#include <cmath>

#include "data/data_errors.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {

namespace {

// The types a declared parameter can have here. Convert turns them into a 32-bit integer, a text,
// and an integer 0 or 1 respectively; a null stays null for all three.
enum class ArgType { kInt, kVarChar, kBit };

struct ArgSpec {
  const char16_t* name;  // as the T-SQL procedure declares it, without '@'
  ArgType type;
};

using Args = std::vector<Variant>;

// A procedure body: runs its statements on `db` with the converted arguments; sets `ret` to the
// procedure's return value (0 unless it returns an identity) and gives its rows, or null.
using Body = std::unique_ptr<Cursor> (*)(SqliteStatements& db, const Args& a, int32_t& ret);

struct Procedure {
  const char16_t* name;
  // In call order: entry i describes the argument that the body reads as a[i]. Changing the order
  // or the number here means changing the body's binds as well.
  std::vector<ArgSpec> args;
  Body body;
};

// The reference breaks ties in parameter_order, so definitions with equal order values come back
// in the same sequence each time.
std::unique_ptr<Cursor> GetReportDefRefsFromReportRef(SqliteStatements& db, const Args& a, int32_t&) {
  return db.Query(
      "SELECT report_parameter_definition_ref AS ReportParameterDefinition_REF, parameter_name AS ParameterName, "
      "parameter_default_value AS ParameterDefaultValue, parameter_prompt AS ParameterPrompt, "
      "parameter_value_type AS ParameterValueType FROM report_parameter_definition WHERE report_ref = ? "
      "ORDER BY parameter_order, report_parameter_definition_ref",
      a);
}

// Values come from the parameter rows; the definition is joined only for its order. The inner join
// drops a link whose parameter row does not exist, while the left join keeps one whose definition
// is gone. Such a row has a null parameter_order, which SQLite sorts before the numbers.
std::unique_ptr<Cursor> GetReportParameterPropsFromPageInstanceRef(SqliteStatements& db, const Args& a, int32_t&) {
  return db.Query(
      "SELECT x.report_parameter_definition_ref AS ReportParameterDefinition_REF, "
      "p.parameter_user_defined AS rpParameterUserDefined, p.parameter_name AS rpParametername, "
      "p.parameter_value AS rpparametervalue, p.parameter_prompt AS ParameterPrompt, "
      "p.parameter_value_type AS rpparameterValueType, p.report_parameter_ref AS reportparameter_REF, "
      "p.parameter_public AS parameterpublic "
      "FROM report_page_instance_parameter x "
      "JOIN report_parameter p ON p.report_parameter_ref = x.report_parameter_ref "
      "LEFT JOIN report_parameter_definition d ON d.report_parameter_definition_ref = x.report_parameter_definition_ref "
      "WHERE x.report_page_instance_ref = ? "
      "ORDER BY d.parameter_order, x.report_page_instance_parameter_ref",
      a);
}

std::unique_ptr<Cursor> GetReportDefParamPropsFromReportDefRef(SqliteStatements& db, const Args& a, int32_t&) {
  return db.Query(
      "SELECT parameter_name AS ParameterName, parameter_pass_name AS ParameterPassName, "
      "parameter_default_value AS ParameterDefaultValue, parameter_value_type AS ParameterValueType, "
      "parameter_order AS ParameterOrder, parameter_prompt AS ParameterPrompt "
      "FROM report_parameter_definition WHERE report_parameter_definition_ref = ?",
      a);
}

// The seven arguments are bound as they arrive, so kParameterValues must keep the order of this
// column list.
std::unique_ptr<Cursor> InsertNewReportParameter(SqliteStatements& db, const Args& a, int32_t& ret) {
  db.Exec(
      "INSERT INTO report_parameter (parameter_name, parameter_value, parameter_prompt, parameter_user_defined, "
      "parameter_value_type, parameter_context_ref, parameter_public) VALUES (?, ?, ?, ?, ?, ?, ?)",
      a);
  // Must directly follow the insert: the engine keeps one last rowid per connection, and another
  // insert in between would replace it. The 64-bit rowid is narrowed because a procedure's return
  // value is 32 bits.
  ret = static_cast<int32_t>(db.LastInsertId());
  return nullptr;
}

std::unique_ptr<Cursor> UpdateReportParameter(SqliteStatements& db, const Args& a, int32_t&) {
  // The reference arrives first but its placeholder, in the WHERE clause, is last. The eight
  // arguments (ref, name, ..., public) are therefore bound as (name, ..., public, ref). Taking
  // begin() + 1 and a[0] relies on the caller having checked the argument count.
  Args binds(a.begin() + 1, a.end());
  binds.push_back(a[0]);
  db.Exec(
      "UPDATE report_parameter SET parameter_name = ?, parameter_value = ?, parameter_prompt = ?, "
      "parameter_user_defined = ?, parameter_value_type = ?, parameter_context_ref = ?, parameter_public = ? "
      "WHERE report_parameter_ref = ?",
      binds);
  return nullptr;
}

// Updates first and inserts only when no row matched, which keeps a repeated save of the same pair
// from adding a second row.
std::unique_ptr<Cursor> UpdateXrefReportParamTable(SqliteStatements& db, const Args& a, int32_t&) {
  // a: page instance, definition, parameter row, user context. One row per page instance and definition.
  int64_t changed = db.Exec(
      "UPDATE report_page_instance_parameter SET report_parameter_ref = ?, user_context = ? "
      "WHERE report_page_instance_ref = ? AND report_parameter_definition_ref = ?",
      {a[2], a[3], a[0], a[1]});
  // The count is of rows matched by the WHERE clause, not of rows whose values differ: SQLite
  // counts a row rewritten with equal values too. Saving the same values again gives 1 here and
  // does not reach the insert.
  if (changed == 0) {
    // The column order here follows the procedure's parameters, so `a` is bound unchanged, unlike
    // in the update above.
    db.Exec(
        "INSERT INTO report_page_instance_parameter (report_page_instance_ref, report_parameter_definition_ref, "
        "report_parameter_ref, user_context) VALUES (?, ?, ?, ?)",
        a);
  }
  return nullptr;
}

std::unique_ptr<Cursor> GetReportPageInstanceFromRptPgInstanceRef(SqliteStatements& db, const Args& a, int32_t&) {
  return db.Query(
      "SELECT report_ref AS Report_REF, page_name AS PageName, page_report_ref AS PageReport_REF, "
      "page_report_status AS PageReportStatus FROM report_page_instance WHERE report_page_instance_ref = ?",
      a);
}

// Four arguments fill four placeholders; the status is a literal 0 between the third and the
// fourth, so a new page starts with status 0. The time stamp is the local time, as in the updates.
std::unique_ptr<Cursor> InsertNewPageInstance(SqliteStatements& db, const Args& a, int32_t& ret) {
  db.Exec(
      "INSERT INTO report_page_instance (report_ref, page_name, page_report_ref, page_report_status, context_user, "
      "updated) VALUES (?, ?, ?, 0, ?, datetime('now','localtime'))",
      a);
  ret = static_cast<int32_t>(db.LastInsertId());
  return nullptr;
}

// The key a[0] moves to the end to match the WHERE clause. A reference that matches no row changes
// nothing and raises no error, since the count from Exec is not used.
std::unique_ptr<Cursor> UpdateReportPageInstance(SqliteStatements& db, const Args& a, int32_t&) {
  db.Exec(
      "UPDATE report_page_instance SET page_name = ?, page_report_ref = ?, page_report_status = ?, "
      "context_user = ?, updated = datetime('now','localtime') WHERE report_page_instance_ref = ?",
      {a[1], a[2], a[3], a[4], a[0]});
  return nullptr;
}

std::unique_ptr<Cursor> GetReportPropsFromReportRef(SqliteStatements& db, const Args& a, int32_t&) {
  return db.Query(
      "SELECT report_name AS ReportName, report_file_name_old AS ReportFileNameOld, "
      "report_file_name_new AS ReportFileNameNew, report_status AS ReportStatus, "
      "asp_file_name_new AS ASPFileNameNew FROM report WHERE report_ref = ?",
      a);
}

std::unique_ptr<Cursor> GetReportPageInstsRefFromReportRef(SqliteStatements& db, const Args& a, int32_t&) {
  return db.Query(
      "SELECT report_page_instance_ref AS ReportPageInstance_Ref FROM report_page_instance WHERE report_ref = ? "
      "ORDER BY page_report_ref, report_page_instance_ref",
      a);
}

std::unique_ptr<Cursor> GetReportDefParamPropsFromReportRef(SqliteStatements& db, const Args& a, int32_t&) {
  return db.Query(
      "SELECT report_parameter_definition_ref AS ReportParameterDefinition_REF, report_ref AS Report_REF, "
      "parameter_pass_name AS parameterpassname, parameter_name AS Parametername, "
      "parameter_default_value AS ParameterDefaultValue, parameter_value_type AS ParameterValueType, "
      "parameter_order AS ParameterOrder, parameter_prompt AS ParameterPrompt "
      "FROM report_parameter_definition WHERE report_ref = ? ORDER BY parameter_order, report_parameter_definition_ref",
      a);
}

// Gives the highest page_report_ref in use, not the one after it: pages 1, 2 and 5 give 5. An
// aggregate without GROUP BY yields one row even for a report with no pages, and ifnull turns its
// null into 0.
std::unique_ptr<Cursor> GetNextPageInstanceRefFromReportRef(SqliteStatements& db, const Args& a, int32_t&) {
  return db.Query(
      "SELECT ifnull(max(page_report_ref), 0) AS maxPageReport_Ref FROM report_page_instance WHERE report_ref = ?", a);
}

std::unique_ptr<Cursor> UpdateReport(SqliteStatements& db, const Args& a, int32_t&) {
  db.Exec(
      "UPDATE report SET report_name = ?, report_status = ?, context_user = ?, updated = datetime('now','localtime') "
      "WHERE report_ref = ?",
      {a[1], a[2], a[3], a[0]});
  return nullptr;
}

// Shared by the insert and the update of a parameter, so both take the same seven values in the
// same order. A change here affects the SQL of both.
const std::vector<ArgSpec> kParameterValues = {
    {u"ParameterName", ArgType::kVarChar},        {u"ParameterValue", ArgType::kVarChar},
    {u"ParameterPrompt", ArgType::kVarChar},      {u"ParameterUserDefined", ArgType::kBit},
    {u"ParameterValueType", ArgType::kInt},       {u"ParameterContextRef", ArgType::kVarChar},
    {u"ParameterPublic", ArgType::kBit}};

// Takes `head` by value and appends to that copy, so the shared `tail` list is left as it was.
std::vector<ArgSpec> With(std::vector<ArgSpec> head, const std::vector<ArgSpec>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

const std::vector<Procedure>& Procedures() {
  // Built once, on the first call, and never freed, so references to its entries stay valid until
  // the process ends. It copies kParameterValues at that moment, so the first call must come after
  // this file's constants are initialized.
  static const auto* procedures = new std::vector<Procedure>{
      {u"usp_getReportDefRefsFromReportRef", {{u"ReportRef", ArgType::kInt}}, GetReportDefRefsFromReportRef},
      {u"usp_getReportParameterPropsFromPageInstanceRef",
       {{u"PageInstanceRef", ArgType::kInt}},
       GetReportParameterPropsFromPageInstanceRef},
      {u"usp_getReportDefParamPropsFromReportDefRef",
       {{u"ParameterDefinitionRef", ArgType::kInt}},
       GetReportDefParamPropsFromReportDefRef},
      {u"usp_insertNewReportParameter", kParameterValues, InsertNewReportParameter},
      {u"usp_updateReportParameter", With({{u"ParameterRef", ArgType::kInt}}, kParameterValues),
       UpdateReportParameter},
      {u"usp_updateXrefReportParamTable",
       {{u"ReportPageInstanceRef", ArgType::kInt},
        {u"ReportParameterDefRef", ArgType::kInt},
        {u"ReportParameterRef", ArgType::kInt},
        {u"UserContext", ArgType::kVarChar}},
       UpdateXrefReportParamTable},
      {u"usp_getReportPageInstanceFromRptPgInstanceRef",
       {{u"PageInstanceRef", ArgType::kInt}},
       GetReportPageInstanceFromRptPgInstanceRef},
      {u"usp_insertNewPageInstance",
       {{u"ReportRef", ArgType::kInt},
        {u"PageName", ArgType::kVarChar},
        {u"PageReportRef", ArgType::kInt},
        {u"ContextUser", ArgType::kVarChar}},
       InsertNewPageInstance},
      {u"usp_updateReportPageInstance",
       {{u"ReportPageInstanceRef", ArgType::kInt},
        {u"PageName", ArgType::kVarChar},
        {u"PageReportRef", ArgType::kInt},
        {u"PageReportStatus", ArgType::kInt},
        {u"ContextUser", ArgType::kVarChar}},
       UpdateReportPageInstance},
      {u"usp_getReportPropsFromReportRef", {{u"ReportRef", ArgType::kInt}}, GetReportPropsFromReportRef},
      {u"usp_getReportPageInstsRefFromReportRef", {{u"ReportRef", ArgType::kInt}}, GetReportPageInstsRefFromReportRef},
      {u"usp_getReportDefParamPropsFromReportRef",
       {{u"ReportRef", ArgType::kInt}},
       GetReportDefParamPropsFromReportRef},
      {u"usp_getnextPageInstanceRefFromReportRef",
       {{u"ReportRef", ArgType::kInt}},
       GetNextPageInstanceRefFromReportRef},
      {u"usp_updateReport",
       {{u"ReportRef", ArgType::kInt},
        {u"ReportName", ArgType::kVarChar},
        {u"ReportStatus", ArgType::kInt},
        {u"ContextUser", ArgType::kVarChar}},
       UpdateReport},
  };
  return *procedures;
}

Error ProcedureError(std::u16string message) {
  return Error(dberr::kCommandFailed, std::move(message), std::u16string(kSqliteSource));
}

// The argument as the procedure's parameter type takes it (the command's own parameter type decides
// how the value is read, the procedure's how it is stored), the varchar cut to the command's size.
Variant Convert(const ProcedureParameter& p, ArgType type) {
  const Variant& v = p.value;
  // An empty value is treated like null before any conversion, so it is stored as NULL rather than
  // as 0 or an empty text.
  if (v.IsNull() || v.IsEmpty()) return Variant::Null();
  try {
    switch (type) {
      case ArgType::kInt:
        return Variant(ToInt32(v));
      case ArgType::kBit:
        return Variant(static_cast<int32_t>(ToBool(v) ? 1 : 0));
      case ArgType::kVarChar: {
        std::u16string text = ToText(v);
        // The size counts UTF-16 units: with size 5, "abcdefg" is stored as "abcde". A size of 0
        // or less means no limit.
        if (p.size > 0 && text.size() > static_cast<size_t>(p.size)) text.resize(p.size);
        return Variant(std::move(text));
      }
    }
  } catch (const Error&) {
    // Whatever the conversion reported is replaced by one error number that carries the
    // parameter's name, so the caller can tell which argument was wrong.
    RaiseData(dberr::kWrongType, p.name);
  }
  // The cases above all return, so this is reached only by a type without a case, whose argument
  // would then be stored as null.
  return Variant::Null();
}

}  // namespace

std::unique_ptr<Cursor> CallSqliteProcedure(SqliteStatements& db, const std::u16string& name,
                                            std::vector<ProcedureParameter>& parameters) {
  std::u16string wanted = name;
  // The brackets go before the schema prefix, so "[dbo.usp_updateReport]" becomes
  // "usp_updateReport". A one-character name cannot both start with '[' and end with ']', so
  // size() - 2 does not wrap round.
  if (!wanted.empty() && wanted.front() == u'[' && wanted.back() == u']') wanted = wanted.substr(1, wanted.size() - 2);
  if (wanted.rfind(u"dbo.", 0) == 0) wanted = wanted.substr(4);
  const Procedure* procedure = nullptr;
  for (const Procedure& p : Procedures()) {
    // The search does not stop at a match, so if two entries shared a name the later one would
    // win.
    if (EqualsIgnoreAsciiCase(p.name, wanted)) procedure = &p;
  }
  if (procedure == nullptr) throw ProcedureError(u"Could not find stored procedure '" + name + u"'.");
  Args args;
  size_t k = 0;
  for (const ProcedureParameter& p : parameters) {
    // Return-value parameters take no position: `k` counts only the others, so they may stand
    // anywhere in the list without shifting the arguments.
    if (p.direction == kParamReturnValue) continue;
    // Checked before args[k] is read below. Arguments ahead of the surplus one are already
    // converted by then, so a bad value among them is reported first.
    if (k >= procedure->args.size()) {
      throw ProcedureError(u"Procedure or function " + std::u16string(procedure->name) +
                           u" has too many arguments specified.");
    }
    args.push_back(Convert(p, procedure->args[k].type));
    ++k;
  }
  // After the loop `k` is the index of the first parameter without an argument. Calling
  // usp_updateReport with two values leaves k at 2, and the message names '@ReportStatus'.
  if (k < procedure->args.size()) {
    throw ProcedureError(u"Procedure or function '" + std::u16string(procedure->name) + u"' expects parameter '@" +
                         procedure->args[k].name + u"', which was not supplied.");
  }
  int32_t ret = 0;
  std::unique_ptr<Cursor> rows = procedure->body(db, args, ret);
  // Reached only when the body did not throw, so a failed call leaves the return-value parameters
  // untouched. Other parameters are not written back, whatever their direction.
  for (ProcedureParameter& p : parameters) {
    if (p.direction == kParamReturnValue) p.value = Variant(ret);
  }
  return rows;
}

// The names come in table order and in the table's spelling, without a schema prefix.
std::vector<std::u16string> SqliteProcedureNames() {
  std::vector<std::u16string> names;
  for (const Procedure& p : Procedures()) names.emplace_back(p.name);
  return names;
}

}  // namespace tarnbeck::data
