// Connection, Recordset, Command and Parameter against a fresh database: the operations the library
// relies on, the report store's procedures with their parameters and return values, and the misuse
// errors of the interface.
#include "data/recordset.h"

#include <gtest/gtest.h>

#include "data/command.h"
#include "data/connection.h"
#include "data/sqlite_procedures.h"
#include "support/data_test.h"
#include "support/query_rows.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

using testing::Tagged;

// Seeds a small fixed data set before each test, so the tests can assert exact keys, counts and
// orderings. Changing a seeded row means rechecking the expected values in the tests that read it.
class RecordsetTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // The rows are picked for their edge cases. Baker has a NULL date and Clark a midnight one,
    // and the two parameter definitions have parameter_order opposite to their keys. No
    // report_parameter or report_page_instance row is seeded, so the first one a test inserts gets
    // identity 1.
    db().Exec(R"sql(
      INSERT INTO individual (individual_ref, surname, date_of_birth) VALUES
        (1, 'Adams', '1970-01-02 03:04:05'), (2, 'Baker', NULL), (3, 'Clark', '1999-12-31 00:00:00');
      INSERT INTO contact (contact_ref, rank, main_contact) VALUES (1, 7, 'Y');
      INSERT INTO individual_loc (ind_loc_ref, edit_link) VALUES (1, 1);
      INSERT INTO report (report_ref, report_name, report_status) VALUES (1, 'Members', 1);
      INSERT INTO report_parameter_definition (report_parameter_definition_ref, report_ref, parameter_name,
        parameter_pass_name, parameter_default_value, parameter_value_type, parameter_order, parameter_prompt)
      VALUES (1, 1, 'From', 'p_from', '01/01/2024', 7, 2, 'From date'),
             (2, 1, 'Region', 'p_region', 'North', 0, 1, 'Region');
    )sql");
  }

  std::u16string cs() { return db().ConnectionString(); }
};

TEST_F(RecordsetTest, ReadsRowsInOrderByPositionAndName) {
  Connection connection;
  connection.Open(cs(), u"", u"", -1);
  Recordset rows;
  rows.Open(u"SELECT individual_ref, surname, date_of_birth FROM individual ORDER BY surname DESC", connection, -1, -1,
            -1);
  // Fatal on failure, because the field and value reads below need an open recordset.
  ASSERT_TRUE(rows.IsOpen());
  EXPECT_EQ(rows.fields().Count(), 3);
  EXPECT_EQ(rows.fields().Item(1).Name(), u"surname");
  EXPECT_EQ(rows.RecordCount(), -1);  // forward-only
  std::vector<std::string> seen;
  while (!rows.Eof()) {
    // One row is read in three ways: by zero-based position, by name in another letter case than
    // the column's, and through the field collection.
    seen.push_back(Tagged(rows.Value(0)) + " " + Tagged(rows.Value(u"SURNAME")) + " " +
                   Tagged(rows.fields().Item(u"date_of_birth").Value()));
    rows.MoveNext();
  }
  // Dates come out day first, and a midnight time is dropped: '1999-12-31 00:00:00' gives
  // T:31/12/1999, while 03:04:05 is kept for Adams. Baker's missing date shows as a bare NULL.
  EXPECT_EQ(seen, (std::vector<std::string>{"L:3 S:Clark T:31/12/1999", "L:2 S:Baker NULL",
                                            "L:1 S:Adams T:02/01/1970 03:04:05"}));
  EXPECT_THROW(rows.Value(0), Error);  // at the end: no current row
  try {
    // Moving past the end is an error, not a no-op. ADD_FAILURE is reached only if nothing was
    // thrown, so a silent return fails the test as well.
    rows.MoveNext();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 3021);
  }
  rows.Close();
  connection.Close();
}

