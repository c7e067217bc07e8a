// Each procedure of the report store on the embedded engine, called as the report classes call it:
// the columns and rows it gives, and its effect read back from the tables.
#include <gtest/gtest.h>

#include "data/connection.h"
#include "reports/report_store.h"
#include "report_fixture.h"
#include "support/query_rows.h"

namespace tarnbeck::testing {
namespace {

using reports::BooleanIn;
using reports::IntegerIn;
using reports::ReturnValue;
using reports::VarCharIn;

// Runs procedures of the report store through the data layer and checks them against a small
// seeded database. SetUp fills the tables and opens connection_. Read turns a procedure's
// recordset into text rows, and Run executes a procedure for its effect and passes on its return
// value if it declares one. What a writing procedure did is then read with plain SQL through db().
// The refs expected in the tests follow from the seeded ones, so a change to the seed shifts them.
class StoreProceduresTest : public ReportStoreTest {
 protected:
  // The seed is shaped for the checks. Definitions 21 and 22 have orders 2 and 1, opposite to
  // their refs, so rows sorted by ref would fail. Definition 30 belongs to report 2 and must not
  // turn up for report 1. The highest parameter ref is 6 and the highest page instance ref is 4,
  // hence the 7 and 5 that the insert tests expect.
  void SetUp() override {
    ReportStoreTest::SetUp();
    connection_.Open(db().ConnectionString());
    AddReport(1, "Member''s list", "/render.asp", 2);
    AddDefinition(21, 1, "Town", "pTown", "Leeds", 3, 2, "Which town?");
    AddDefinition(22, 1, "Since", "pSince", "2024-01-01", 6, 1, "From");
    AddDefinition(30, 2, "Other", "pOther", "o", 3, 1);
    AddPageInstance(3, 1, "First", 2, 1);
    AddPageInstance(4, 1, "Second", 7, 2);
    AddStoredValue(3, 21, 5, "Town", "York", 3, true, false);
    AddStoredValue(3, 22, 6, "Since", "2023-06-30", 6, false, true);
  }
  // Closes in the reverse order of SetUp, so that connection_ is no longer open on the database
  // when the base class tears down.
  void TearDown() override {
    connection_.Close();
    ReportStoreTest::TearDown();
  }
  // The column names, then every row as tagged values.
  Rows Read(std::u16string_view procedure, std::initializer_list<data::Parameter> parameters) {
    data::Command command = reports::Procedure(connection_, procedure, parameters);
    std::unique_ptr<data::Recordset> rows = reports::OpenRows(command);
    // Starts with one empty row for the column names, so a procedure that finds nothing still
    // gives a header row, as the cases for ref 99 expect.
    Rows out(1);
    for (int32_t i = 0; i < rows->fields().Count(); ++i) out[0].push_back(ToUtf8(rows->fields().Item(i).Name()));
    for (; !rows->Eof(); rows->MoveNext()) {
      std::vector<std::string> row;
      // The tag keeps the value's type in the comparison: ParameterOrder must come back as "I:2",
      // and "L:2" would fail.
      for (int32_t i = 0; i < rows->fields().Count(); ++i) row.push_back(Tagged(rows->fields().Item(i).Value()));
      out.push_back(std::move(row));
    }
    rows->Close();
    return out;
  }
  int32_t Run(std::u16string_view procedure, std::initializer_list<data::Parameter> parameters) {
    data::Command command = reports::Procedure(connection_, procedure, parameters);
    // Only the first parameter is looked at, so a ReturnValue must head the list and the list must
    // not be empty. Without one the procedure is just executed and the 0 given back means nothing.
    if (command.ParameterItem(0).direction == data::kParamReturnValue) return reports::ExecuteReturning(command);
    command.Execute();
    return 0;
  }
  data::Connection connection_;
};

TEST_F(StoreProceduresTest, ReadingProcedures) {
  struct Case {
    const char16_t* procedure;
    const char16_t* parameter;
    int32_t value;
    Rows rows;
  };
  // Definition rows are expected by ParameterOrder, so 22 (order 1) comes before 21 (order 2).
  // Despite its name, usp_getnextPageInstanceRefFromReportRef gives the highest page report ref in
  // use: 7 for report 1, whose pages have 2 and 7. Adding one is left to the caller.
  const Case cases[] = {
      {u"usp_getReportDefRefsFromReportRef",
       u"ReportRef",
       1,
       {{"ReportParameterDefinition_REF", "ParameterName", "ParameterDefaultValue", "ParameterPrompt",
         "ParameterValueType"},
        {"L:22", "S:Since", "S:2024-01-01", "S:From", "L:6"},
        {"L:21", "S:Town", "S:Leeds", "S:Which town?", "L:3"}}},
      {u"usp_getReportParameterPropsFromPageInstanceRef",
       u"PageInstanceRef",
       3,
       {{"ReportParameterDefinition_REF", "rpParameterUserDefined", "rpParametername", "rpparametervalue",
         "ParameterPrompt", "rpparameterValueType", "reportparameter_REF", "parameterpublic"},
        {"L:22", "B:False", "S:Since", "S:2023-06-30", "S:Stored prompt", "L:6", "L:6", "B:True"},
        {"L:21", "B:True", "S:Town", "S:York", "S:Stored prompt", "L:3", "L:5", "B:False"}}},
      {u"usp_getReportDefParamPropsFromReportDefRef",
       u"ParameterDefinitionRef",
       21,
       {{"ParameterName", "ParameterPassName", "ParameterDefaultValue", "ParameterValueType", "ParameterOrder",
         "ParameterPrompt"},
        {"S:Town", "S:pTown", "S:Leeds", "L:3", "I:2", "S:Which town?"}}},
      {u"usp_getReportPageInstanceFromRptPgInstanceRef",
       u"PageInstanceRef",
       4,
       {{"Report_REF", "PageName", "PageReport_REF", "PageReportStatus"}, {"L:1", "S:Second", "L:7", "L:2"}}},
      {u"usp_getReportPropsFromReportRef",
       u"ReportRef",
       1,
       {{"ReportName", "ReportFileNameOld", "ReportFileNameNew", "ReportStatus", "ASPFileNameNew"},
        {"S:Member''s list", "S:old.rpt", "S:new.rpt", "L:2", "S:/render.asp"}}},
      {u"usp_getReportPageInstsRefFromReportRef", u"ReportRef", 1, {{"ReportPageInstance_Ref"}, {"L:3"}, {"L:4"}}},
      {u"usp_getReportDefParamPropsFromReportRef",
       u"ReportRef",
       1,
       {{"ReportParameterDefinition_REF", "Report_REF", "parameterpassname", "Parametername",
         "ParameterDefaultValue", "ParameterValueType", "ParameterOrder", "ParameterPrompt"},
        {"L:22", "L:1", "S:pSince", "S:Since", "S:2024-01-01", "L:6", "I:1", "S:From"},
        {"L:21", "L:1", "S:pTown", "S:Town", "S:Leeds", "L:3", "I:2", "S:Which town?"}}},
      {u"usp_getnextPageInstanceRefFromReportRef", u"ReportRef", 1, {{"maxPageReport_Ref"}, {"L:7"}}},
      // A report with no page instance yet: 0, not Null.
      {u"usp_getnextPageInstanceRefFromReportRef", u"ReportRef", 2, {{"maxPageReport_Ref"}, {"L:0"}}},
      // Unknown refs give no rows.
      {u"usp_getReportPropsFromReportRef",
       u"ReportRef",
       99,
       {{"ReportName", "ReportFileNameOld", "ReportFileNameNew", "ReportStatus", "ASPFileNameNew"}}},
      {u"usp_getReportParameterPropsFromPageInstanceRef",
       u"PageInstanceRef",
       99,
       {{"ReportParameterDefinition_REF", "rpParameterUserDefined", "rpParametername", "rpparametervalue",
         "ParameterPrompt", "rpparameterValueType", "reportparameter_REF", "parameterpublic"}}},
  };
  for (const Case& c : cases) {
    // The value is part of the trace because some procedures are called twice, with a known ref
    // and with one that has no rows.
    SCOPED_TRACE(ToUtf8(c.procedure) + " " + std::to_string(c.value));
    EXPECT_EQ(Read(c.procedure, {IntegerIn(c.parameter, c.value)}), c.rows);
  }
}

TEST_F(StoreProceduresTest, InsertAndUpdateReportParameter) {
  // Insert and update take the same seven values and differ only in the parameter before them: a
  // return value for the insert, the ref of the row for the update. Each command therefore starts
  // with its own first parameter and has these appended.
  auto values = [](const char16_t* value, bool is_public) {
    return std::vector<data::Parameter>{VarCharIn(u"ParameterName", u"Grade"), VarCharIn(u"ParameterValue", value),
                                        VarCharIn(u"ParameterPrompt", u"P''s"), BooleanIn(u"ParameterUserDefined", true),
                                        IntegerIn(u"ParameterValueType", 1), VarCharIn(u"ParameterContextRef", u"ann"),
                                        BooleanIn(u"ParameterPublic", is_public)};
  };
  data::Command insert = reports::Procedure(connection_, u"usp_insertNewReportParameter", {ReturnValue(u"ReturnParamID")});
  for (const data::Parameter& p : values(u"it''s", false)) insert.Append(p);
  EXPECT_EQ(reports::ExecuteReturning(insert), 7);
  const char* read = "SELECT report_parameter_ref, parameter_name, parameter_value, parameter_prompt, "
                     "parameter_user_defined, parameter_value_type, parameter_context_ref, parameter_public FROM "
                     "report_parameter WHERE report_parameter_ref = 7";
  EXPECT_EQ(db().Rows(read), (Rows{{"7", "Grade", "it''s", "P''s", "1", "1", "ann", "0"}}));

  data::Command update = reports::Procedure(connection_, u"usp_updateReportParameter", {IntegerIn(u"ParameterRef", 7)});
  for (const data::Parameter& p : values(u"9", true)) update.Append(p);
  update.Execute();
  // The same query after the update: only the value and the public flag were passed differently,
  // so the other columns must read as before.
  EXPECT_EQ(db().Rows(read), (Rows{{"7", "Grade", "9", "P''s", "1", "1", "ann", "1"}}));
  // Two seeded rows and the inserted one; a fourth would mean that the update had added a row.
  EXPECT_EQ(db().Count("SELECT count(*) FROM report_parameter"), 3);
}

TEST_F(StoreProceduresTest, CrossReferenceIsOneRowPerPageAndDefinition) {
  // Parameter refs 9 and 10, used below, have no row in report_parameter, so the procedure has to
  // store the ref without one being there.
  auto xref = [&](int32_t page, int32_t definition, int32_t parameter, const char16_t* context) {
    Run(u"usp_updateXrefReportParamTable", {IntegerIn(u"ReportPageInstanceRef", page),
                                            IntegerIn(u"ReportParameterDefRef", definition),
                                            IntegerIn(u"ReportParameterRef", parameter), VarCharIn(u"UserContext", context)});
  };
  xref(3, 21, 9, u"bob");  // replaces the row of page 3 and definition 21
  xref(4, 21, 10, u"o''neill");  // a new row
  // Sorted by the table's own row ref, the pair of page 3 and definition 21 still comes first. It
  // was therefore changed in place; deleted and added again, it would follow the row of definition
  // 22.
  EXPECT_EQ(db().Rows("SELECT report_page_instance_ref, report_parameter_definition_ref, report_parameter_ref, "
                      "user_context FROM report_page_instance_parameter ORDER BY report_page_instance_parameter_ref"),
            (Rows{{"3", "21", "9", "bob"}, {"3", "22", "6", "seed"}, {"4", "21", "10", "o''neill"}}));
}

TEST_F(StoreProceduresTest, InsertAndUpdatePageInstance) {
  int32_t ref = Run(u"usp_insertNewPageInstance",
                    {ReturnValue(u"ReturnID"), IntegerIn(u"ReportRef", 1), VarCharIn(u"PageName", u"Bob''s page"),
                     IntegerIn(u"PageReportRef", 8), VarCharIn(u"ContextUser", u"bob")});
  EXPECT_EQ(ref, 5);
  // The time of the update differs from run to run, so the query only asks whether one is set.
  const char* read = "SELECT report_ref, page_name, page_report_ref, page_report_status, context_user, "
                     "updated IS NOT NULL FROM report_page_instance WHERE report_page_instance_ref = 5";
  // No status was passed to the insert, so the 0 is what a new page instance starts with.
  EXPECT_EQ(db().Rows(read), (Rows{{"1", "Bob''s page", "8", "0", "bob", "1"}}));
  // There is no return value here, so Run takes its plain Execute path. The report ref is not
  // passed either and must stay 1.
  Run(u"usp_updateReportPageInstance",
      {IntegerIn(u"ReportPageInstanceRef", 5), VarCharIn(u"PageName", u"Renamed"), IntegerIn(u"PageReportRef", 9),
       IntegerIn(u"PageReportStatus", 3), VarCharIn(u"ContextUser", u"ann")});
  EXPECT_EQ(db().Rows(read), (Rows{{"1", "Renamed", "9", "3", "ann", "1"}}));
  // The other page instances are untouched.
  EXPECT_EQ(db().Rows("SELECT page_name, page_report_ref FROM report_page_instance WHERE report_page_instance_ref < 5 "
                      "ORDER BY 1"),
            (Rows{{"First", "2"}, {"Second", "7"}}));
}

TEST_F(StoreProceduresTest, UpdateReport) {
  Run(u"usp_updateReport", {IntegerIn(u"ReportRef", 1), VarCharIn(u"ReportName", u"Renamed''s"),
                            IntegerIn(u"ReportStatus", 3), VarCharIn(u"ContextUser", u"ann")});
  // No WHERE is needed, as the seed holds a single report. The file names and the render page are
  // not parameters of the update and must keep their seeded values.
  EXPECT_EQ(db().Rows("SELECT report_name, report_file_name_old, report_status, asp_file_name_new, context_user, "
                      "updated IS NOT NULL FROM report"),
            (Rows{{"Renamed''s", "old.rpt", "3", "/render.asp", "ann", "1"}}));
}

}  // namespace
}  // namespace tarnbeck::testing
