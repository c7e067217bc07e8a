// The site's query helper: where values go into a statement, that a value never changes the
// statement, and that only reads run through it.
#include "site/rows.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "site/site.h"
#include "support/test_database.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

TEST(SqlWithValuesTest, EachPlaceOutsideQuotesTakesTheNextValue) {
  struct Case {
    const char16_t* sql;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {u"SELECT a FROM t WHERE b = ? AND c = ?", u"SELECT a FROM t WHERE b = 'O''Hara' AND c = 42"},
      // A place inside a quoted text, a bracketed name or a quoted name is the statement's own.
      {u"SELECT '?' AS [?], \"?\" FROM t WHERE b = ? AND c = ?",
       u"SELECT '?' AS [?], \"?\" FROM t WHERE b = 'O''Hara' AND c = 42"},
      // A doubled quote inside a text keeps the scan inside it.
      {u"SELECT a FROM t WHERE b = 'it''s ?' AND c = ? AND d = ?",
       u"SELECT a FROM t WHERE b = 'it''s ?' AND c = 'O''Hara' AND d = 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.sql));
    EXPECT_EQ(SqlWithValues(c.sql, {u"O'Hara", 42}), c.expected);
  }
  EXPECT_EQ(SqlWithValues(u"INSERT INTO t VALUES (?, ?, ?, ?)", {nullptr, int64_t{-9000000000}, u"", u"Zoë"}),
            u"INSERT INTO t VALUES (NULL, -9000000000, '', 'Zoë')");
}

TEST(SqlWithValuesTest, AMismatchOrANulIsRefused) {
  EXPECT_THROW(SqlWithValues(u"SELECT a FROM t WHERE b = ? AND c = ?", {1}), std::invalid_argument);
  EXPECT_THROW(SqlWithValues(u"SELECT a FROM t WHERE b = ?", {1, 2}), std::invalid_argument);
  EXPECT_THROW(SqlWithValues(u"SELECT a FROM t WHERE b = '?'", {1}), std::invalid_argument);
  try {
    SqlWithValues(u"SELECT a FROM t WHERE b = ?", {std::u16string(u"a\0b", 3)});
    ADD_FAILURE() << "a text holding U+0000 was written into a statement";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), 5);
  }
}

class QueryRowsTest : public ::testing::Test {
 protected:
  QueryRowsTest() : db_(testing::WithDemo::kYes), connection_string_(SqliteConnectionString(db_.path())) {}
  testing::TestDatabase db_;
  std::u16string connection_string_;
};

TEST_F(QueryRowsTest, AValueComesBackAsItWasGiven) {
  const std::vector<std::u16string> values = {
      u"O'Hara", u"'; DELETE FROM individual; --", u"?", u"[x]", u"\"", u"Zoë Ñandú", u""};
  const long long people = db_.Count("SELECT count(*) FROM individual");
  for (const std::u16string& value : values) {
    SCOPED_TRACE(ToUtf8(value));
    std::vector<Row> rows = QueryRowsOn(connection_string_, u"SELECT ? AS v, ? AS n", {value, 7});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Text(u"v"), ToUtf8(value));
    EXPECT_EQ(rows[0].Number(u"n"), 7);
  }
  EXPECT_EQ(db_.Count("SELECT count(*) FROM individual"), people);
  std::vector<Row> found = QueryRowsOn(
      connection_string_, u"SELECT forenames FROM individual WHERE surname = ? ORDER BY individual_ref", {u"Marrable"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Text(u"forenames"), "Edwin James");
}

// The engine binds the values; a number beyond 32 bits is written into the text instead, and a
// text holding U+0000 or a count of values that does not match is refused before anything runs.
TEST_F(QueryRowsTest, BoundAndWrittenValuesReadAlike) {
  std::vector<Row> rows = QueryRowsOn(connection_string_, u"SELECT ? AS big, ? AS small, ? AS none, isNull(?, 'x') AS t",
                                      {int64_t{-9000000000}, -7, nullptr, nullptr});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text(u"big"), "-9000000000");
  EXPECT_EQ(rows[0].Number(u"small"), -7);
  EXPECT_TRUE(rows[0][u"none"].IsNull());
  EXPECT_EQ(rows[0].Text(u"t"), "x");
  // The same statement again with other values: the prepared one, bound afresh.
  for (int32_t ref : {1, 2, 1}) {
    SCOPED_TRACE(ref);
    std::vector<Row> person =
        QueryRowsOn(connection_string_, u"SELECT individual_ref FROM individual WHERE individual_ref = ?", {ref});
    ASSERT_EQ(person.size(), 1u);
    EXPECT_EQ(person[0].Number(u"individual_ref"), ref);
  }
  try {
    QueryRowsOn(connection_string_, u"SELECT ? AS v", {std::u16string(u"a\0b", 3)});
    ADD_FAILURE() << "a text holding U+0000 was bound";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), 5);
  }
  EXPECT_THROW(QueryRowsOn(connection_string_, u"SELECT ? AS v, ? AS w", {1}), std::invalid_argument);
  EXPECT_THROW(QueryRowsOn(connection_string_, u"SELECT '?' AS v", {1}), std::invalid_argument);
}

TEST_F(QueryRowsTest, OnlyReadsRun) {
  const long long people = db_.Count("SELECT count(*) FROM individual");
  for (const char16_t* sql : {u"DELETE FROM individual", u"  UPDATE individual SET surname = 'x'",
                              u"SELECTED FROM individual", u"INSERT INTO web_config VALUES ('a', 'b')", u""}) {
    SCOPED_TRACE(ToUtf8(sql));
    EXPECT_THROW(QueryRowsOn(connection_string_, sql), std::invalid_argument);
  }
  EXPECT_EQ(db_.Count("SELECT count(*) FROM individual WHERE surname = 'x'"), 0);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM individual"), people);
  EXPECT_EQ(QueryRowsOn(connection_string_, u"\r\n select 1 AS one").size(), 1u);
  EXPECT_EQ(QueryRowsOn(connection_string_, u"WITH x AS (SELECT 2 AS two) SELECT two FROM x")[0].Number(u"two"), 2);
}

}  // namespace
}  // namespace tarnbeck::site
