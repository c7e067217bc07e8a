// The existing ODBC provider on PostgreSQL through Debian's driver (psqlodbc, "PostgreSQL Unicode"),
// with statements that need no translation: every value kind reads back as the other engines give
// it, writes are kept, the report store's procedures are called through the call escape, and a
// connection that cannot be made fails at once with the server's reason.
//
// What the provider sends unchanged today and this engine refuses (the PostgreSQL writer's work):
// isNull(), getdate(), '+' on texts, SET NOCOUNT ON, SCOPE_IDENTITY(), [bracketed] names, TOP n,
// convert(varchar, x, style), batches cut by CR LF alone, LIKE on the text columns (the collation
// refuses it: tb_like), information_schema.columns (PostgreSQL's type names: tb_columns gives SQL
// Server's), and `{? = call ...}` for a procedure that selects
// rows: the driver puts the first column of the first row into the return value and gives no rows,
// so such a call must go without the return marker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "data/command.h"
#include "data/connection.h"
#include "data/data_errors.h"
#include "data/pool.h"
#include "data/recordset.h"
#include "pg/pg_cluster.h"
#include "support/error_of.h"
#include "support/query_rows.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {
namespace {

using ::testing::HasSubstr;

// Booleans as SQL_BIT (the driver's default gives them as the texts "1" and "0").
std::u16string OdbcString(const PgDatabase& db) { return FromUtf8(db.ConnectionString() + ";BoolsAsChar=0"); }

void Step(const std::u16string& sql, const std::u16string& connection_string) {
  data::Connection connection;
  connection.Open(connection_string);
  connection.Execute(sql);
  connection.Close();
}

std::u16string LongText() {
  std::u16string text;
  for (int i = 0; i < 1500; ++i) text += u"\u00e9\u20ac";
  return text;
}

class PgOdbcTest : public ::testing::Test {
 protected:
  void SetUp() override { db_.Load(false); }
  void TearDown() override { data::ClearSessionPool(); }
  PgDatabase db_;
};

TEST_F(PgOdbcTest, PlainStatementsGiveTheValuesTheOtherEnginesGive) {
  struct Case {
    const char* name;
    std::vector<std::u16string> setup;  // each its own step, in order
    std::u16string query;
    Rows expected;
  };
  const Case cases[] = {
      {"literals of every kind", {}, u"SELECT 1 AS one, -2147483648 AS low, 'text' AS t, NULL AS n, 2.5 AS d, 0.1 AS tenth",
       {{"L:1", "L:-2147483648", "S:text", "NULL", "D:2.5", "D:0.1"}}},
      {"an integer beyond 32 bits", {}, u"SELECT 3000000000 AS big", {{"D:3000000000"}}},
      {"texts: quotes doubled, non-ASCII, empty, spaces kept", {},
       u"SELECT 'O''Neil' AS a, 'h\u00e9llo \u20ac \u6f22' AS b, '' AS c, '  x  ' AS d",
       {{"S:O'Neil", "S:h\u00e9llo \u20ac \u6f22", "S:", "S:  x  "}}},
      {"rows come in the order asked for",
       {u"INSERT INTO web_config (global_config, setting) VALUES ('b', 'two')",
        u"INSERT INTO web_config (global_config, setting) VALUES ('a', 'one')",
        u"INSERT INTO web_config (global_config, setting) VALUES ('C', NULL)"},
       u"SELECT web_config_ref, global_config, setting FROM web_config ORDER BY global_config DESC",
       {{"L:3", "S:C", "NULL"}, {"L:1", "S:b", "S:two"}, {"L:2", "S:a", "S:one"}}},
      // tinyint is a domain over smallint on this engine, which the driver reports as smallint; a
      // column of a table declared tinyint is read as a Byte, as the other engines give it.
      {"typed columns: int, smallint, tinyint, bit, datetime",
       {u"INSERT INTO report_parameter (parameter_name, parameter_user_defined, parameter_value_type, "
        u"parameter_public) VALUES ('p', 'true', 7, 'false')",
        u"INSERT INTO contact (rank, valid_from) VALUES (-3, '2024-02-29 13:45:10')",
        u"INSERT INTO individual_loc (edit_link, valid_from) VALUES (200, '1970-01-31')"},
       u"SELECT p.parameter_value_type, c.rank, l.edit_link, p.parameter_user_defined, p.parameter_public, "
       u"c.valid_from, l.valid_from FROM report_parameter p, contact c, individual_loc l",
       {{"L:7", "I:-3", "Y:200", "B:True", "B:False", "T:29/02/2024 13:45:10", "T:31/01/1970"}}},
      {"NULL in typed columns", {u"INSERT INTO contact (rank, valid_from, job_title) VALUES (NULL, NULL, NULL)"},
       u"SELECT rank, valid_from, job_title, contact_ref FROM contact", {{"NULL", "NULL", "NULL", "L:1"}}},
      {"an update changes the rows its WHERE names, letter case ignored",
       {u"INSERT INTO individual (surname) VALUES ('Smith')", u"INSERT INTO individual (surname) VALUES ('Jones')",
        u"INSERT INTO individual (surname) VALUES ('smith')", u"INSERT INTO individual (surname) VALUES ('Smíth')",
        u"UPDATE individual SET forenames = 'Changed' WHERE surname = 'SMITH'"},
       u"SELECT individual_ref, forenames FROM individual ORDER BY individual_ref",
       {{"L:1", "S:Changed"}, {"L:2", "NULL"}, {"L:3", "S:Changed"}, {"L:4", "NULL"}}},
      {"a delete removes only its rows",
       {u"INSERT INTO individual (surname) VALUES ('Keep')", u"INSERT INTO individual (surname) VALUES ('Drop')",
        u"DELETE FROM individual WHERE surname = 'drop'"},
       u"SELECT surname FROM individual", {{"S:Keep"}}},
      {"a batch cut by ';': the rows of its last SELECT",
       {u"INSERT INTO web_config (global_config, setting) VALUES ('k', 'v');\r\n"
        u"INSERT INTO web_config (global_config, setting) VALUES ('l', 'w')"},
       u"SELECT count(*) AS n FROM web_config;\r\nSELECT global_config, setting FROM web_config ORDER BY 1",
       {{"S:k", "S:v"}, {"S:l", "S:w"}}},
      {"stored texts: non-ASCII, empty, and longer than a driver's buffer",
       {u"INSERT INTO web_config (global_config, setting) VALUES ('a', 'Z\u00fcrich \u20ac \u6f22 \U0001F600')",
        u"INSERT INTO web_config (global_config, setting) VALUES ('b', '')",
        u"INSERT INTO web_config (global_config, setting) VALUES ('c', '" + LongText().substr(0, 1000) + u"')"},
       u"SELECT global_config, setting FROM web_config ORDER BY global_config",
       {{"S:a", "S:Z\u00fcrich \u20ac \u6f22 \U0001F600"}, {"S:b", "S:"}, {"S:c", "S:" + ToUtf8(LongText().substr(0, 1000))}}},
      {"datetimes: midnight, fractions of a second, the end of a day",
       {u"INSERT INTO contact (rank, valid_from) VALUES (1, '2000-01-01 00:00:00')",
        u"INSERT INTO contact (rank, valid_from) VALUES (2, '2023-06-15 08:30:00.250')",
        u"INSERT INTO contact (rank, valid_from) VALUES (3, '1999-12-31 23:59:59')"},
       u"SELECT valid_from FROM contact WHERE valid_from >= '1999-12-31' ORDER BY rank",
       {{"T:01/01/2000"}, {"T:15/06/2023 08:30:00"}, {"T:31/12/1999 23:59:59"}}},
      {"aggregates and grouping",
       {u"INSERT INTO individual (surname, type) VALUES ('A', 1)", u"INSERT INTO individual (surname, type) VALUES ('B', 1)",
        u"INSERT INTO individual (surname, type) VALUES ('C', 2)"},
       u"SELECT type, count(*) AS n, max(surname) AS last FROM individual GROUP BY type ORDER BY type",
       {{"L:1", "L:2", "S:B"}, {"L:2", "L:1", "S:C"}}},
  };
  const std::u16string cs = OdbcString(db_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db_.Exec("TRUNCATE web_config, individual, contact, report_parameter, individual_loc RESTART IDENTITY");
    for (const std::u16string& sql : c.setup) {
      SCOPED_TRACE(ToUtf8(sql));
      ASSERT_NO_THROW(Step(sql, cs));
    }
    try {
      EXPECT_EQ(QueryRows(c.query, cs), c.expected);
    } catch (const Error& error) {
      ADD_FAILURE() << ToUtf8(error.description());
    }
  }
  // What the steps wrote is in the database for another client.
  EXPECT_EQ(db_.Rows("SELECT string_agg(surname, ',' ORDER BY surname) FROM individual"), (PgRows{{"A,B,C"}}));
}

// A procedure that selects rows is called without a return marker and gives its columns by name; an
// insert procedure gives the new row's identity as its return value.
TEST_F(PgOdbcTest, ReportStoreProceduresThroughTheCallEscape) {
  db_.RunFile("db/postgresql/demo.sql");
  data::Connection connection;
  connection.Open(OdbcString(db_));
  {
    data::Command command;
    command.SetActiveConnection(connection);
    command.SetCommandType(data::kCmdStoredProc);
    command.SetCommandText(u"usp_getReportParameterPropsFromPageInstanceRef");
    command.Append(data::Command::CreateParameter(u"@PageInstanceRef", data::kParamInteger, data::kParamInput, 4,
                                                  Variant(int32_t{1})));
    data::Recordset rows;
    rows.Open(command);
    ASSERT_TRUE(rows.IsOpen());
    std::vector<std::string> first;
    for (int32_t i = 0; i < rows.fields().Count(); ++i) {
      first.push_back(ToUtf8(rows.fields().Item(i).Name()) + "=" + Tagged(rows.Value(i)));
    }
    EXPECT_EQ(first, (std::vector<std::string>{"ReportParameterDefinition_REF=L:1", "rpParameterUserDefined=B:False",
                                               "rpParametername=S:Town", "rpparametervalue=S:Ashby Carrow",
                                               "ParameterPrompt=S:Town to list", "rpparameterValueType=L:3",
                                               "reportparameter_REF=L:1", "parameterpublic=B:True"}));
    rows.Close();
  }
  data::Command insert;
  insert.SetActiveConnection(connection);
  insert.SetCommandType(data::kCmdStoredProc);
  insert.SetCommandText(u"usp_insertNewPageInstance");
  insert.Append(data::Command::CreateParameter(u"RETURN_VALUE", data::kParamInteger, data::kParamReturnValue, 0));
  insert.Append(data::Command::CreateParameter(u"@ReportRef", data::kParamInteger, data::kParamInput, 4, Variant(int32_t{3})));
  insert.Append(data::Command::CreateParameter(u"@PageName", data::kParamVarChar, data::kParamInput, 255, Variant(u"Tête")));
  insert.Append(data::Command::CreateParameter(u"@PageReportRef", data::kParamInteger, data::kParamInput, 4, Variant(int32_t{2})));
  insert.Append(data::Command::CreateParameter(u"@ContextUser", data::kParamVarChar, data::kParamInput, 255, Variant(u"clerk")));
  insert.Execute();
  std::string identity = Tagged(insert.ParameterItem(0).value);
  connection.Close();
  PgRows made = db_.Rows("SELECT report_page_instance_ref, page_name, page_report_status FROM report_page_instance "
                         "ORDER BY report_page_instance_ref DESC LIMIT 1");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(identity, "L:" + made[0][0]);
  EXPECT_EQ(made[0][1], "Tête");
  EXPECT_EQ(made[0][2], "0");
}

// A listening socket that never answers: the handshake completes in the kernel, no server speaks.
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 8);
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A closed port, a wrong password, a database that does not exist and a server that never answers
// (with the driver's connect_timeout) each fail the open with the reason, promptly.
TEST_F(PgOdbcTest, ConnectionFailuresAreClearErrors) {
  const PgCluster& c = PgCluster::Get();
  SilentListener silent;
  int closed_port = 0;
  {
    SilentListener gone;  // a port that was free a moment ago and is closed again
    closed_port = gone.port();
  }
  auto with = [&](const std::string& port, const std::string& database, const std::string& password) {
    return FromUtf8("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + port + ";Database=" + database +
                    ";Uid=" + c.user + ";Pwd=" + password + ";pqopt={connect_timeout=2}");
  };
  struct Case {
    const char* name;
    std::u16string connection_string;
    const char* message;
  };
  const Case cases[] = {
      {"nothing listening", with(std::to_string(closed_port), db_.name(), c.password), "Connection refused"},
      {"a wrong password", with(c.port, db_.name(), c.password + "x"),
       "password authentication failed for user \"tarnbeck\""},
      {"no such database", with(c.port, "tb_no_such_database", c.password),
       "database \"tb_no_such_database\" does not exist"},
      {"a server that never answers", with(std::to_string(silent.port()), db_.name(), c.password), "timeout expired"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto start = std::chrono::steady_clock::now();
    std::optional<Error> error = ErrorOf([&] {
      data::Connection connection;
      connection.Open(k.connection_string);
    });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), data::dberr::kConnectionFailed);
    EXPECT_THAT(ToUtf8(error->description()), HasSubstr(k.message));
    EXPECT_THAT(ToUtf8(error->description()), ::testing::Not(HasSubstr(c.password))) << "the password is shown";
    EXPECT_LT(seconds, 30.0);
  }
}

}  // namespace
}  // namespace tarnbeck::testing