// The tag in front of a value shows which Variant type the column produced, so similar stored
// numbers must come back under different tags depending on how their columns are declared.
TEST_F(RecordsetTest, ValuesAreTypedByTheDeclaredColumnType) {
  db().Exec(
      "INSERT INTO report_parameter (report_parameter_ref, parameter_user_defined, parameter_public, "
      "parameter_value) VALUES (1, 1, 0, '12')");
  Connection connection;
  connection.Open(cs());
  Recordset rows;
  // The three tables are joined without a condition. Each holds exactly one row here, so the
  // product is a single row; a second seeded contact or individual_loc row would multiply it.
  rows.Open(
      u"SELECT c.rank, l.edit_link, p.parameter_user_defined, p.parameter_public, p.parameter_value, 2.5, "
      u"3000000000 FROM contact c, individual_loc l, report_parameter p",
      connection);
  std::vector<std::string> values;
  for (int i = 0; i < rows.fields().Count(); ++i) values.push_back(Tagged(rows.Value(i)));
  // A stored 1 reads as Y:1 from edit_link but as B:True from parameter_user_defined, and '12'
  // stays text. The last two columns are literals with no declared type; 3000000000 is above the
  // 32-bit limit of 2147483647 and arrives as a double, not as an L value.
  EXPECT_EQ(values, (std::vector<std::string>{"I:7", "Y:1", "B:True", "B:False", "S:12", "D:2.5", "D:3000000000"}));
}

// A statement that yields no rows still runs when given to Recordset::Open, but the recordset
// stays closed, so asking it for Eof raises 3704 instead of answering true.
TEST_F(RecordsetTest, ActionStatementLeavesTheRecordsetClosed) {
  Connection connection;
  connection.Open(cs());
  Recordset rows;
  rows.Open(u"UPDATE individual SET surname = 'Abbot' WHERE individual_ref = 1", connection);
  EXPECT_FALSE(rows.IsOpen());
  try {
    rows.Eof();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 3704);
  }
  // Read back through the fixture's own database handle, which shows that the update took effect
  // although the recordset never opened.
  EXPECT_EQ(db().Scalar("SELECT surname FROM individual WHERE individual_ref = 1"), "Abbot");
  connection.Execute(u"DELETE FROM individual WHERE individual_ref = 2");
  EXPECT_EQ(db().Count("SELECT count(*) FROM individual"), 2);
}

TEST_F(RecordsetTest, ClientSideRecordsetCountsItsRows) {
  Connection connection;
  connection.Open(cs());
  Recordset rows;
  // The cursor location is set before Open, as it decides how the rows are fetched. With it
  // RecordCount gives the real number, where the forward-only recordset in the first test gives
  // -1.
  rows.SetCursorLocation(kUseClient);
  // All three seeded surnames contain an "a", so the filter keeps every row and the expected count
  // is 3.
  rows.Open(u"SELECT individual_ref FROM individual WHERE surname like '%a%' ORDER BY 1", connection, 3, 1, 1);
  EXPECT_EQ(rows.RecordCount(), 3);
  EXPECT_EQ(Tagged(rows.Value(0)), "L:1");
  connection.Close();  // the rows are in memory: still readable
  rows.MoveNext();
  EXPECT_EQ(Tagged(rows.Value(0)), "L:2");
  // An empty client-side result is still an open recordset: it stands at Eof at once and counts 0
  // rows, not -1. A second connection is needed because the first is closed by now.
  Recordset none;
  none.SetCursorLocation(kUseClient);
  Connection again;
  again.Open(cs());
  none.Open(u"SELECT individual_ref FROM individual WHERE 1 = 0", again, 3, 1, 1);
  EXPECT_TRUE(none.Eof());
  EXPECT_EQ(none.RecordCount(), 0);
}

TEST_F(RecordsetTest, MisuseRaisesTheInterfaceErrors) {
  Connection connection;
  Recordset rows;
  // Returns the number of the Error that the call throws, or 0 if it throws none, so a missing
  // error shows up as a mismatch against the expected number.
  auto number_of = [](auto&& f) {
    try {
      f();
    } catch (const Error& e) {
      return e.number();
    }
    return 0;
  };
  EXPECT_EQ(number_of([&] { rows.Open(u"SELECT 1", connection); }), 3704);  // connection closed
  EXPECT_EQ(number_of([&] { connection.Execute(u"SELECT 1"); }), 3704);
  connection.Open(cs());
  // A refused second Open must leave the first one intact, since the next statement goes on using
  // this connection. The recordset is held to the same rule two lines further down.
  EXPECT_EQ(number_of([&] { connection.Open(cs()); }), 3705);
  rows.Open(u"SELECT 1 AS one", connection);
  EXPECT_EQ(number_of([&] { rows.Open(u"SELECT 1", connection); }), 3705);
  // The open query has one column, named "one", at position 0. Position 1 is therefore just past
  // the end, and an unknown position and an unknown name raise the same number.
  EXPECT_EQ(number_of([&] { rows.Value(1); }), 3265);
  EXPECT_EQ(number_of([&] { rows.Value(u"two"); }), 3265);
  rows.Close();
  rows.Close();  // closing twice is harmless
  connection.Close();
  connection.Close();
}

