// BoundSql: the written text (LastSql, engines without prepared statements) and the parameterised
// text with its values, which the embedded engine runs, and the runners that give the same rows and
// changes as the written text would.
#include "contacts/sql_pieces.h"

#include <gtest/gtest.h>

#include "contacts_fixture.h"
#include "tarnbeck/convert.h"

namespace tarnbeck::testing {
namespace {

using contacts::BoundSql;

TEST(BoundSqlTest, WritesBothForms) {
  struct Case {
    const char* name;
    BoundSql sql;
    std::u16string text;
    std::u16string parameterised;
    size_t values;
  };
  const Case cases[] = {
      {"plain", BoundSql(u"SELECT 1"), u"SELECT 1", u"SELECT 1", 0},
      {"number", BoundSql(u"x = ").Number(-42), u"x = -42", u"x = ?", 1},
      {"quote doubled in the text only", BoundSql(u"(").Text(u"O'Neil").Sql(u")"), u"('O''Neil')", u"(?)", 1},
      {"a question mark in a value", BoundSql(u"").Text(u"a?b").Sql(u", ").Number(7), u"'a?b', 7", u"?, ?", 2},
      {"empty text", BoundSql(u"").Text(u""), u"''", u"?", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.sql.text(), c.text);
    EXPECT_EQ(c.sql.parameterised(), c.parameterised);
    EXPECT_EQ(c.sql.values().size(), c.values);
  }
  const BoundSql mixed = BoundSql(u"").Number(3).Text(u"it's");
  ASSERT_EQ(mixed.values().size(), 2u);
  EXPECT_TRUE(mixed.values()[0].SameAs(Variant(int32_t{3})));
  EXPECT_TRUE(mixed.values()[1].SameAs(Variant(u"it's")));
}

class BoundSqlRunTest : public ContactsTest {};

// Values that SQL text would have to escape, and a '?' inside a value, reach the row as given; the
// statement translated from T-SQL (getdate()) runs bound; reads bound give what the text reads give.
TEST_F(BoundSqlRunTest, BoundStatementsStoreAndReadExactly) {
  const long long person = AddPerson("Quill");
  const std::u16string awkward = u"O'Neil ? -- ; 'x'";
  BoundSql insert(u"INSERT INTO location (address1, town, country_ref) VALUES (");
  insert.Text(awkward).Sql(u", ").Text(u"").Sql(u", ").Number(44).Sql(u")");
  const Variant location = contacts::InsertAndGetIdentity(insert);
  ASSERT_EQ(location.type(), VarType::kLong);
  const int32_t ref = location.long_value();
  EXPECT_EQ(db().Rows("SELECT address1, town, country_ref FROM location WHERE location_ref = " + N(ref)),
            (Rows{{"O'Neil ? -- ; 'x'", "", "44"}}));

  BoundSql link(u"INSERT INTO individual_loc (individual_ref, location_ref, valid_from, main_location) VALUES (");
  link.Number(static_cast<int32_t>(person)).Sql(u", ").Number(ref).Sql(u", getdate(), 'Y')");
  contacts::ExecuteSql(link);
  EXPECT_EQ(db().Rows("SELECT individual_ref, location_ref, valid_from IS NOT NULL, main_location FROM individual_loc"),
            (Rows{{N(person), N(ref), "1", "Y"}}));

  const BoundSql count =
      BoundSql(u"SELECT count(*) FROM individual_loc WHERE main_location = 'Y' AND individual_ref = ")
          .Number(static_cast<int32_t>(person));
  EXPECT_EQ(contacts::LookupNumber(count), 1);
  EXPECT_EQ(contacts::LookupNumber(count.text()), 1);
  const BoundSql none = BoundSql(u"SELECT address1 FROM location WHERE location_ref = ").Number(ref + 1000);
  EXPECT_EQ(contacts::LookupNumber(none), 0);
  EXPECT_EQ(ToText(contacts::LookupText(none)), u"");
  const BoundSql text = BoundSql(u"SELECT address1 FROM location WHERE address1 = ").Text(awkward);
  EXPECT_EQ(ToText(contacts::LookupText(text)), u"O'Neil ? -- ; 'x'");
}

// A refused insert reads as "no identity" and stores nothing, as the written batch does.
TEST_F(BoundSqlRunTest, RefusedInsertGivesNoIdentity) {
  BoundSql insert(u"INSERT INTO location (location_ref, address1) VALUES (");
  insert.Number(900001).Sql(u", ").Text(u"first").Sql(u")");
  ASSERT_EQ(contacts::InsertAndGetIdentity(insert).type(), VarType::kLong);
  const Variant again = contacts::InsertAndGetIdentity(insert);  // the same key again: refused
  EXPECT_TRUE(again.IsBoolean() && !again.boolean());
  EXPECT_EQ(db().Rows("SELECT location_ref, address1 FROM location WHERE address1 = 'first'"),
            (Rows{{"900001", "first"}}));
}

}  // namespace
}  // namespace tarnbeck::testing
