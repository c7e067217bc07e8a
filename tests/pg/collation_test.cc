// Text comparisons on PostgreSQL against the embedded engine's: the tb_nocase collation of the text
// columns beside TB_NOCASE (data::CompareNocase), and tb_like beside the embedded T-SQL LIKE. Each row
// states what each engine gives, so the places where the collation orders differently are written
// down here, and a change on either side shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/sqlite_functions.h"
#include "pg/pg_cluster.h"
#include "support/test_database.h"

namespace tarnbeck::testing {
namespace {

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

class PgCollationTest : public ::testing::Test {
 protected:
  void SetUp() override { pg_.Load(false); }
  PgDatabase pg_;
};

TEST_F(PgCollationTest, OrderAndEqualityBesideTheEmbeddedCollation) {
  struct Case {
    const char* a;
    const char* b;
    int embedded;  // sign of TB_NOCASE(a, b)
    int pg;        // sign of a against b under tb_nocase
  };
  const Case cases[] = {
      // Letter case is ignored, in every alphabet the embedded collation folds.
      {"Smith", "SMITH", 0, 0},
      {"ölbrück", "ÖLBRÜCK", 0, 0},
      {"ΑΘΗΝΑ", "αθηνα", 0, 0},
      {"МОСКВА", "москва", 0, 0},
      {"Łódź", "łÓDŹ", 0, 0},
      {"smith", "Smyth", -1, -1},
      {"Y", "n", 1, 1},
      // Accents count, but only after the letters.
      {"Émile", "Eliot", 1, 1},
      {"Émile", "Emma", -1, -1},
      {"Émile", "emile", 1, 1},
      {"Ölbrück", "Olbrucker", -1, -1},
      {"Zoë", "Zoe", 1, 1},
      // Digits before letters; a shorter text first.
      {"1a", "a", -1, -1},
      {"Smith", "Smithe", -1, -1},
      {"O'Brien", "Oakes", -1, -1},
      {"Smith Jones", "Smith-Jones", -1, -1},
      // Where they differ. Trailing spaces: ignored by the embedded engine (and SQL Server), not here.
      {"a", "a ", 0, -1},
      // Punctuation and symbols: code point order there, before digits and letters here.
      {"a~", "az", 1, -1},
      {"a1", "a_", -1, 1},
      // Two accents on one letter: code point order there (è before é), ICU's here (é before è).
      {"è", "é", -1, 1},
      // Letters the embedded collation takes as an accented one, ß as s and æ as a; ICU as ss and ae
      // with an accent. Unequal on both.
      {"ß", "sa", -1, 1},
      {"æ", "ab", -1, 1},
      {"ß", "ss", -1, 1},
      {"æ", "ae", -1, 1},
  };
  std::string sql;
  for (const Case& c : cases) {
    std::string a = Quoted(c.a) + " COLLATE tb_nocase";
    sql += std::string(sql.empty() ? "" : " UNION ALL ") + "SELECT " + std::to_string(&c - cases) + ", CASE WHEN " + a +
           " < " + Quoted(c.b) + " THEN -1 WHEN " + a + " = " + Quoted(c.b) + " THEN 0 ELSE 1 END";
  }
  PgRows rows = pg_.Rows(sql + " ORDER BY 1");
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.a) + " against " + c.b);
    EXPECT_EQ(Sign(data::CompareNocase(c.a, c.b)), c.embedded);
    EXPECT_EQ(std::stoi(rows[i][1]), c.pg);
  }
}