TEST_F(RecordsetTest, StoredProcedureWithParametersAndReturnValue) {
  Connection connection;
  connection.Open(cs());

  // usp_insertNewReportParameter: the return value is the new row's identity.
  Command insert;
  insert.SetActiveConnection(connection);
  insert.SetCommandType(kCmdStoredProc);
  insert.SetCommandText(u"usp_insertNewReportParameter");
  // The return value travels as a parameter of the command with no input value; Execute fills it
  // in.
  insert.Append(Command::CreateParameter(u"ReturnParamID", kParamInteger, kParamReturnValue, 0));
  insert.Append(Command::CreateParameter(u"ParameterName", kParamVarChar, kParamInput, 255, Variant(u"Region")));
  insert.Append(Command::CreateParameter(u"ParameterValue", kParamVarChar, kParamInput, 255, Variant(u"South")));
  insert.Append(Command::CreateParameter(u"ParameterPrompt", kParamVarChar, kParamInput, 255, Variant(u"Region")));
  insert.Append(Command::CreateParameter(u"ParameterUserDefined", kParamBoolean, kParamInput, 0, Variant(true)));
  insert.Append(Command::CreateParameter(u"ParameterValueType", kParamInteger, kParamInput, 4, Variant(int32_t{0})));
  insert.Append(Command::CreateParameter(u"ParameterContextRef", kParamVarChar, kParamInput, 255, Variant(u"u1")));
  insert.Append(Command::CreateParameter(u"ParameterPublic", kParamBoolean, kParamInput, 0, Variant(false)));
  insert.Execute();
  // Must be read after Execute, and from the command, which holds the parameter. The lookup
  // ignores letter case. The Variant is kept because the cross-reference call below passes it on
  // as the key of the stored parameter.
  Variant id = insert.ParameterItem(u"returnparamid").value;
  EXPECT_EQ(Tagged(id), "L:1");
  // The boolean Variants true and false are stored as 1 and 0.
  EXPECT_EQ(db().Rows("SELECT parameter_name, parameter_value, parameter_user_defined, parameter_public, "
                      "parameter_context_ref FROM report_parameter"),
            (std::vector<std::vector<std::string>>{{"Region", "South", "1", "0", "u1"}}));

  // A recordset opened on a command reads the procedure's rows, in the procedure's order.
  Command defs;
  defs.SetActiveConnection(connection);
  defs.SetCommandType(kCmdStoredProc);
  defs.SetCommandText(u"usp_getReportDefRefsFromReportRef");
  defs.Append(Command::CreateParameter(u"ReportRef", kParamInteger, kParamInput, 4, Variant(int32_t{1})));
  Recordset rows;
  rows.Open(defs);
  std::vector<std::string> seen;
  // Open already stands on the first row, so the loop reads before it moves.
  for (; !rows.Eof(); rows.MoveNext()) {
    seen.push_back(Tagged(rows.Value(u"ReportParameterDefinition_REF")) + " " + Tagged(rows.Value(u"ParameterName")) +
                   " " + Tagged(rows.Value(u"ParameterDefaultValue")) + " " + Tagged(rows.Value(u"ParameterPrompt")) +
                   " " + Tagged(rows.Value(u"ParameterValueType")));
  }
  // Region comes first with key 2 because its parameter_order is 1, while From has key 1 and order
  // 2. Sorting by key would reverse the two.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"L:2 S:Region S:North S:Region L:0", "L:1 S:From S:01/01/2024 S:From date L:7"}));
  rows.Close();

  // Cross-reference row, then the page instance's stored parameters.
  Command xref;
  xref.SetActiveConnection(connection);
  xref.SetCommandType(kCmdStoredProc);
  xref.SetCommandText(u"usp_updateXrefReportParamTable");
  // The test creates no page instance 9. The number only has to match the PageInstanceRef used to
  // read the parameters back below.
  xref.Append(Command::CreateParameter(u"ReportPageInstanceRef", kParamInteger, kParamInput, 4, Variant(int32_t{9})));
  xref.Append(Command::CreateParameter(u"ReportParameterDefRef", kParamInteger, kParamInput, 4, Variant(int32_t{2})));
  xref.Append(Command::CreateParameter(u"ReportParameterRef", kParamInteger, kParamInput, 4, id));
  xref.Append(Command::CreateParameter(u"UserContext", kParamVarChar, kParamInput, 255, Variant(u"u1")));
  xref.Execute();
  xref.Execute();  // a second save replaces the cross-reference rather than adding one
  // If the second Execute added a row instead of replacing the first, the count would be 2.
  EXPECT_EQ(db().Count("SELECT count(*) FROM report_page_instance_parameter"), 1);

  Command props;
  props.SetActiveConnection(connection);
  props.SetCommandType(kCmdStoredProc);
  props.SetCommandText(u"usp_getReportParameterPropsFromPageInstanceRef");
  props.Append(Command::CreateParameter(u"PageInstanceRef", kParamInteger, kParamInput, 4, Variant(int32_t{9})));
  Recordset stored;
  stored.Open(props);
  // Fatal on failure, because reading a value with no current row throws.
  ASSERT_FALSE(stored.Eof());
  EXPECT_EQ(Tagged(stored.Value(u"ReportParameterDefinition_REF")), "L:2");
  EXPECT_EQ(Tagged(stored.Value(u"rpParameterUserDefined")), "B:True");
  // The value saved for the page instance, South, is returned, not the default North of definition
  // 2. The prompt and the key are checked alongside it, with names again in mixed letter case.
  EXPECT_EQ(Tagged(stored.Value(u"rpparametervalue")), "S:South");
  EXPECT_EQ(Tagged(stored.Value(u"ParameterPrompt")), "S:Region");
  EXPECT_EQ(Tagged(stored.Value(u"reportparameter_REF")), "L:1");
  EXPECT_EQ(Tagged(stored.Value(u"parameterpublic")), "B:False");
  stored.MoveNext();
  EXPECT_TRUE(stored.Eof());
}

