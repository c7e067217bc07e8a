// The library's T-SQL on PostgreSQL through the ODBC provider, which writes it for this engine
// (tsql_translator.h): each statement gives the rows it gives on the embedded engine, both holding
// the demo association, and a batch's SCOPE_IDENTITY() is its own insert's key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "data/connection.h"
#include "data/pool.h"
#include "data/recordset.h"
#include "pg/pg_cluster.h"
#include "support/error_of.h"
#include "support/query_rows.h"
#include "support/test_database.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {
namespace {

using ::testing::HasSubstr;

class PgDialectTest : public ::testing::Test {
 protected:
  void SetUp() override { pg_.Load(true); }
  void TearDown() override { data::ClearSessionPool(); }
  std::u16string Pg() const { return FromUtf8(pg_.ConnectionString()); }
  PgDatabase pg_;
  TestDatabase sqlite_{WithDemo::kYes};
};

TEST_F(PgDialectTest, StatementsGiveTheEmbeddedRows) {
  const char16_t* const statements[] = {
      u"SELECT TOP 3 individual_ref, isNull(forenames, '') + ' ' + surname AS name FROM individual "
      u"ORDER BY individual_ref",
      u"SELECT TOP (2) [Surname] FROM [Individual] WHERE [individual_ref] > 1 ORDER BY individual_ref DESC",
      u"SELECT individual_ref FROM individual WHERE surname LIKE '%e%' ORDER BY individual_ref",
      u"SELECT individual_ref FROM individual WHERE surname NOT LIKE '%' + 'a' + '%' ORDER BY individual_ref",
      u"SELECT individual_ref, convert(varchar, date_of_birth, 106) AS born FROM individual "
      u"WHERE date_of_birth IS NOT NULL ORDER BY individual_ref",
      u"SELECT len(surname + '  ') AS n, 'ref ' + convert(varchar, individual_ref) AS r FROM individual "
      u"WHERE individual_ref = 1",
      u"SELECT lookup_code FROM lookup WHERE lookup_code = 'tel' OR lookup_code = N'EML' ORDER BY lookup_ref",
      u"SELECT column_name, data_type, character_maximum_length FROM information_schema.columns "
      u"WHERE table_name = 'email' ORDER BY ordinal_position",
      u"SET NOCOUNT ON\r\nSELECT count(*) AS n FROM member\r\nSELECT isNull(NULL, 7) AS seven",
      // '+' between two text columns, a null part giving null.
      u"SELECT surname + forenames AS a, title + surname AS b FROM individual ORDER BY individual_ref",
      // tinyint columns read as Byte, smallint ones as Integer, a computed one as what it computes.
      u"SELECT ind_loc_ref, edit_link FROM individual_loc ORDER BY ind_loc_ref",
      u"SELECT l.edit_link, c.edit_link FROM organisation_loc l, contact_loc c ORDER BY l.org_loc_ref, c.cont_loc_ref",
      u"SELECT parameter_order FROM report_parameter_definition ORDER BY report_parameter_definition_ref",
  };
  for (const char16_t* sql : statements) {
    SCOPED_TRACE(ToUtf8(sql));
    Rows embedded = QueryRows(sql, sqlite_.ConnectionString());
    EXPECT_FALSE(embedded.empty());
    EXPECT_EQ(QueryRows(sql, Pg()), embedded);
  }
}

TEST_F(PgDialectTest, ScopeIdentityIsTheBatchsOwnInsert) {
  const std::u16string batch =
      u"SET NOCOUNT ON\r\nINSERT INTO web_config (global_config, setting) VALUES ('k', 'v')\r\n"
      u"SELECT SCOPE_IDENTITY() as IDENT";
  Rows embedded = QueryRows(batch, sqlite_.ConnectionString());
  EXPECT_EQ(QueryRows(batch, Pg()), embedded);
  EXPECT_EQ(pg_.Rows("SELECT web_config_ref::text, setting FROM web_config WHERE global_config = 'k'"),
            (PgRows{{embedded.at(0).at(0).substr(2), "v"}}));
  // Without an insert of its own the batch has no identity, whatever the connection inserted before.
  EXPECT_EQ(QueryRows(u"SELECT SCOPE_IDENTITY() AS IDENT", Pg()), (Rows{{"NULL"}}));
}

// A one-row insert's identity is its own row's key: an explicit key as given, and none for a table
// without an identity column, whatever the connection inserted before (lastval() would give that).
TEST_F(PgDialectTest, AnInsertsIdentityIsItsOwnRowsKey) {
  data::Connection connection;
  connection.Open(Pg());
  auto identity = [&](const std::u16string& insert) {
    data::Recordset rows;
    rows.Open(u"SET NOCOUNT ON\r\n" + insert + u"\r\nSELECT SCOPE_IDENTITY() as IDENT", connection);
    std::string value = Tagged(rows.Value(0));
    rows.Close();
    return value;
  };
  const std::string next = "L:" + pg_.Rows("SELECT max(web_config_ref) + 1 FROM web_config").at(0).at(0);
  EXPECT_EQ(identity(u"INSERT INTO web_config (global_config, setting) VALUES ('a', 'b')"), next);
  EXPECT_EQ(identity(u"INSERT INTO [Web_Config] (web_config_ref, global_config, setting) VALUES (900, 'c', 'd')"),
            "L:900");
  connection.Execute(u"CREATE TABLE plain (k int, v varchar(10))");
  EXPECT_EQ(identity(u"INSERT INTO plain (k, v) VALUES (1, 'x')"), "NULL");
  connection.Execute(u"CREATE TABLE counted (k serial, v varchar(10))");
  EXPECT_EQ(identity(u"INSERT INTO counted (v) VALUES ('y')"), "L:1");
  connection.Close();
  EXPECT_EQ(pg_.Rows("SELECT web_config_ref, setting FROM web_config WHERE global_config IN ('a', 'c') ORDER BY 1"),
            (PgRows{{next.substr(2), "b"}, {"900", "d"}}));
}

// A column named by an alias keeps the alias's spelling (the server folds unquoted names to lower
// case), as on the embedded engine.
TEST_F(PgDialectTest, AnAliasKeepsItsSpelling) {
  const std::u16string sql =
      u"SELECT surname AS Surname, forenames AS [FirstName], individual_ref AS ref, "
      u"'x' AS HomeAddress FROM individual WHERE individual_ref = 1 ORDER BY Surname";
  for (const std::u16string& cs : {sqlite_.ConnectionString(), Pg()}) {
    data::Connection connection;
    connection.Open(cs);
    data::Recordset rows;
    rows.Open(sql, connection);
    std::vector<std::string> names;
    for (int32_t i = 0; i < rows.fields().Count(); ++i) names.push_back(ToUtf8(rows.fields().Item(i).Name()));
    EXPECT_EQ(names, (std::vector<std::string>{"Surname", "FirstName", "ref", "HomeAddress"}));
    rows.Close();
    connection.Close();
  }
}

// isNull(value, 'text') converts the text to the value's type as SQL Server does ('' is 0 for a
// number, 1900-01-01 for a date) instead of the server refusing '' as a number; a text that is no
// number stays refused.
TEST_F(PgDialectTest, IsNullConvertsATextToTheValuesType) {
  EXPECT_EQ(QueryRows(u"SELECT isNull(CAST(NULL AS int), '') AS a, isNull(CAST(NULL AS int), ' 12 ') AS b, "
                      u"isNull(CAST(NULL AS varchar(5)), '') AS c, isNull(CAST(NULL AS datetime), '') AS d, "
                      u"isNull(7, '') AS e, isNull(surname, '') AS f FROM individual WHERE individual_ref = 1",
                      Pg()),
            (Rows{{"L:0", "L:12", "S:", "T:01/01/1900", "L:7", "S:" + pg_.Rows("SELECT surname FROM individual "
                                                                                 "WHERE individual_ref = 1")[0][0]}}));
  std::optional<Error> error = ErrorOf([&] { QueryRows(u"SELECT isNull(CAST(NULL AS int), 'x') AS a", Pg()); });
  ASSERT_TRUE(error);
  EXPECT_THAT(ToUtf8(error->description()), HasSubstr("invalid input syntax for type integer: \"x\""));
}

// The provider keeps each text prepared on its connection: a text run again reads the rows as they
// are now, and one that failed is prepared afresh (here once the table it names exists).
TEST_F(PgDialectTest, AKeptStatementReadsTheRowsAsTheyAreNow) {
  data::Connection connection;
  connection.Open(Pg());
  auto count = [&] {
    data::Recordset rows;
    rows.Open(u"SELECT count(*) AS n FROM later", connection);
    return ToUtf8(ToText(rows.fields().Item(u"n").Value()));
  };
  EXPECT_THAT(ToUtf8(ErrorOf(count)->description()), HasSubstr("relation \"later\" does not exist"));
  connection.Execute(u"CREATE TABLE later (k int)");
  EXPECT_EQ(count(), "0");
  connection.Execute(u"INSERT INTO later VALUES (1)");
  connection.Execute(u"INSERT INTO later VALUES (1)");
  EXPECT_EQ(count(), "2");
  connection.Close();
}

TEST_F(PgDialectTest, AFailingStatementKeepsTheServersReason) {
  std::optional<Error> error = ErrorOf([&] { QueryRows(u"SELECT nosuch FROM individual", Pg()); });
  ASSERT_TRUE(error);
  EXPECT_THAT(ToUtf8(error->description()), HasSubstr("column \"nosuch\" does not exist"));
}

}  // namespace
}  // namespace tarnbeck::testing