// tb_like(text, pattern[, escape]) is what the library's LIKE becomes on this engine: it gives what
// the embedded engine's LIKE gives, on texts and patterns that carry the regular expressions'
// special characters too, with its arguments taken from the case-blind text columns (PostgreSQL
// refuses regular expressions under their collation) or given as plain texts.
TEST_F(PgCollationTest, TbLikeMatchesAsTheEmbeddedLike) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* escape;  // or nullptr
    bool matches;
  };
  const Case cases[] = {
      {"FAXW", "fax%", nullptr, true},
      {"Work fax", "fax%", nullptr, false},
      {"Hollowell", "%LLOW%", nullptr, true},
      {"abc", "ABC", nullptr, true},
      {"ÉMILE", "émile", nullptr, true},
      {"Émile", "e%", nullptr, false},
      {"ΑΘΗΝΑ", "αθ%", nullptr, true},
      {"a.c", "a_c", nullptr, true},
      {"abc", "a.c", nullptr, false},
      {"", "%", nullptr, true},
      {"", "_", nullptr, false},
      {"a ", "a", nullptr, false},
      {"ab", "a%b%", nullptr, true},
      {"line\nbreak", "line%break", nullptr, true},
      {"line\nbreak", "line_break", nullptr, true},
      // Sets, negated sets and ranges, letter case folded inside them too.
      {"b", "[a-c]", nullptr, true},
      {"B", "[a-c]", nullptr, true},
      {"d", "[^a-c]", nullptr, true},
      {"a", "[^a-c]", nullptr, false},
      {"a[b", "a[[]b", nullptr, true},
      {"a]b", "a]b", nullptr, true},
      {"a[b", "a[b", nullptr, true},
      {"x\\y", "x[\\]y", nullptr, true},
      {"x.y", "x[.]y", nullptr, true},
      {"xay", "x[.]y", nullptr, false},
      // The escape character.
      {"10%", "10!%", "!", true},
      {"100", "10!%", "!", false},
      {"a_b", "a!_b", "!", true},
      {"axb", "a!_b", "!", false},
      // The regular expressions' own characters are plain characters in a LIKE pattern.
      {"x\\y", "x\\y", nullptr, true},
      {"a+b", "a+b", nullptr, true},
      {"aab", "a+b", nullptr, false},
      {"(x)|y", "(x)|y", nullptr, true},
      {"y", "(x)|y", nullptr, false},
      {"^x$", "^x$", nullptr, true},
      {"x*{2}?", "x*{2}?", nullptr, true},
      {"xx", "x*{2}?", nullptr, false},
  };
  TestDatabase sqlite;
  // Each case as a row of web_text: text, pattern and escape in text columns (under tb_nocase), and
  // the pattern also as a literal.
  std::string sql;
  for (const Case& c : cases) {
    sql += "INSERT INTO web_text (text_id, web_text, web_text_label, web_text_area) VALUES (" +
           std::to_string(&c - cases) + ", " + Quoted(c.text) + ", " + Quoted(c.pattern) + ", " +
           (c.escape ? Quoted(c.escape) : "NULL") + ");\n";
  }
  PgRows rows = pg_.Rows(sql +
                         "SELECT text_id, tb_like(web_text, web_text_label, web_text_area), "
                         "tb_like(web_text, web_text_label::text, web_text_area::text) FROM web_text ORDER BY 1");
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string("'") + c.text + "' LIKE '" + c.pattern + "'");
    std::string embedded = *sqlite.Scalar("SELECT " + Quoted(c.text) + " LIKE " + Quoted(c.pattern) +
                                          (c.escape ? " ESCAPE " + Quoted(c.escape) : ""));
    EXPECT_EQ(embedded, c.matches ? "1" : "0");
    EXPECT_EQ(rows[i][1], c.matches ? "t" : "f");
    EXPECT_EQ(rows[i][2], c.matches ? "t" : "f");
  }
  // A NULL on either side gives NULL, as LIKE does; an escape of two characters is refused.
  EXPECT_EQ(pg_.Rows("SELECT tb_like(NULL, 'a') IS NULL, tb_like('a', NULL) IS NULL"), (PgRows{{"t", "t"}}));
  try {
    pg_.Exec("SELECT tb_like('a', 'a', '!!')");
    ADD_FAILURE() << "took a two-character escape";
  } catch (const PsqlError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("The invalid escape character was specified in a LIKE predicate."));
  }
}

}  // namespace
}  // namespace tarnbeck::testing
