// New individuals, organisations and contacts with their member rows and derived names.
#include <gtest/gtest.h>

#include "contacts_fixture.h"

namespace tarnbeck::testing {
namespace {

// The arguments of AddIndividual under readable names, so that a test sets only what it is about.
// The defaults stand for "not given": an empty text or a zero status or type is stored as null.
struct Person {
  std::u16string title, forenames, surname, gender, date_of_birth, honours;
  int32_t status = 0;
  std::u16string comments, previous_surname, overseas, exclude;
  int32_t type = 0;
  std::u16string ni, salutation;
};

class PeopleTest : public ContactsTest {
 protected:
  // The person is taken by reference because AddIndividual writes back into it: gender is filled
  // in from the title and forenames is cut to the first one. A Person used for a second call
  // therefore goes in with the changed values.
  int32_t Add(Person& p) {
    return a.AddIndividual(p.title, p.forenames, p.surname, p.gender, p.date_of_birth, p.honours, p.status, p.comments,
                           p.previous_surname, p.overseas, p.exclude, p.type, p.ni, u"", p.salutation);
  }
  // Reads the derived columns straight from the table, where a null appears as the text NULL, so
  // it can be told apart from an empty text.
  Rows Names(long long ref) {
    return db().Rows(
        "SELECT forenames, initials, known_as, salutation, label_name, gender FROM individual WHERE individual_ref "
        "= " +
        N(ref));
  }
};

TEST_F(PeopleTest, IndividualWithDerivedNamesAndMemberRow) {
  Person p;
  p.title = u"Mrs";
  p.forenames = u"Jane Ann";
  p.surname = u"O'Hara";
  const int32_t id = Add(p);
  ASSERT_GT(id, 0);
  EXPECT_EQ(p.gender, u"F");
  EXPECT_EQ(p.forenames, u"Jane");
  // The row keeps both forenames although the caller's variable is already cut to "Jane". From
  // "Jane Ann" come the initials "J A" and the known-as name "Jane"; the title and surname give
  // the salutation and the label.
  EXPECT_EQ(Names(id), (Rows{{"Jane Ann", "J A", "Jane", "Mrs O'Hara", "Mrs O'Hara", "F"}}));
  // The last statement is the member insert, as it follows the individual's. The apostrophe is
  // doubled in the SQL text only, and the stored account name has a single one.
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO member (individual_ref, account_name) VALUES (" + N(id) + ",'Mrs O''Hara')");
  EXPECT_EQ(db().Scalar("SELECT account_name FROM member WHERE individual_ref = " + N(id)), "Mrs O'Hara");
}

TEST_F(PeopleTest, IndividualStatementPieces) {
  Person p;
  p.surname = u"Smith";
  p.status = 2;
  p.exclude = u"Y";
  p.ni = u"AB123456C";
  p.date_of_birth = u"1970-02-03";
  p.overseas = u"N";
  db().Exec("DROP TABLE member");  // the member insert then fails and LastSql keeps the individual insert
  // A failing member insert raises an error to the caller, unlike a refused individual row, which
  // gives result 0.
  EXPECT_NE(ErrorNumberOf([&] { Add(p); }), 0);
  db().Exec(
      "CREATE TABLE member (member_ref INTEGER PRIMARY KEY AUTOINCREMENT, individual_ref int, "
      "organisation_ref int, account_name varchar(200), invoice_location int, receipt_location int)");
  // The failed add had already used up a reference, so the rows read below are number 2, from this
  // repeated add.
  EXPECT_GT(Add(p), 0);
  // Only surname given: the derived names still come from the templates.
  EXPECT_EQ(Names(2), (Rows{{"NULL", "NULL", "", "Smith", "Smith", "NULL"}}));
  // The status is stored as given, while the type left at 0 becomes null.
  EXPECT_EQ(db().Rows("SELECT individual_status, date_of_birth IS NOT NULL, exclude_direct_m, type, ni_number, "
                      "overseas FROM individual WHERE individual_ref = 2"),
            (Rows{{"2", "1", "Y", "NULL", "AB123456C", "N"}}));
  EXPECT_EQ(db().Scalar("SELECT account_name FROM member"), "Smith");

  // All name parts empty: every derived column null and a null account name.
  Person empty;
  const int32_t id = Add(empty);
  // known_as is null here but was the empty text for the surname-only person above; it turns null
  // only when no name part is given at all.
  EXPECT_EQ(Names(id), (Rows{{"NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}}));
  EXPECT_EQ(U8(a.GetLastSql()), "INSERT INTO member (individual_ref, account_name) VALUES (" + N(id) + ",null)");
}

TEST_F(PeopleTest, StatementTextOfAnIndividual) {
  // A refused individual row: result 0, no member row, LastSql the individual insert.
  db().Exec("CREATE TRIGGER refuse BEFORE INSERT ON individual BEGIN SELECT RAISE(ABORT, 'no'); END");
  Person p;
  p.title = u"Mrs";
  p.forenames = u"Jane Ann";
  p.surname = u"Doe";
  p.comments = u"It's";
  p.exclude = u"";
  // The trigger makes the individual insert fail, and the member insert that would replace LastSql
  // is not reached. That makes the first statement readable here.
  EXPECT_EQ(Add(p), 0);
  // The text is compared to the character, uneven spaces included, so a tidied statement builder
  // needs a new expected text too. The full forenames are written, and the empty exclude mark
  // becomes null.
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO individual (individual_status, title, forenames, initials, surname, honours, known_as, "
            "salutation, label_name, date_of_birth, gender, comments, previous_surname, overseas, exclude_direct_m, "
            "type, ni_number) VALUES (null, 'Mrs', 'Jane Ann', 'J A', 'Doe', null, 'Jane', 'Mrs Doe', 'Mrs Doe', "
            "null, 'F', 'It''s', null, null, null,null, null) ");
  EXPECT_EQ(db().Count("SELECT count(*) FROM member"), 0);

  Person q;
  q.title = u"Dr";
  q.surname = u"Who";
  q.salutation = u"Doctor";
  q.status = 3;
  q.type = 9;
  q.exclude = u"N";
  q.ni = u"QQ'1";
  EXPECT_EQ(Add(q), 0);
  // A salutation given by the caller wins over the template, which would have made "Dr Who"; the
  // label still comes from its template. Status and type go in as bare numbers, texts in quotes
  // with apostrophes doubled.
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO individual (individual_status, title, forenames, initials, surname, honours, known_as, "
            "salutation, label_name, date_of_birth, gender, comments, previous_surname, overseas, exclude_direct_m, "
            "type, ni_number) VALUES (3, 'Dr', null, null, 'Who', null, '', 'Doctor', 'Dr Who', null, null, null, "
            "null, null, 'N', 9, 'QQ''1')");
  // "Dr" says nothing about gender, so the caller's variable stays empty and the column is null.
  EXPECT_EQ(q.gender, u"");
}

// A title gives a gender only when it is one of the listed titles as a whole: a fragment such as "R"
// (found inside "MR|" by a plain substring search) gives none.
TEST_F(PeopleTest, GenderFromTitle) {
  struct Case {
    const char16_t* title;
    const char16_t* given;
    const char16_t* gender;
  };
  // Case is ignored and a closing dot is accepted, as in "ms.", but a trailing space is not: "Mr "
  // gives none. "MR|SIR" fails although it could be found as a run inside a list joined with bars.
  // A gender given by the caller is kept, even against the title: "Mrs" with "M" stays "M".
  const Case cases[] = {
      {u"Mr", u"", u"M"},   {u"sir", u"", u"M"}, {u"MR.", u"", u"M"},   {u"Master", u"", u"M"}, {u"Lord", u"", u"M"},
      {u"Mrs", u"", u"F"},  {u"ms.", u"", u"F"}, {u"Miss.", u"", u"F"}, {u"Lady", u"", u"F"},   {u"Madam", u"", u"F"},
      {u"Dr", u"", u""},    {u"R", u"", u""},    {u"S", u"", u""},      {u"MR|SIR", u"", u""},  {u"Mr ", u"", u""},
      {u"Mrs", u"M", u"M"}, {u"", u"", u""},     {u"Rev", u"X", u"X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.title));
    Person p;
    p.title = c.title;
    p.surname = u"Test";
    p.gender = c.given;
    const int32_t id = Add(p);
    EXPECT_EQ(p.gender, c.gender);
    // A null gender reads as no value, so value_or turns it into the empty text the table expects.
    EXPECT_EQ(db().Scalar("SELECT gender FROM individual WHERE individual_ref = " + N(id)).value_or(""), U8(c.gender));
  }
}

TEST_F(PeopleTest, LabelTemplateUsesTheFirstForenameInitial) {
  db().Exec(
      "INSERT INTO app_profile (section, entry, value) VALUES ('LabelName', 'Label', '<Initials> <Surname> "
      "<Honours>')");
  Person p;
  p.forenames = u"John Paul";
  p.surname = u"Smith";
  p.honours = u"OBE";
  const int32_t id = Add(p);
  // The initials column is made from the full "John Paul" and holds "J P", but the label has only
  // "J", the initial of the shortened "John" that forenames is left with. A change in when
  // forenames is cut would therefore change the labels.
  EXPECT_EQ(Names(id), (Rows{{"John Paul", "J P", "John", "Smith", "J Smith OBE", "NULL"}}));
  EXPECT_EQ(p.forenames, u"John");
}

TEST_F(PeopleTest, OrganisationWithMemberRow) {
  struct Case {
    const char16_t* trading;
    const char16_t* label;
    const char16_t* overseas;
    const char* stored;  // trading_as, label_name, overseas
    const char* account_sql;
  };
  // An empty trading name or label falls back to the company name. The overseas mark is
  // case-sensitive: "Y" is stored, "y" becomes null. The account texts end differently, ")" after
  // the fallback and " )" after a given label, because the raw statement is compared.
  const Case cases[] = {
      {u"", u"", u"y", "Acme's|Acme's|NULL", "'Acme''s')"},
      {u"Acme Trading", u"ACME", u"Y", "Acme Trading|ACME|Y", "'ACME' )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const int32_t id = a.AddOrganisation(u"Acme's", c.trading, c.label, 4, 0, u"", c.overseas, u"Y", u"N", u"");
    ASSERT_GT(id, 0);
    // In SQL, joining a null with || makes the whole text null, so overseas needs ifnull to leave
    // the other two readable.
    Rows row = db().Rows(
        "SELECT trading_as || '|' || label_name || '|' || ifnull(overseas, 'NULL'), type, status, "
        "head_office, exclude_direct_m FROM organisation WHERE organisation_ref = " +
        N(id));
    // Status 0 is stored as null, and so is an exclude mark of "N". Individuals differ here: their
    // "N" is stored as it is.
    EXPECT_EQ(row, (Rows{{c.stored, "4", "NULL", "Y", "NULL"}}));
    EXPECT_EQ(U8(a.GetLastSql()),
              "INSERT INTO member (organisation_ref, account_name) VALUES (" + N(id) + ", " + c.account_sql);
  }
  db().Exec("DROP TABLE member");
  // With the member table gone the organisation's own insert still works, so the error comes from
  // the second statement and reaches the caller.
  EXPECT_NE(ErrorNumberOf([&] { a.AddOrganisation(u"X", u"", u"", 0, 7, u"note", u"", u"", u"Y", u""); }), 0);
}

TEST_F(PeopleTest, OrganisationStatementWhenTheMemberInsertFails) {
  // The trigger refuses the organisation row itself, so the member insert is never tried: the
  // result is 0, LastSql keeps the organisation statement and member stays empty.
  db().Exec("CREATE TRIGGER refuse BEFORE INSERT ON organisation BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_EQ(a.AddOrganisation(u"X", u"", u"", 0, 7, u"note", u"", u"", u"Y", u""), 0);
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO organisation (type, company_name, trading_as, label_name, overseas, head_office, comments, "
            "status, exclude_direct_m) VALUES (null, 'X', 'X', 'X', null, null, 'note', 7, 'Y') ");
  EXPECT_EQ(db().Count("SELECT count(*) FROM member"), 0);
}

TEST_F(PeopleTest, ContactKeepsOneMainContactAndOneMainOrganisation) {
  const long long org = AddOrganisationRow();
  const long long person = AddPerson("Brown");
  std::u16string display, main_contact = u"N", main_org = u"";
  const int32_t first = a.AddContact(static_cast<int32_t>(org), static_cast<int32_t>(person), display, u"Chair", 0, 2,
                                     u"GetDate()", u"", main_contact, main_org, u"", 1, u"");
  ASSERT_GT(first, 0);
  // The empty display name is filled from the person. Both main marks come back as "Y", although
  // "N" was passed for the contact, because neither the organisation nor the person had a main one
  // yet.
  EXPECT_EQ(display, u"Mr Brown");
  EXPECT_EQ(main_contact, u"Y");
  EXPECT_EQ(main_org, u"Y");
  // GetDate() goes into the statement as a function call, without quotes. The empty exclude mark
  // is written as 'N' here, where individuals get null.
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO contact (organisation_ref, individual_ref, job_title, display_name, contact_status, type, "
            "valid_from, valid_to, main_contact, main_organisation, exclude_direct_m, rank) VALUES (" +
                N(org) + ", " + N(person) + ", 'Chair', 'Mr Brown', null, 2, GetDate(), null, 'Y', 'Y', 'N', 1) ");
  // valid_from is in the past by now only in SQL Server's clock; make it so for the next count.
  db().Exec("UPDATE contact SET valid_from = '2000-01-01'");

  // "y": the others are cleared (case-insensitive test) but the new row stores null (case-sensitive).
  const long long second_person = AddPerson("Grey");
  std::u16string d2 = u"G", mc = u"y", mo = u"N";
  a.AddContact(static_cast<int32_t>(org), static_cast<int32_t>(second_person), d2, u"", 0, 0, u"", u"2099-01-01", mc,
               mo, u"Y", 2, u"");
  EXPECT_EQ(mc, u"y");
  EXPECT_EQ(mo, u"Y");  // the person had no main organisation
  // Neither row is a main contact now: "y" cleared the first, and the second stored null. The main
  // organisation is kept per person, so Brown's "Y" survives when Grey gets one.
  EXPECT_EQ(db().Rows("SELECT individual_ref, ifnull(main_contact, '-'), ifnull(main_organisation, '-'), "
                      "exclude_direct_m, valid_to FROM contact ORDER BY contact_ref"),
            (Rows{{N(person), "-", "Y", "N", "NULL"}, {N(second_person), "-", "Y", "Y", "2099-01-01"}}));

  // References that name no row: an error and nothing written.
  std::u16string d3, m3, o3;
  // The person exists and only the organisation is unknown; the next call swaps the two, so each
  // reference is checked by itself.
  EXPECT_EQ(ErrorNumberOf(
                [&] { a.AddContact(999, static_cast<int32_t>(person), d3, u"", 0, 0, u"", u"", m3, o3, u"", 0, u""); }),
            err::kInvalidArgument);
  EXPECT_EQ(ErrorNumberOf(
                [&] { a.AddContact(static_cast<int32_t>(org), 999, d3, u"", 0, 0, u"", u"", m3, o3, u"", 0, u""); }),
            err::kInvalidArgument);
  EXPECT_EQ(db().Count("SELECT count(*) FROM contact"), 2);
}

}  // namespace
}  // namespace tarnbeck::testing
