// The library's T-SQL on PostgreSQL through the ODBC provider, which writes it for this engine
// (tsql_translator.h): each statement gives the rows it gives on the embedded engine, both holding
// the demo association, and a batch's SCOPE_IDENTITY() is its own insert's key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "data/connection.h"
#include "data/pool.h"
#include "data/recordset.h"
#include "data/tsql_translator.h"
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

// Nulls sort before every value on the embedded engine and SQL Server, after on this one: each
// ORDER BY item says where they go, unless it does itself.
TEST(PgDialectTranslation, OrderByItemsPutNullsWhereTheOtherEnginesDo) {
  struct Case {
    const char16_t* in;
    std::vector<std::string> out;
  } cases[] = {
      {u"SELECT a FROM t ORDER BY a", {"SELECT a FROM t ORDER BY a NULLS FIRST"}},
      {u"SELECT TOP 5 a FROM t ORDER BY a DESC, b", {"SELECT a FROM t ORDER BY a DESC NULLS LAST, b NULLS FIRST LIMIT 5"}},
      {u"SELECT a FROM t ORDER BY a ASC , t.b desc  ", {"SELECT a FROM t ORDER BY a ASC NULLS FIRST , t.b desc NULLS LAST  "}},
      {u"SELECT a FROM t ORDER BY a NULLS LAST, b DESC NULLS FIRST",
       {"SELECT a FROM t ORDER BY a NULLS LAST, b DESC NULLS FIRST"}},
      // Items that are calls, chains, CASE and numbers; a subquery's ORDER BY and LIMIT of its own.
      {u"SELECT (SELECT TOP 1 x FROM u ORDER BY CASE WHEN y = 'Y' THEN 0 ELSE 1 END, z) AS q FROM t "
       u"ORDER BY isNull(s, o), e.r + 'x', 2",
       {"SELECT (SELECT x FROM u ORDER BY CASE WHEN y = 'Y' THEN 0 ELSE 1 END NULLS FIRST, z NULLS FIRST LIMIT 1) AS q "
        "FROM t ORDER BY coalesce(s, o) NULLS FIRST, (e.r || 'x') NULLS FIRST, 2 NULLS FIRST"}},
      {u"SELECT a FROM t ORDER BY (a), b COLLATE tb_nocase", {"SELECT a FROM t ORDER BY (a) NULLS FIRST, b COLLATE tb_nocase NULLS FIRST"}},
      {u"SELECT row_number() OVER (ORDER BY a DESC) AS n FROM t GROUP BY a, b",
       {"SELECT row_number() OVER (ORDER BY a DESC NULLS LAST) AS n FROM t GROUP BY a, b"}},
      {u"SELECT sum(a) OVER (PARTITION BY b ORDER BY c ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) FROM t",
       {"SELECT sum(a) OVER (PARTITION BY b ORDER BY c NULLS FIRST ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) "
        "FROM t"}},
      {u"SELECT a FROM t ORDER BY a OFFSET 5 ROWS FETCH NEXT 2 ROWS ONLY",
       {"SELECT a FROM t ORDER BY a NULLS FIRST OFFSET 5 ROWS FETCH NEXT 2 ROWS ONLY"}},
      {u"SELECT a FROM t ORDER BY a; SELECT b FROM u ORDER BY b DESC",
       {"SELECT a FROM t ORDER BY a NULLS FIRST", " SELECT b FROM u ORDER BY b DESC NULLS LAST"}},
      {u"SELECT a FROM t ORDER BY a -- the order\r\nSELECT b FROM u",
       {"SELECT a FROM t ORDER BY a NULLS FIRST -- the order", "SELECT b FROM u"}},
      {u"SELECT a, 'ORDER BY b' AS [order] FROM t WHERE [order] > 1", {"SELECT a, 'ORDER BY b' AS \"order\" FROM t WHERE \"order\" > 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.in));
    std::vector<std::string> out;
    for (const data::TranslatedStatement& s : data::TranslateTsql(c.in, data::SqlDialect::kPostgresql).statements) {
      out.push_back(s.sql);
    }
    EXPECT_EQ(out, c.out);
    out.clear();
    for (const data::TranslatedStatement& s :
         data::TranslateTsqlCached(c.in, nullptr, data::SqlDialect::kPostgresql)->statements) {
      out.push_back(s.sql);
    }
    EXPECT_EQ(out, c.out);
  }
  // The embedded engine already puts them there: its text is as before.
  EXPECT_EQ(data::TranslateTsql(u"SELECT TOP 5 a FROM t ORDER BY a DESC, b").statements.at(0).sql,
            "SELECT a FROM t ORDER BY a DESC, b LIMIT 5");
}

TEST_F(PgDialectTest, NullsSortAsOnTheEmbeddedEngine) {
  ASSERT_NE(pg_.Rows("SELECT count(*) FROM individual WHERE date_of_birth IS NULL").at(0).at(0), "0");
  ASSERT_NE(pg_.Rows("SELECT count(*) FROM individual WHERE honours IS NULL").at(0).at(0), "0");
  const char16_t* const statements[] = {
      u"SELECT individual_ref, date_of_birth FROM individual ORDER BY date_of_birth, individual_ref",
      u"SELECT individual_ref, date_of_birth FROM individual ORDER BY date_of_birth DESC, individual_ref DESC",
      u"SELECT TOP 3 individual_ref, honours FROM individual ORDER BY honours, individual_ref",
      u"SELECT TOP 3 individual_ref, honours FROM individual ORDER BY honours DESC, individual_ref",
      // A subquery's own order (valid_to is null for a current link), and an individual without
      // an address giving a null.
      u"SELECT i.individual_ref, (SELECT TOP 1 k.location_ref FROM individual_loc k WHERE k.individual_ref = "
      u"i.individual_ref ORDER BY k.valid_to DESC, k.location_ref) AS p FROM individual i ORDER BY p DESC, "
      u"i.individual_ref",
      u"SELECT i.individual_ref, (SELECT TOP 1 k.location_ref FROM individual_loc k WHERE k.individual_ref = "
      u"i.individual_ref ORDER BY k.valid_to, k.location_ref DESC) AS p FROM individual i ORDER BY p, "
      u"i.individual_ref",
  };
  for (const char16_t* sql : statements) {
    SCOPED_TRACE(ToUtf8(sql));
    Rows embedded = QueryRows(sql, sqlite_.ConnectionString());
    EXPECT_FALSE(embedded.empty());
    EXPECT_EQ(QueryRows(sql, Pg()), embedded);
  }
}

// The indexes are in the order the translated ORDER BY asks for: they still serve ordered reads,
// forwards and backwards (the planner kept off reading tables whole, as the demo's are small).
TEST_F(PgDialectTest, IndexesServeTheOrderedReads) {
  struct Case {
    const char16_t* tsql;
    std::string plan;
  } cases[] = {
      {u"SELECT TOP 5 individual_ref, surname FROM individual ORDER BY surname",
       "Limit\n  ->  Index Scan using ix_individual_surname on individual\n"},
      {u"SELECT TOP 5 individual_ref, surname FROM individual ORDER BY surname DESC",
       "Limit\n  ->  Index Scan Backward using ix_individual_surname on individual\n"},
      {u"SELECT TOP 5 organisation_ref FROM organisation ORDER BY company_name",
       "Limit\n  ->  Index Scan using ix_organisation_company_name on organisation\n"},
      {u"SELECT TOP 5 individual_ref FROM individual ORDER BY surname, forenames, individual_ref",
       "Limit\n  ->  Incremental Sort\n        Sort Key: surname COLLATE tb_nocase NULLS FIRST, forenames "
       "COLLATE tb_nocase NULLS FIRST, individual_ref NULLS FIRST\n        Presorted Key: surname\n"
       "        ->  Index Scan using ix_individual_surname on individual\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.tsql));
    const std::string sql = data::TranslateTsql(c.tsql, data::SqlDialect::kPostgresql).statements.at(0).sql;
    std::string plan;
    for (const auto& row : pg_.Rows("SET LOCAL enable_seqscan = off; EXPLAIN (COSTS OFF) " + sql)) plan += row.at(0) + "\n";
    EXPECT_EQ(plan, c.plan);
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
