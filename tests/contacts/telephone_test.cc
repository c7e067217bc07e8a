// Telephone and fax numbers: the insert and update statements and the one main number per kind.
#include <gtest/gtest.h>

#include <optional>

#include "contacts_fixture.h"

namespace tarnbeck::testing {
namespace {

class TelephoneTest : public ContactsTest {
 protected:
  // The base SetUp must run first, since the look-ups and the person are rows in the database it
  // prepares. The references returned by AddLookup are what the tests pass as the type of a
  // number.
  void SetUp() override {
    ContactsTest::SetUp();
    voice_ = AddLookup("TELT", "HOME", "Home");
    fax_ = AddLookup("TELT", "FAX1", "Fax");
    person_ = AddPerson();
  }
  // Adds a number owned by a person: organisation and contact are 0, which is stored as null. The
  // main mark has no default because most tests turn on it.
  std::u16string Insert(long long type, long long person, const std::u16string& main, const char16_t* number = u"1",
                        const std::u16string& std = u"", const std::u16string& valid_from = u"") {
    return a.InsertTelephoneNumber(static_cast<int32_t>(type), static_cast<int32_t>(person), 0, std,
                                   std::optional<std::u16string>(number), u"", main, valid_from, u"", u"", u"", 0);
  }
  // Ordered by reference so that rows come in the order of insertion; "-" stands for a null mark,
  // which differs from a stored "N".
  Rows Marks() { return db().Rows("SELECT telephone_ref, type, ifnull(main_number, '-') FROM telephone ORDER BY 1"); }
  long long voice_ = 0, fax_ = 0, person_ = 0;
};

TEST_F(TelephoneTest, InsertStatementAndResult) {
  const std::u16string ref = a.InsertTelephoneNumber(static_cast<int32_t>(voice_), static_cast<int32_t>(person_), 0,
                                                     u" 0113 ", std::optional<std::u16string>(u"496 0000 "), u"", u"y",
                                                     u"getdate()", u"", u"O'Day's line", u"", 0);
  // The new reference comes back as text, because the same result also carries "-1" and "False"
  // when nothing was added.
  EXPECT_EQ(ref, u"1");
  // Outer spaces are trimmed and the inner one is kept: " 0113 " becomes '0113' and "496 0000 "
  // becomes '496 0000'. The mark "y" is stored as 'Y', and getdate() in whatever case is written
  // as GetDate() without quotes.
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO telephone (individual_ref, organisation_ref, type, std_code, number, extension, main_number, "
            "comments, valid_from, valid_to, Contact_Ref) VALUES (" +
                N(person_) + ", Null, " + N(voice_) +
                ", '0113', '496 0000', Null, 'Y', 'O''Day''s line', GetDate(), Null,Null )");
  EXPECT_EQ(db().Rows("SELECT std_code, number, extension, main_number, comments, valid_from IS NOT NULL FROM "
                      "telephone"),
            (Rows{{"0113", "496 0000", "NULL", "Y", "O'Day's line", "1"}}));

  const long long org = AddOrganisationRow();
  const long long contact = AddContactRow(org, person_);
  // This number belongs to an organisation, so the individual is Null. An empty number is still
  // inserted, as Null; only a number left out altogether, as further below, stops the insert. "no"
  // is stored as 'N'.
  a.InsertTelephoneNumber(static_cast<int32_t>(fax_), 0, static_cast<int32_t>(org), u"",
                          std::optional<std::u16string>(u""), u"12", u"no", u"2024-01-31", u"GETDATE()", u"", u"",
                          static_cast<int32_t>(contact));
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO telephone (individual_ref, organisation_ref, type, std_code, number, extension, main_number, "
            "comments, valid_from, valid_to, Contact_Ref) VALUES (Null, " +
                N(org) + ", " + N(fax_) + ", Null, Null, '12', 'N', Null, '2024-01-31', GetDate()," + N(contact) +
                " )");

  // Number omitted altogether: "-1" and nothing done.
  a.PutLastSql(u"kept");
  EXPECT_EQ(a.InsertTelephoneNumber(static_cast<int32_t>(voice_), static_cast<int32_t>(person_), 0, u"", std::nullopt,
                                    u"", u"Y", u"", u"", u"", u"", 0),
            u"-1");
  EXPECT_EQ(a.GetLastSql(), u"kept");
  EXPECT_EQ(db().Count("SELECT count(*) FROM telephone"), 2);

  // A refused insert gives the text False.
  db().Exec("CREATE TRIGGER refuse BEFORE INSERT ON telephone BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_EQ(Insert(voice_, person_, u""), u"False");
  // An owner that names no row: an error, nothing written.
  EXPECT_EQ(ErrorNumberOf([&] { Insert(voice_, 999, u""); }), err::kInvalidArgument);
}

TEST_F(TelephoneTest, MainNumberPerKind) {
  struct Case {
    const char16_t* main;
    const char* stored;
  };
  // Either case of "y" is stored as "Y", both "N" and "no" as "N", and an empty mark as null.
  for (const Case& c : {Case{u"y", "Y"}, Case{u"N", "N"}, Case{u"no", "N"}, Case{u"", "-"}}) {
    SCOPED_TRACE(U8(c.main));
    Insert(voice_, person_, c.main);
    // Rows are ordered by reference, so the last one is the number just inserted.
    EXPECT_EQ(Marks().back()[2], c.stored);
  }
  // Deleting the rows does not restart the references: the loop used 1 to 4, so the next number is
  // 5.
  db().Exec("DELETE FROM telephone");
  Insert(voice_, person_, u"Y");
  Insert(fax_, person_, u"Y");
  Insert(voice_, person_, u"Y");  // the first voice number loses its mark; the fax keeps its own
  EXPECT_EQ(Marks(), (Rows{{"5", N(voice_), "N"}, {"6", N(fax_), "Y"}, {"7", N(voice_), "Y"}}));
  // Now the fax loses its mark, and voice number 7 keeps its own: the reset works in both
  // directions and stays within the kind. A number that loses its mark gets "N", not null.
  Insert(fax_, person_, u"Y");
  EXPECT_EQ(Marks(), (Rows{{"5", N(voice_), "N"}, {"6", N(fax_), "N"}, {"7", N(voice_), "Y"}, {"8", N(fax_), "Y"}}));
  // Another person's numbers are left alone.
  const long long other = AddPerson("Other");
  Insert(voice_, other, u"Y");
  EXPECT_EQ(db().Scalar("SELECT main_number FROM telephone WHERE telephone_ref = 7"), "Y");
}

TEST_F(TelephoneTest, UpdateLeavesMarkedColumnsAlone) {
  Insert(voice_, person_, u"Y", u"111", u"0113");
  Insert(voice_, person_, u"N", u"222", u"0114");
  db().Exec("UPDATE telephone SET comments = 'keep'");
  // "Blank", or -1 for a reference, leaves a column out of the statement, while an empty extension
  // is written as Null. An empty main mark is left out as well, so row 2 keeps its "N".
  a.UpdateTelephoneNumber(2, static_cast<int32_t>(voice_), -1, -1, u"Blank", u" 555 ", u"", u"", u"Blank", u"GETDATE()",
                          u"Blank", u"");
  EXPECT_EQ(U8(a.GetLastSql()),
            "UPDATE telephone SET type = " + N(voice_) +
                ", number = '555', extension = Null,  valid_to = GetDate() WHERE telephone_ref = 2");
  EXPECT_EQ(db().Rows("SELECT individual_ref, std_code, number, comments, valid_to IS NOT NULL, main_number FROM "
                      "telephone WHERE telephone_ref = 2"),
            (Rows{{N(person_), "0114", "555", "keep", "1", "N"}}));

  // Reference 0 and the empty area code and comments are written as Null, but the empty valid_to
  // is left out, so the date set by the first update stays.
  a.UpdateTelephoneNumber(2, static_cast<int32_t>(voice_), static_cast<int32_t>(person_), 0, u"", u"Blank", u"Blank",
                          u"Y", u"2024-02-01", u"", u"", u"");
  EXPECT_EQ(U8(a.GetLastSql()), "UPDATE telephone SET  individual_ref = " + N(person_) +
                                    ",  organisation_ref = Null, type = " + N(voice_) +
                                    ", std_code = Null, main_number = 'Y', comments = Null,  valid_from = "
                                    "'2024-02-01' WHERE telephone_ref = 2");
  // Giving row 2 the mark takes it from row 1, as an insert would; both are voice numbers of the
  // same person.
  EXPECT_EQ(Marks(), (Rows{{"1", N(voice_), "N"}, {"2", N(voice_), "Y"}}));

  // Every column marked: a clear error instead of a broken statement; a row that does not exist too.
  EXPECT_EQ(ErrorNumberOf([&] {
              a.UpdateTelephoneNumber(2, -1, -1, -1, u"Blank", u"Blank", u"Blank", u"Blank", u"Blank", u"Blank",
                                      u"Blank", u"");
            }),
            err::kInvalidArgument);
  EXPECT_EQ(ErrorNumberOf([&] {
              // The area code "1" gives this call something to write, so the error can only come
              // from row 99 not existing.
              a.UpdateTelephoneNumber(99, -1, -1, -1, u"1", u"Blank", u"Blank", u"", u"", u"", u"Blank", u"");
            }),
            err::kInvalidArgument);
}

// The reset follows the owner: an organisation's numbers when no individual is given, by kind; the
// update tells a fax type by its own look-up.
TEST_F(TelephoneTest, MainResetOfAnOrganisationAndOnUpdate) {
  const long long org = AddOrganisationRow();
  // Passes 0 for the individual, which makes the organisation the owner and the one whose main
  // mark is reset.
  const auto insert_org = [&](long long type, const char16_t* main) {
    return a.InsertTelephoneNumber(static_cast<int32_t>(type), 0, static_cast<int32_t>(org), u"",
                                   std::optional<std::u16string>(u"9"), u"", main, u"", u"", u"", u"", 0);
  };
  Insert(voice_, person_, u"Y");  // 1: the person's
  insert_org(voice_, u"Y");       // 2
  insert_org(fax_, u"Y");         // 3
  insert_org(voice_, u"Y");       // 4: takes the organisation's voice mark from 2 only
  EXPECT_EQ(Marks(), (Rows{{"1", N(voice_), "Y"}, {"2", N(voice_), "N"}, {"3", N(fax_), "Y"}, {"4", N(voice_), "Y"}}));

  insert_org(fax_, u"N");  // 5
  // The mark "y" makes row 5 the organisation's main fax, so row 3 loses it. The voice marks of
  // rows 1 and 4 stay, since neither is a fax of this organisation. The individual is -1 and does
  // not appear in the statement.
  a.UpdateTelephoneNumber(5, static_cast<int32_t>(fax_), -1, static_cast<int32_t>(org), u"Blank", u"Blank", u"Blank",
                          u"y", u"Blank", u"Blank", u"Blank", u"");
  EXPECT_EQ(U8(a.GetLastSql()), "UPDATE telephone SET  organisation_ref = " + N(org) + ", type = " + N(fax_) +
                                    ", main_number = 'Y' WHERE telephone_ref = 5");
  EXPECT_EQ(Marks(), (Rows{{"1", N(voice_), "Y"},
                           {"2", N(voice_), "N"},
                           {"3", N(fax_), "N"},
                           {"4", N(voice_), "Y"},
                           {"5", N(fax_), "Y"}}));
}

// A refused update reaches the host; LastSql keeps what it held.
TEST_F(TelephoneTest, RefusedUpdateLeavesLastSql) {
  Insert(voice_, person_, u"N");
  db().Exec("CREATE TRIGGER refuse BEFORE UPDATE ON telephone BEGIN SELECT RAISE(ABORT, 'no'); END");
  a.PutLastSql(u"before");
  // Only the area code is to be changed, so the statement is valid and the trigger alone stops it.
  // The failure is raised as an error, where a refused insert gives the text "False".
  EXPECT_NE(ErrorNumberOf([&] {
              a.UpdateTelephoneNumber(1, -1, -1, -1, u"0113", u"Blank", u"Blank", u"", u"", u"", u"Blank", u"");
            }),
            0);
  EXPECT_EQ(a.GetLastSql(), u"before");
  // The area code is still null, as the insert left it; Scalar gives a null back as no value.
  EXPECT_EQ(db().Scalar("SELECT std_code FROM telephone"), std::nullopt);
}

}  // namespace
}  // namespace tarnbeck::testing
