// Bound statements on PostgreSQL (Session::RunBound through the ODBC provider) and the connection's
// cache of prepared statements: a value of each kind bound gives what the same text with the value
// written in gives; a text runs prepared once per connection whatever its values; the cache keeps at
// most kOdbcKeptStatements, dropping the least recently used; a connection the server ended reopens
// with its cache empty and runs the next read. The server's own view of the connection's prepared
// statements (pg_prepared_statements) is the witness.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/data_errors.h"
#include "data/odbc_session.h"
#include "data/pool.h"
#include "pg/pg_cluster.h"
#include "support/error_of.h"
#include "support/query_rows.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {
namespace {

using ::testing::HasSubstr;

// Each row as "value|value", a null as NULL, a value by its text.
std::vector<std::string> Texts(data::Cursor* rows) {
  std::vector<std::string> out;
  for (; rows != nullptr && !rows->AtEnd(); rows->Next()) {
    std::string line;
    for (int i = 0; i < rows->ColumnCount(); ++i) {
      if (i > 0) line += '|';
      const Variant v = rows->Value(i);
      line += v.IsNull() ? std::string("NULL") : ToUtf8(ToText(v));
    }
    out.push_back(line);
  }
  return out;
}

class PgBoundStatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Load(false);
    cs_ = FromUtf8(db_.ConnectionString() + ";BoolsAsChar=0");
  }
  void TearDown() override { data::ClearSessionPool(); }

  // The texts of the statements prepared on `session`'s connection that mention `marker` (bound:
  // this query's own text, prepared too, does not mention it).
  std::vector<std::string> Prepared(data::Session& session, const std::u16string& marker) {
    std::optional<std::unique_ptr<data::Cursor>> rows = session.RunBound(
        u"SELECT statement FROM pg_prepared_statements WHERE statement LIKE ? ORDER BY statement",
        {Variant(u"%" + marker + u"%")});
    if (!rows) throw std::runtime_error("pg_prepared_statements not read");
    return Texts(rows->get());
  }

  PgDatabase db_;
  std::u16string cs_;
};

TEST_F(PgBoundStatementTest, BoundValuesGiveWhatTheWrittenValuesGive) {
  db_.Exec(
      "INSERT INTO web_config (global_config, setting) VALUES ('plain', 'one'), ('O''Neil', 'quote'), "
      "('Z\xc3\xbcrich \xe2\x82\xac', 'accent'), ('', 'empty'), ('null', NULL)");
  struct Case {
    const char* name;
    std::u16string bound;
    std::vector<Variant> values;
    std::u16string written;  // the same statement with the values written in
  };
  const Case cases[] = {
      {"a text", u"SELECT setting FROM web_config WHERE global_config = ?", {Variant(u"plain")},
       u"SELECT setting FROM web_config WHERE global_config = 'plain'"},
      {"a text with a quote", u"SELECT setting FROM web_config WHERE global_config = ?", {Variant(u"O'Neil")},
       u"SELECT setting FROM web_config WHERE global_config = 'O''Neil'"},
      {"a text in another letter case, non-ASCII", u"SELECT setting FROM web_config WHERE global_config = ?",
       {Variant(u"Z\u00dcRICH \u20ac")}, u"SELECT setting FROM web_config WHERE global_config = 'Z\u00dcRICH \u20ac'"},
      {"an empty text", u"SELECT setting FROM web_config WHERE global_config = ?", {Variant(u"")},
       u"SELECT setting FROM web_config WHERE global_config = ''"},
      {"a null matches nothing", u"SELECT setting FROM web_config WHERE global_config = ?", {Variant::Null()},
       u"SELECT setting FROM web_config WHERE global_config = NULL"},
      {"numbers, a negative one, compared with an integer column",
       u"SELECT count(*) FROM web_config WHERE web_config_ref > ? AND web_config_ref < ?",
       {Variant(int32_t{-1}), Variant(int32_t{3})},
       u"SELECT count(*) FROM web_config WHERE web_config_ref > -1 AND web_config_ref < 3"},
      {"a text where the column is a number", u"SELECT count(*) FROM web_config WHERE web_config_ref = ?",
       {Variant(u"2")}, u"SELECT count(*) FROM web_config WHERE web_config_ref = '2'"},
      {"markers among literals that hold '?' and T-SQL to translate",
       u"SELECT isNull(setting, '?') + ' ?' FROM web_config WHERE global_config = ? -- a '?' in a comment",
       {Variant(u"null")}, u"SELECT isNull(setting, '?') + ' ?' FROM web_config WHERE global_config = 'null'"},
      {"a batch: each statement takes its own markers",
       u"SET NOCOUNT ON\r\nSELECT 1 FROM web_config WHERE global_config = ?\r\nSELECT setting FROM web_config "
       u"WHERE global_config = ? OR global_config = ? ORDER BY setting",
       {Variant(u"x"), Variant(u"plain"), Variant(u"")},
       u"SET NOCOUNT ON\r\nSELECT 1 FROM web_config WHERE global_config = 'x'\r\nSELECT setting FROM web_config "
       u"WHERE global_config = 'plain' OR global_config = '' ORDER BY setting"},
  };
  data::SessionLease session = data::AcquireSession(cs_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::unique_ptr<data::Cursor>> bound = session->RunBound(c.bound, c.values);
    ASSERT_TRUE(bound.has_value());
    const std::vector<std::string> expected = Texts(session->Run(c.written).get());
    EXPECT_EQ(Texts(bound->get()), expected);
  }

  // A write's values reach the table as written; another client reads them back.
  ASSERT_TRUE(session
                  ->RunBound(u"INSERT INTO web_config (global_config, setting) VALUES (?, ?)",
                             {Variant(u"new \u6f22 'x'"), Variant::Null()})
                  .has_value());
  EXPECT_EQ(db_.Rows("SELECT global_config, coalesce(setting, 'NULL') FROM web_config WHERE left(global_config, 4) = 'new '"),
            (PgRows{{"new \xe6\xbc\xa2 'x'", "NULL"}}));
}

