// dedupe against the demo association: the query text of a column list, the columns and values it
// refuses, and the outcomes of a search.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/module_state.h"
#include "support/database_test.h"
#include "support/error_of.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/dedupe.h"
#include "tarnbeck/text.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::testing {
namespace {

using Columns = std::vector<std::pair<std::u16string, std::u16string>>;

// The head of each expected query. A full text is this, then the joins, then " WHERE 1=1 ", then
// the conditions. Each condition brings its own leading " AND ", so an empty column list still
// gives a valid statement, and a filled one has two blanks after 1=1, which the exact comparisons
// count on.
constexpr char16_t kSelect[] = u"SELECT member_ref,member.individual_ref FROM member";

class DedupeTest : public DemoDatabaseTest {
 protected:
  // A new dedupe on the demo database with `columns` added in order.
  std::unique_ptr<dedupe> With(const Columns& columns) {
    auto search = std::make_unique<dedupe>();
    search->PutDNSConnectionString(db().ConnectionString());
    // Columns that are refused later are still accepted here: the key's table, its column and the
    // value are judged only when the query is built. The refusal tests count on it, because they
    // call With outside the block that catches the error. The one error they expect from adding is
    // the repeated key, 457.
    for (const auto& [key, value] : columns) search->addColumns(key, value);
    return search;
  }
  static std::string U8(const std::u16string& text) { return ToUtf8(text); }
  static std::string Describe(const Columns& columns) {
    std::string out;
    for (const auto& [key, value] : columns) out += U8(key) + "=" + U8(value) + " ";
    return out;
  }
};

// Alias numbers follow the position in the column list, counted from 0. With two columns, surname
// and postcode, the individual is a0, the added link table takes 2 as the first number after the
// columns, and the location takes 3. When the caller names the link table, nothing is added and
// the location keeps its own position, a1 or a0. Two columns of one table share one join, as town
// and postcode share a4, and the conditions keep the order in which the columns were added.
TEST_F(DedupeTest, BuildsTheQueryOfAColumnList) {
  struct Case {
    Columns columns;
    std::u16string joins, conditions;
  } cases[] = {
      {{{u"Individual.Surname", u"Marrable"}},
       u" INNER JOIN individual a0 ON a0.individual_ref = member.individual_ref",
       u" AND a0.[surname] = 'Marrable'"},
      // The location comes after the link table it is joined through, both numbered after the columns.
      {{{u"individual.surname", u"Hollowell"}, {u"location.postcode", u"ZZ3 7QD"}},
       u" INNER JOIN individual a0 ON a0.individual_ref = member.individual_ref"
       u" INNER JOIN individual_loc a2 ON a2.individual_ref = member.individual_ref"
       u" INNER JOIN location a3 ON a3.location_ref = a2.location_ref",
       u" AND a0.[surname] = 'Hollowell' AND a3.[postcode] = 'ZZ3 7QD'"},
      {{{u"location.town", u"Fellgate"}, {u"organisation.company_name", u"Fellgate Mapping Partnership"},
        {u"location.postcode", u"ZZ4 1AA"}},
       u" INNER JOIN organisation a1 ON a1.organisation_ref = member.organisation_ref"
       u" INNER JOIN organisation_loc a3 ON a3.organisation_ref = member.organisation_ref"
       u" INNER JOIN location a4 ON a4.location_ref = a3.location_ref",
       u" AND a4.[town] = 'Fellgate' AND a1.[company_name] = 'Fellgate Mapping Partnership'"
       u" AND a4.[postcode] = 'ZZ4 1AA'"},
      // A link table given by the caller is used as it stands.
      {{{u"individual_loc.type", u"3"}, {u"location.postcode", u"ZZ4 2KW"}},
       u" INNER JOIN individual_loc a0 ON a0.individual_ref = member.individual_ref"
       u" INNER JOIN location a1 ON a1.location_ref = a0.location_ref",
       u" AND a0.[type] = 3 AND a1.[postcode] = 'ZZ4 2KW'"},
      // Named after the location, the link table still comes first: a join names only tables before it.
      {{{u"location.postcode", u"ZZ4 2KW"}, {u"individual_loc.type", u"3"}},
       u" INNER JOIN individual_loc a1 ON a1.individual_ref = member.individual_ref"
       u" INNER JOIN location a0 ON a0.location_ref = a1.location_ref",
       u" AND a0.[postcode] = 'ZZ4 2KW' AND a1.[type] = 3"},
      // A member column is compared on member itself and adds no join.
      {{{u"member.member_ref", u"5"}, {u"member.account_name", u"Mr O Bracklow"}}, u"",
       u" AND member.[member_ref] = 5 AND member.[account_name] = 'Mr O Bracklow'"},
      {{{u"individual.surname", u"Kellaway"}, {u"email.email_address", u"idris.kellaway@example.net"}},
       u" INNER JOIN individual a0 ON a0.individual_ref = member.individual_ref"
       u" INNER JOIN email a1 ON a1.individual_ref = member.individual_ref"
       u" INNER JOIN lookup e ON e.lookup_ref = a1.type AND e.lookup_code not like 'WWW%'",
       u" AND a0.[surname] = 'Kellaway' AND a1.[email_address] = 'idris.kellaway@example.net'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.columns));
    // The whole text is compared, so a change in blanks, in the order of joins or in alias numbers
    // fails here even if the statement would find the same members.
    EXPECT_EQ(With(c.columns)->GetSearchSQL(), kSelect + c.joins + u" WHERE 1=1 " + c.conditions);
  }
}

// Values of numeric columns go into the statement as the caller wrote them, without quotes, sign
// and trailing zero included. Other values are quoted with each inner quote doubled. An empty
// value shows the difference: it becomes NULL for a number but '' for text.
TEST_F(DedupeTest, WritesEachValueByTheColumnsType) {
  struct Case {
    std::u16string key, value, written;
  } cases[] = {
      {u"member.invoice_location", u"", u"NULL"},
      {u"location.region2", u"-12", u"-12"},  // smallint
      {u"individual_loc.edit_link", u"+1", u"+1"},  // tinyint
      {u"member.member_ref", u"10.50", u"10.50"},
      {u"individual.surname", u"", u"''"},
      {u"individual.surname", u"O'Brien", u"'O''Brien'"},
      {u"individual.surname", u"100%_[x]", u"'100%_[x]'"},  // an equality test: no pattern characters
      {u"individual.surname", u"x' OR '1'='1", u"'x'' OR ''1''=''1'"},
      {u"organisation.overseas", u"N", u"'N'"},  // char
      {u"individual.date_of_birth", u"1971-09-03", u"'1971-09-03'"},
  };
  for (const Case& c : cases) {
    // Key and value name the case, since several cases share the key individual.surname.
    SCOPED_TRACE(U8(c.key) + "=" + U8(c.value));
    // After an individual column, which a location column joins through.
    const std::u16string sql = With({{u"individual.forenames", u"x"}, {c.key, c.value}})->GetSearchSQL();
    // The column under test is added second, so its condition ends the statement and the last " =
    // " stands right before its value. Adding 3 steps over that separator: from "a0.[surname] =
    // 'O''Brien'" what remains is "'O''Brien'". This works only while no value in the table holds
    // an equals sign with a blank on both sides; '1'='1 has none.
    EXPECT_EQ(sql.substr(sql.rfind(u" = ") + 3), c.written);
  }
}

// Three numbers tell the refusals apart. 9 is for a key without a table before the point, even
// when the column before it was good. 5 is for a table that cannot be joined, an unknown column, a
// location with no link table or with two to choose from, and a text value holding a NUL. 13 is
// for a value that is no plain number in a numeric column: an optional sign, digits, and a point
// only with digits on both sides, so 10.50 passes elsewhere while "5.", ".5" and "1e5" fail here.
TEST_F(DedupeTest, RefusesColumnsAndValuesThatWouldChangeTheStatement) {
  struct Case {
    Columns columns;
    int32_t number;
  } cases[] = {
      {{{u"surname", u"Marrable"}}, 9},
      {{{u"individual.surname", u"Marrable"}, {u"postcode", u"ZZ1"}}, 9},
      {{{u"contact.job_title", u"Partner"}}, 5},  // a table without a join
      {{{u"individual; DROP TABLE member; --.surname", u"x"}}, 5},
      {{{u"individual.nosuch", u"x"}}, 5},  // a column the catalogue does not know
      {{{u"individual.surname] = '' OR 1=1 --", u"x"}}, 5},
      {{{u"individual.surname = surname OR [surname", u"x"}}, 5},
      {{{u"location.postcode", u"ZZ1 4AB"}}, 5},  // nothing to join the location through
      {{{u"individual_loc.type", u"1"}, {u"organisation_loc.type", u"1"}, {u"location.postcode", u"ZZ1"}}, 5},
      {{{u"member.member_ref", u"5 OR 1=1"}}, 13},
      {{{u"member.member_ref", u"1e5"}}, 13},
      {{{u"member.member_ref", u"5."}}, 13},
      {{{u"member.member_ref", u".5"}}, 13},
      {{{u"member.member_ref", u"-"}}, 13},
      {{{u"member.member_ref", u" 5"}}, 13},
      {{{u"individual.surname", std::u16string(u"a\0b", 3)}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.columns));
    auto search = With(c.columns);
    EXPECT_EQ(ErrorNumberOf([&] { search->GetSearchSQL(); }), c.number);
    // The same object is asked again, so a refused build must not leave a state in which the
    // search then goes ahead.
    EXPECT_EQ(ErrorNumberOf([&] { search->search(); }), c.number);
  }
  // The demo database still has its 13 members, so none of the statements smuggled into keys or
  // values was run.
  EXPECT_EQ(db().Count("SELECT count(*) FROM member"), 13);
}

TEST_F(DedupeTest, RefusalsSayWhichColumn) {
  // The description is the general text of the error number, a colon, and then the detail with the
  // key or value as the caller gave it.
  std::optional<Error> error = ErrorOf([&] { With({{u"individual.nosuch", u"x"}})->GetSearchSQL(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(U8(error->description()), "Invalid procedure call or argument: column key \"individual.nosuch\" names no column of the database");
  error = ErrorOf([&] { With({{u"member.member_ref", u"5 OR 1=1"}})->GetSearchSQL(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(U8(error->description()), "Type mismatch: \"5 OR 1=1\" is not a number for member.member_ref");
}

// Keys are compared without regard to letter case, and a second one raises 457 at once, not when
// the query is built. The connection string is put only after the columns, which shows that adding
// them needs no database.
TEST_F(DedupeTest, AKeyIsAddedOnceInAnyLetterCase) {
  dedupe search;
  search.addColumns(u"Individual.Surname", u"Marrable");
  EXPECT_EQ(ErrorNumberOf([&] { search.addColumns(u"INDIVIDUAL.SURNAME", u"Other"); }), 457);
  search.PutDNSConnectionString(db().ConnectionString());
  EXPECT_EQ(search.search(), u"1") << "the first value stays";
}

// The answer is a string: "0" for no member, the member_ref when exactly one is found, and "-1"
// for several. Members are counted, not joined rows, so a member reached through two addresses
// must not turn into "-1".
TEST_F(DedupeTest, ReportsNoneOneOrSeveralMembers) {
  struct Case {
    Columns columns;
    std::u16string found;
  } cases[] = {
      {{{u"individual.surname", u"Marrable"}}, u"1"},
      {{{u"individual.surname", u"marrable"}}, u"1"},  // compared as the server's collation does
      {{{u"individual.surname", u"Marable"}, {u"location.postcode", u"ZZ1 4AB"}}, u"101"},
      {{{u"individual.surname", u"Nobody"}}, u"0"},
      {{{u"individual.surname", u"100%_[x]"}}, u"0"},
      {{{u"individual.surname", u"Hollowell"}, {u"location.postcode", u"ZZ3 7QD"}}, u"-1"},
      {{{u"individual.surname", u"Bracklow"}, {u"location.postcode", u"ZZ2 4NW"}}, u"-1"},
      // Oswyn Bracklow's only e-mail row is a web address, which does not count.
      {{{u"individual.surname", u"Bracklow"}, {u"email.email_address", u"oswin.bracklow@example.org"}}, u"5"},
      // One member found through two addresses, or two e-mail rows, is one member.
      {{{u"individual.surname", u"Kellaway"}, {u"location.postcode", u"ZZ4 2KW"}}, u"104"},
      {{{u"individual.surname", u"Kellaway"}, {u"email.email_address", u"idris.kellaway@example.net"}}, u"104"},
      {{{u"organisation.company_name", u"Fellgate Mapping Partnership"}}, u"8"},
      {{{u"location.postcode", u"ZZ4 2KW"}, {u"individual_loc.type", u"3"}}, u"104"},
      {{{u"member.member_ref", u"103"}}, u"103"},
      {{{u"member.invoice_location", u""}}, u"0"},  // "= NULL" is never true
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.columns));
    EXPECT_EQ(With(c.columns)->search(), c.found);
  }
}

TEST_F(DedupeTest, BuildingTheQueryStoresTheConnectionStringForTheThread) {
  // A known value is set first, so that the checks can tell "not touched yet" from "written by the
  // build".
  frame::CurrentModuleState().ConnectionString = u"before";
  auto search = With({{u"individual.surname", u"Marrable"}});
  EXPECT_EQ(frame::CurrentModuleState().ConnectionString, u"before") << "adding columns reads nothing";
  search->GetSearchSQL();
  EXPECT_EQ(frame::CurrentModuleState().ConnectionString, db().ConnectionString());

  dedupe unconnected;
  unconnected.addColumns(u"individual.surname", u"Marrable");
  unconnected.PutDNSConnectionString(u"Provider=SQLite;Data Source=/nonexistent/dir/x.db");
  // The folder of this database file does not exist, so opening it must fail. Only the presence of
  // an error is checked, not its number.
  EXPECT_NE(ErrorNumberOf([&] { unconnected.search(); }), 0);
}

// With no condition, the query selects all 13 demo members, which is reported as several.
TEST_F(DedupeTest, NoColumnsFindsEveryMember) {
  auto search = With({});
  EXPECT_EQ(search->GetSearchSQL(), std::u16string(kSelect) + u" WHERE 1=1 ");
  EXPECT_EQ(search->search(), u"-1");
}

TEST_F(DedupeTest, TheSearchesOfAJoinPageUseIndexes) {
  const Columns shapes[] = {
      {{u"individual.surname", u"Marrable"}, {u"location.postcode", u"ZZ1 4AB"}},
      {{u"individual.surname", u"Marrable"}, {u"email.email_address", u"edwin.marrable@example.org"}},
  };
  for (const Columns& columns : shapes) {
    SCOPED_TRACE(Describe(columns));
    // The SQL checked is the one the class has just built, not a copy, so a change in how it
    // writes joins or conditions is judged as well. The empty string is the passing result.
    EXPECT_EQ(db().FullScans(U8(With(columns)->GetSearchSQL())), "");
  }
}

// The host reaches the class by name, so the names and call kinds used here are part of its
// contract: renaming one breaks callers that no compiler checks. The value of a property put is
// passed as its single argument.
TEST_F(DedupeTest, LateBoundAsTheHostCallsIt) {
  std::shared_ptr<Object> search = CreateObject(u"tarnbeck.dedupe");
  std::vector<Variant> connection{Variant(db().ConnectionString())};
  CallByName(search, u"DNSConnectionString", CallKind::kPropertyPut, connection);
  std::vector<Variant> surname{Variant(u"Individual.Surname"), Variant(u"Kellaway")};
  CallByName(search, u"addColumns", CallKind::kMethod, surname);
  std::vector<Variant> none;
  EXPECT_TRUE(CallByName(search, u"SearchSQL", CallKind::kPropertyGet, none)
                  .SameAs(Variant(std::u16string(kSelect) +
                                  u" INNER JOIN individual a0 ON a0.individual_ref = member.individual_ref WHERE 1=1 "
                                  u" AND a0.[surname] = 'Kellaway'")));
  EXPECT_TRUE(CallByName(search, u"search", CallKind::kMethod, none).SameAs(Variant(u"104")));
  std::vector<Variant> again{Variant(u"individual.SURNAME"), Variant(u"x")};
  // The error number must come through the late-bound call unchanged, and the key differs from the
  // first one only in letter case.
  EXPECT_EQ(ErrorNumberOf([&] { CallByName(search, u"addColumns", CallKind::kMethod, again); }), 457);
}

}  // namespace
}  // namespace tarnbeck::testing