TEST_F(RecordsetTest, PageInstanceProceduresRoundTrip) {
  Connection connection;
  connection.Open(cs());
  // Runs one procedure on a fresh Command and returns the value of its first parameter afterwards.
  // A caller that wants the return value must therefore put that parameter first; for the update
  // call the result is merely its first input and is ignored. The vector is taken by value so that
  // its elements can be moved into the command.
  auto call = [&](const char16_t* name, std::vector<Parameter> parameters) {
    Command command;
    command.SetActiveConnection(connection);
    command.SetCommandType(kCmdStoredProc);
    command.SetCommandText(name);
    for (Parameter& p : parameters) command.Append(std::move(p));
    command.Execute();
    return command.ParameterCount() > 0 ? command.ParameterItem(0).value : Variant();
  };
  auto in_int = [](const char16_t* name, int32_t v) {
    return Command::CreateParameter(name, kParamInteger, kParamInput, 4, Variant(v));
  };
  auto in_text = [](const char16_t* name, const char16_t* v) {
    return Command::CreateParameter(name, kParamVarChar, kParamInput, 255, Variant(std::u16string(v)));
  };
  Variant page =
      call(u"usp_insertNewPageInstance",
           {Command::CreateParameter(u"ReturnParamID", kParamInteger, kParamReturnValue, 0), in_int(u"ReportRef", 1),
            in_text(u"PageName", u"First"), in_int(u"PageReportRef", 1), in_text(u"ContextUser", u"me")});
  EXPECT_EQ(Tagged(page), "L:1");
  // Addresses the page inserted above by its identity, 1, and changes its name, its PageReportRef
  // from 1 to 3 and its status to 2. The report is not among the parameters and must stay 1.
  call(u"usp_updateReportPageInstance",
       {in_int(u"ReportPageInstanceRef", 1), in_text(u"PageName", u"Renamed"), in_int(u"PageReportRef", 3),
        in_int(u"PageReportStatus", 2), in_text(u"ContextUser", u"me")});
  Command get;
  get.SetActiveConnection(connection);
  get.SetCommandType(kCmdStoredProc);
  get.SetCommandText(u"usp_getReportPageInstanceFromRptPgInstanceRef");
  get.Append(in_int(u"PageInstanceRef", 1));
  Recordset rows;
  rows.Open(get);
  EXPECT_EQ(Tagged(rows.Value(u"Report_REF")) + Tagged(rows.Value(u"PageName")) +
                Tagged(rows.Value(u"PageReport_REF")) + Tagged(rows.Value(u"PageReportStatus")),
            "L:1S:RenamedL:3L:2");
  // The recordset is opened again below, and opening one that is still open raises 3705.
  rows.Close();
  Command next;
  next.SetActiveConnection(connection);
  next.SetCommandType(kCmdStoredProc);
  next.SetCommandText(u"usp_getnextPageInstanceRefFromReportRef");
  next.Append(in_int(u"ReportRef", 1));
  rows.Open(next);
  // The result is the highest PageReportRef in use for the report, which is 3 after the update,
  // and not that number plus one.
  EXPECT_EQ(Tagged(rows.Value(u"maxPageReport_Ref")), "L:3");
}