// Where a bound form may not mean what the written one means, nothing runs and the caller writes
// the values in: markers and values that do not match, a marker as a term of '+' (the translation
// picks '+' or '||' by the literals it sees), a marker the server cannot type.
TEST_F(PgBoundStatementTest, WhatCannotBeBoundRunsNothing) {
  struct Case {
    const char* name;
    std::u16string sql;
    std::vector<Variant> values;
  };
  const Case cases[] = {
      {"fewer values than markers", u"INSERT INTO web_config (global_config, setting) VALUES (?, ?)", {Variant(u"a")}},
      {"more values than markers", u"INSERT INTO web_config (global_config, setting) VALUES (?, 'v')",
       {Variant(u"b"), Variant(u"c")}},
      {"a marker added to a column", u"INSERT INTO web_config (global_config, setting) SELECT ? + global_config, 'v' "
                                     u"FROM web_config",
       {Variant(u"d")}},
      {"a column added to a marker", u"INSERT INTO web_config (global_config, setting) SELECT global_config + ?, 'v' "
                                     u"FROM web_config",
       {Variant(u"e")}},
      {"a marker the server cannot type", u"INSERT INTO web_config (global_config, setting) SELECT 'f', 'v' WHERE ? "
                                          u"IS NULL",
       {Variant::Null()}},
  };
  db_.Exec("INSERT INTO web_config (global_config, setting) VALUES ('seed', 'v')");
  data::SessionLease session = data::AcquireSession(cs_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(session->RunBound(c.sql, c.values).has_value());
    EXPECT_FALSE(session->RunBound(c.sql, c.values).has_value()) << "a second time";
  }
  EXPECT_EQ(db_.Rows("SELECT string_agg(global_config, ',') FROM web_config"), (PgRows{{"seed"}}));
}

TEST_F(PgBoundStatementTest, OneTextIsPreparedOnceWhateverItsValues) {
  data::SessionLease session = data::AcquireSession(cs_);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(session
                    ->RunBound(u"INSERT INTO web_config (global_config, setting) VALUES (?, 'repeat')",
                               {Variant(FromUtf8("key" + std::to_string(i)))})
                    .has_value());
  }
  EXPECT_EQ(Prepared(*session, u"'repeat'"),
            (std::vector<std::string>{"INSERT INTO web_config (global_config, setting) VALUES ($1, 'repeat')"}));
  EXPECT_EQ(db_.Rows("SELECT count(DISTINCT global_config) FROM web_config WHERE setting = 'repeat'"), (PgRows{{"20"}}));

  // A text with its values written in goes straight to the server the first time, and is prepared
  // from its second run on.
  const std::u16string once = u"SELECT count(*) FROM web_config WHERE global_config = 'written once'";
  session->Run(once);
  EXPECT_EQ(Prepared(*session, u"written once"), std::vector<std::string>{});
  session->Run(once);
  EXPECT_EQ(Prepared(*session, u"written once"), std::vector<std::string>{ToUtf8(once)});
}

