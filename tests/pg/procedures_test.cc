// The report store's procedures of db/postgresql/procedures.sql answer as the embedded engine's
// (src/data/sqlite_procedures.cc) on the demo rows: the same result columns, in order, with the
// same values for every report, page instance and parameter definition of the demo and for one that
// does not exist; and the same calls that write leave the same rows and return the same identities.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/command.h"
#include "data/connection.h"
#include "data/pool.h"
#include "data/recordset.h"
#include "data/sqlite_procedures.h"
#include "pg/pg_cluster.h"
#include "support/test_database.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {
namespace {

using data::Command;
using data::Connection;
using data::Recordset;
using Json = nlohmann::ordered_json;

enum class Kind { kInt, kVarChar, kBit };

struct Arg {
  Kind kind;
  std::optional<std::string> value;  // nullopt: NULL; a bit's value is "1" or "0"
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Arg Int(int v) { return {Kind::kInt, std::to_string(v)}; }
Arg Text(std::string v) { return {Kind::kVarChar, std::move(v)}; }
Arg Bit(bool v) { return {Kind::kBit, v ? "1" : "0"}; }
Arg Null(Kind kind) { return {kind, std::nullopt}; }

struct Result {
  Json rows = Json::array();  // each row an object of the result columns, in order
  int32_t returned = 0;       // the return value (an insert's identity)
};

// The call through the embedded provider, as the report classes make it.
Result CallEmbedded(Connection& connection, const std::string& name, const std::vector<Arg>& args) {
  Command command;
  command.SetActiveConnection(connection);
  command.SetCommandType(data::kCmdStoredProc);
  command.SetCommandText(FromUtf8(name));
  command.Append(Command::CreateParameter(u"RETURN_VALUE", data::kParamInteger, data::kParamReturnValue, 0));
  for (size_t i = 0; i < args.size(); ++i) {
    const Arg& a = args[i];
    std::u16string pname = u"@p" + FromUtf8(std::to_string(i));
    Variant v = Variant::Null();
    int32_t type = data::kParamVarChar;
    int32_t size = 255;
    if (a.kind == Kind::kInt) {
      type = data::kParamInteger;
      size = 4;
      if (a.value) v = Variant(static_cast<int32_t>(std::stoi(*a.value)));
    } else if (a.kind == Kind::kBit) {
      type = data::kParamBoolean;
      size = 0;
      if (a.value) v = Variant(*a.value == "1");
    } else if (a.value) {
      v = Variant(FromUtf8(*a.value));
    }
    command.Append(Command::CreateParameter(pname, type, data::kParamInput, size, v));
  }
  Result result;
  Recordset rows;
  rows.Open(command);
  if (rows.IsOpen()) {
    for (; !rows.Eof(); rows.MoveNext()) {
      Json row = Json::object();
      for (int32_t i = 0; i < rows.fields().Count(); ++i) {
        Variant v = rows.Value(i);
        std::string column = ToUtf8(rows.fields().Item(i).Name());
        if (v.IsNull()) {
          row[column] = nullptr;
        } else if (v.IsBoolean()) {
          row[column] = ToBool(v);
        } else if (v.IsNumeric()) {
          row[column] = ToInt32(v);
        } else {
          row[column] = ToUtf8(ToText(v));
        }
      }
      result.rows.push_back(std::move(row));
    }
    rows.Close();
  }
  result.returned = ToInt32(command.ParameterItem(0).value);
  return result;
}

std::string PgLiteral(const Arg& a) {
  if (!a.value) return "NULL";
  if (a.kind == Kind::kBit) return *a.value == "1" ? "true" : "false";
  if (a.kind == Kind::kInt) return *a.value;
  std::string quoted = "'";
  for (char c : *a.value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

// The call on PostgreSQL through psql: the rows of a procedure that selects, the value of one that
// returns an identity.
Result CallPg(const PgDatabase& db, const std::string& name, const std::vector<Arg>& args, bool selects) {
  std::string call = name + "(";
  for (size_t i = 0; i < args.size(); ++i) call += (i ? ", " : "") + PgLiteral(args[i]);
  call += ")";
  Result result;
  if (selects) {
    for (const auto& row : db.Rows("SELECT row_to_json(r)::text FROM (SELECT * FROM " + call + ") r")) {
      result.rows.push_back(Json::parse(row[0]));
    }
  } else {
    PgRows rows = db.Rows("SELECT " + call + "::text");
    if (!rows.empty() && rows[0][0] != "NULL" && !rows[0][0].empty()) result.returned = std::stoi(rows[0][0]);
  }
  return result;
}

class PgProceduresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pg_.Load(true);
    connection_.Open(sqlite_.ConnectionString());
  }
  void TearDown() override {
    connection_.Close();
    data::ClearSessionPool();
  }

  // The keys of `sql` on the demo (the same on both engines) and one that is in no table.
  std::vector<int> KeysAndAMissingOne(const std::string& sql) {
    std::vector<int> keys;
    for (const auto& row : sqlite_.Rows(sql)) keys.push_back(std::stoi(row[0]));
    keys.push_back(9999);
    return keys;
  }

  void ExpectSameResult(const std::string& name, const std::vector<Arg>& args, bool selects) {
    Result embedded = CallEmbedded(connection_, name, args);
    Result pg = CallPg(pg_, name, args, selects);
    EXPECT_EQ(pg.rows.dump(), embedded.rows.dump()) << name;
    EXPECT_EQ(pg.returned, embedded.returned) << name;
  }

  PgDatabase pg_;
  TestDatabase sqlite_{WithDemo::kYes};
  Connection connection_;
};

TEST_F(PgProceduresTest, ReadingProceduresGiveTheEmbeddedRows) {
  struct Case {
    const char* procedure;
    const char* keys;  // the demo's keys the procedure takes
  };
  const Case cases[] = {
      {"usp_getReportDefRefsFromReportRef", "SELECT report_ref FROM report"},
      {"usp_getReportPropsFromReportRef", "SELECT report_ref FROM report"},
      {"usp_getReportPageInstsRefFromReportRef", "SELECT report_ref FROM report"},
      {"usp_getReportDefParamPropsFromReportRef", "SELECT report_ref FROM report"},
      {"usp_getnextPageInstanceRefFromReportRef", "SELECT report_ref FROM report"},
      {"usp_getReportParameterPropsFromPageInstanceRef", "SELECT report_page_instance_ref FROM report_page_instance"},
      {"usp_getReportPageInstanceFromRptPgInstanceRef", "SELECT report_page_instance_ref FROM report_page_instance"},
      {"usp_getReportDefParamPropsFromReportDefRef",
       "SELECT report_parameter_definition_ref FROM report_parameter_definition"},
  };
  size_t rows = 0;
  for (const Case& c : cases) {
    for (int key : KeysAndAMissingOne(c.keys)) {
      SCOPED_TRACE(std::string(c.procedure) + "(" + std::to_string(key) + ")");
      Result embedded = CallEmbedded(connection_, c.procedure, {Int(key)});
      Result pg = CallPg(pg_, c.procedure, {Int(key)}, true);
      EXPECT_EQ(pg.rows.dump(), embedded.rows.dump());
      rows += embedded.rows.size();
    }
  }
  EXPECT_GT(rows, 40u);  // the demo gives most calls rows to compare
  // A name in another case finds the same procedure on both engines.
  ExpectSameResult("USP_GETREPORTPROPSFROMREPORTREF", {Int(1)}, true);
}

// The rows of the report store's tables, the same way on both engines: flags as 0/1, and `updated`
// as "now" when a procedure just set it.
PgRows EmbeddedStore(TestDatabase& db, const std::string& table, const std::string& columns) {
  return db.Rows("SELECT " + columns + ", CASE WHEN updated >= datetime('now', 'localtime', '-1 hour') THEN 'now' "
                 "ELSE updated END FROM " + table + " ORDER BY 1");
}

TEST_F(PgProceduresTest, WritingProceduresLeaveTheSameRowsAndReturnTheSameIdentities) {
  const std::string long_text(300, 'x');
  struct Call {
    const char* procedure;
    std::vector<Arg> args;
    bool returns_identity;
  };
  const Call calls[] = {
      {"usp_insertNewReportParameter",
       {Text("Town"), Text("O''Brien"), Text("Town to list"), Bit(true), Int(3), Text("ctx"), Bit(false)},
       true},
      // Texts longer than the parameter's varchar(255) are cut; nulls stay null.
      {"usp_insertNewReportParameter",
       {Text(long_text), Null(Kind::kVarChar), Text("Écrit À Ölbrück"), Null(Kind::kBit), Null(Kind::kInt),
        Text(long_text), Bit(true)},
       true},
      {"usp_updateReportParameter",
       {Int(1), Text("Town"), Text("Kirkhallow"), Text("Which town?"), Bit(true), Int(3), Text("demo2"), Bit(false)},
       false},
      // The cross-reference: an existing pair is updated, a new pair made once however often it is saved.
      {"usp_updateXrefReportParamTable", {Int(1), Int(1), Int(11), Text("someone")}, false},
      {"usp_updateXrefReportParamTable", {Int(4), Int(12), Int(12), Text("first")}, false},
      {"usp_updateXrefReportParamTable", {Int(4), Int(12), Int(12), Text("second")}, false},
      {"usp_insertNewPageInstance", {Int(3), Text("Autumn renewals"), Int(2), Text("clerk")}, true},
      {"usp_updateReportPageInstance", {Int(1), Text(long_text), Int(7), Int(2), Text("clerk")}, false},
      {"usp_updateReport", {Int(3), Text("Renewals"), Int(2), Text("clerk")}, false},
      // A key that is in no table changes nothing.
      {"usp_updateReport", {Int(9999), Text("Nobody"), Int(2), Text("clerk")}, false},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.procedure);
    Result embedded = CallEmbedded(connection_, c.procedure, c.args);
    Result pg = CallPg(pg_, c.procedure, c.args, false);
    EXPECT_EQ(pg.returned, embedded.returned);
    if (c.returns_identity) {
      EXPECT_GT(embedded.returned, 0);
    }
  }
  connection_.Close();
  data::ClearSessionPool();
  struct Table {
    const char* name;
    const char* columns;
    const char* pg_columns;
  };
  const Table tables[] = {
      {"report", "report_ref, report_name, report_file_name_old, report_file_name_new, report_status, "
                 "asp_file_name_new, context_user",
       nullptr},
      {"report_page_instance",
       "report_page_instance_ref, report_ref, page_name, page_report_ref, page_report_status, context_user", nullptr},
      {"report_parameter",
       "report_parameter_ref, parameter_name, parameter_value, parameter_prompt, parameter_user_defined, "
       "parameter_value_type, parameter_context_ref, parameter_public",
       "report_parameter_ref, parameter_name, parameter_value, parameter_prompt, parameter_user_defined::int, "
       "parameter_value_type, parameter_context_ref, parameter_public::int"},
      {"report_page_instance_parameter",
       "report_page_instance_parameter_ref, report_page_instance_ref, report_parameter_definition_ref, "
       "report_parameter_ref, user_context",
       nullptr},
  };
  for (const Table& t : tables) {
    SCOPED_TRACE(t.name);
    bool dated = std::string(t.name) == "report" || std::string(t.name) == "report_page_instance";
    std::string pg_columns = t.pg_columns ? t.pg_columns : t.columns;
    PgRows expected = dated ? EmbeddedStore(sqlite_, t.name, t.columns)
                            : sqlite_.Rows(std::string("SELECT ") + t.columns + " FROM " + t.name + " ORDER BY 1");
    PgRows pg = pg_.Rows("SELECT " + pg_columns +
                         (dated ? ", CASE WHEN updated >= localtimestamp - interval '1 hour' THEN 'now' "
                                  "ELSE to_char(updated, 'YYYY-MM-DD HH24:MI:SS') END"
                                : "") +
                         " FROM " + t.name + " ORDER BY 1");
    EXPECT_EQ(pg, expected);
  }
  // What the calls above must have done, read back from PostgreSQL.
  EXPECT_EQ(pg_.Rows("SELECT length(parameter_name), parameter_value, parameter_prompt, parameter_user_defined, "
                     "length(parameter_context_ref) FROM report_parameter ORDER BY report_parameter_ref DESC LIMIT 1"),
            (PgRows{{"255", "NULL", "Écrit À Ölbrück", "NULL", "255"}}));
  EXPECT_EQ(pg_.Rows("SELECT user_context, count(*) OVER () FROM report_page_instance_parameter "
                     "WHERE report_page_instance_ref = 4 AND report_parameter_definition_ref = 12"),
            (PgRows{{"second", "1"}}));
  EXPECT_EQ(pg_.Rows("SELECT page_name, page_report_status, updated IS NOT NULL FROM report_page_instance "
                     "ORDER BY report_page_instance_ref DESC LIMIT 1"),
            (PgRows{{"Autumn renewals", "0", "t"}}));
}

// Each procedure of db/sqlserver/procedures.sql, as "name(Param type, ...)" with PostgreSQL's type
// names: the T-SQL declarations read from the file.
std::vector<std::string> TsqlSignatures() {
  std::ifstream in(std::string(TARNBECK_SOURCE_DIR) + "/db/sqlserver/procedures.sql");
  std::stringstream text;
  text << in.rdbuf();
  std::string script = text.str();
  static const std::regex procedure(R"(CREATE PROCEDURE dbo\.(\w+)\s+([\s\S]*?)\bAS\s*\n)");
  static const std::regex parameter(R"(@(\w+) (\w+))");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(script.begin(), script.end(), procedure); it != std::sregex_iterator(); ++it) {
    std::string signature = Lower((*it)[1]) + "(";
    std::string params = (*it)[2];
    bool first = true;
    for (auto p = std::sregex_iterator(params.begin(), params.end(), parameter); p != std::sregex_iterator(); ++p) {
      std::string type = Lower((*p)[2]);
      type = type == "int" ? "integer" : type == "bit" ? "boolean" : type == "varchar" ? "character varying" : type;
      signature += (first ? "" : ", ") + (*p)[1].str() + " " + type;
      first = false;
    }
    out.push_back(signature + ")");
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The functions have the T-SQL procedures' names, and their parameters' names, types and order; the
// embedded engine has the same names.
TEST_F(PgProceduresTest, SameNamesAndParametersAsTheTsqlProcedures) {
  std::vector<std::string> pg;
  for (const auto& row : pg_.Rows("SELECT proname || '(' || replace(pg_get_function_identity_arguments(oid), '\"', '') "
                                  "|| ')' FROM pg_proc WHERE proname LIKE 'usp\\_%' "
                                  "AND pronamespace = 'public'::regnamespace ORDER BY 1")) {
    pg.push_back(row[0]);
  }
  std::vector<std::string> tsql = TsqlSignatures();
  EXPECT_EQ(tsql.size(), 14u);
  EXPECT_EQ(pg, tsql);
  std::vector<std::string> embedded;
  for (const std::u16string& name : data::SqliteProcedureNames()) embedded.push_back(Lower(ToUtf8(name)));
  std::sort(embedded.begin(), embedded.end());
  std::vector<std::string> pg_names;
  for (const std::string& signature : pg) pg_names.push_back(signature.substr(0, signature.find('(')));
  EXPECT_EQ(pg_names, embedded);
}

}  // namespace
}  // namespace tarnbeck::testing