TEST_F(RecordsetTest, ProcedureErrorsAreSqlServers) {
  Connection connection;
  connection.Open(cs());
  // Turns the outcome into one string, the error number followed by its description, so number and
  // wording are checked together. Only Execute stands inside the try block: an error thrown while
  // building or appending a parameter would escape and fail the test.
  auto failure = [&](const char16_t* name, std::vector<Parameter> parameters) -> std::string {
    Command command;
    command.SetActiveConnection(connection);
    command.SetCommandType(kCmdStoredProc);
    command.SetCommandText(name);
    for (Parameter& p : parameters) command.Append(std::move(p));
    try {
      command.Execute();
    } catch (const Error& e) {
      return std::to_string(e.number()) + " " + ToUtf8(e.description());
    }
    return "no error";
  };
  EXPECT_EQ(failure(u"usp_nosuch", {}), "-2147217900 Could not find stored procedure 'usp_nosuch'.");
  EXPECT_EQ(failure(u"usp_getReportPropsFromReportRef", {}),
            "-2147217900 Procedure or function 'usp_getReportPropsFromReportRef' expects parameter '@ReportRef', "
            "which was not supplied.");
  // The procedure takes one parameter and gets two. The surplus is what gets reported, although
  // neither is named ReportRef and the missing-parameter message could apply too.
  EXPECT_EQ(failure(u"usp_getReportPropsFromReportRef",
                    {Command::CreateParameter(u"a", kParamInteger, kParamInput, 4, Variant(int32_t{1})),
                     Command::CreateParameter(u"b", kParamInteger, kParamInput, 4, Variant(int32_t{1}))}),
            "-2147217900 Procedure or function usp_getReportPropsFromReportRef has too many arguments specified.");
  // The text "x" is accepted by CreateParameter and Append even though the parameter is declared
  // integer. The mismatch surfaces at Execute, with the parameter's name in brackets.
  EXPECT_EQ(failure(u"usp_getReportPropsFromReportRef",
                    {Command::CreateParameter(u"ReportRef", kParamInteger, kParamInput, 4, Variant(u"x"))}),
            "3421 Application uses a value of the wrong type for the current operation. (ReportRef)");
  try {
    // An unsupported type, in contrast, is refused as soon as the parameter is created, before any
    // command or connection is involved.
    Command::CreateParameter(u"x", 7, kParamInput, 4);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 3001);
  }
  // This command never gets an active connection, so Execute has to throw. Just the error type is
  // checked, not its number.
  Command closed;
  closed.SetCommandType(kCmdStoredProc);
  closed.SetCommandText(u"usp_getReportPropsFromReportRef");
  EXPECT_THROW(closed.Execute(), Error);
}

// Needs no database, hence a plain TEST without the fixture. The check runs one way: each name
// listed here must be registered, while additional procedures are allowed.
TEST(SqliteProcedures, EveryReportStoreProcedureExists) {
  std::vector<std::u16string> names = SqliteProcedureNames();
  for (const char16_t* wanted :
       {u"usp_getReportDefRefsFromReportRef", u"usp_getReportParameterPropsFromPageInstanceRef",
        u"usp_getReportDefParamPropsFromReportDefRef", u"usp_insertNewReportParameter", u"usp_updateReportParameter",
        u"usp_updateXrefReportParamTable", u"usp_getReportPageInstanceFromRptPgInstanceRef",
        u"usp_insertNewPageInstance", u"usp_updateReportPageInstance", u"usp_getReportPropsFromReportRef",
        u"usp_getReportPageInstsRefFromReportRef", u"usp_getReportDefParamPropsFromReportRef",
        u"usp_getnextPageInstanceRefFromReportRef", u"usp_updateReport"}) {
    // The name is streamed into the message so that a failure tells which procedure is absent, as
    // the iterators compared would not show it.
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << ToUtf8(wanted);
  }
}

}  // namespace
}  // namespace tarnbeck::data