TEST_F(PgBoundStatementTest, TheCacheKeepsTheMostRecentlyUsedUpToItsBound) {
  data::SessionLease session = data::AcquireSession(cs_);
  auto text = [](size_t i) { return FromUtf8("SELECT CAST(? AS integer) AS evict_" + std::to_string(i)); };
  const size_t total = data::kOdbcKeptStatements + 20;
  for (size_t i = 0; i < total; ++i) {
    ASSERT_TRUE(session->RunBound(text(i), {Variant(static_cast<int32_t>(i))}).has_value());
    if (i == total - 10) {
      // The first one used again: now among the most recently used, it outlives those before it.
      ASSERT_TRUE(session->RunBound(text(0), {Variant(int32_t{0})}).has_value());
    }
  }
  // Kept: the first and the last kOdbcKeptStatements - 1, less the oldest of those, which the
  // view's query (prepared on the same connection) pushed out.
  const std::vector<std::string> kept = Prepared(*session, u"evict_");
  EXPECT_EQ(kept.size(), data::kOdbcKeptStatements - 1);
  auto kept_one = [&](size_t i) {
    const std::string wanted = "SELECT CAST($1 AS integer) AS evict_" + std::to_string(i);
    return std::find(kept.begin(), kept.end(), wanted) != kept.end();
  };
  EXPECT_TRUE(kept_one(0));
  EXPECT_FALSE(kept_one(1));
  EXPECT_FALSE(kept_one(total - data::kOdbcKeptStatements));
  EXPECT_FALSE(kept_one(total - data::kOdbcKeptStatements + 1));
  EXPECT_TRUE(kept_one(total - data::kOdbcKeptStatements + 2));
  EXPECT_TRUE(kept_one(total - 1));
  // A dropped statement is prepared again when it comes back, and gives its value.
  std::optional<std::unique_ptr<data::Cursor>> again = session->RunBound(text(1), {Variant(int32_t{41})});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(Texts(again->get()), (std::vector<std::string>{"41"}));
}

// The server ends the backend of a pooled connection whose cache holds prepared statements: the
// next step's first read runs again on a new connection (nothing of the old cache is used: the
// server knows none of its statements), and the statements after it prepare afresh.
TEST_F(PgBoundStatementTest, ADroppedConnectionWithCachedStatementsReopensCleanly) {
  db_.Exec("INSERT INTO web_config (global_config, setting) VALUES ('k', 'before')");
  const std::u16string read = u"SELECT setting FROM web_config WHERE global_config = ?";
  {
    data::SessionLease session = data::AcquireSession(cs_);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(session->RunBound(read, {Variant(u"k")}).has_value());
    for (int i = 0; i < 30; ++i) {
      ASSERT_TRUE(session->RunBound(FromUtf8("SELECT CAST(? AS integer) AS cached_" + std::to_string(i)),
                                    {Variant(int32_t{i})})
                      .has_value());
    }
  }
  RunAsSuperuser("postgres", "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE datname = '" +
                                 db_.name() + "' AND pid <> pg_backend_pid()");
  db_.Exec("UPDATE web_config SET setting = 'after' WHERE global_config = 'k'");
  data::SessionLease session = data::AcquireSession(cs_);
  std::optional<std::unique_ptr<data::Cursor>> rows = session->RunBound(read, {Variant(u"k")});
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(Texts(rows->get()), (std::vector<std::string>{"after"}));
  ASSERT_TRUE(session->RunBound(u"INSERT INTO web_config (global_config, setting) VALUES (?, ?)",
                                {Variant(u"k2"), Variant(u"written after")})
                  .has_value());
  EXPECT_EQ(Prepared(*session, u"cached_"), std::vector<std::string>{});
  EXPECT_EQ(db_.Rows("SELECT setting FROM web_config WHERE global_config = 'k2'"), (PgRows{{"written after"}}));
}

}  // namespace
}  // namespace tarnbeck::testing
