// A text holding U+0000 would end the statement's text there: every member that writes SQL refuses
// it with error 5 before its first statement, so nothing is changed (no main mark cleared, no link
// closed, no location rewritten).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts_fixture.h"

namespace tarnbeck::testing {
namespace {

using namespace std::string_literals;

// Takes a picture of the tables before a call and compares it afterwards, so a change made ahead
// of the refusal shows up whichever table it hits.
class NulTextTest : public ContactsTest {
 protected:
  // Every row of the tables the members write, as one text.
  std::string Snapshot() {
    // The table name, the bar after each value and the line end after each row keep the parts
    // apart; without them, a value moved to the next column could give the same text.
    std::string all;
    for (const char* table : {"individual", "organisation", "contact", "member", "location", "individual_loc",
                              "organisation_loc", "contact_loc", "telephone"}) {
      all += std::string(table) + ":";
      for (const auto& row : db().Rows(std::string("SELECT * FROM ") + table)) {
        for (const std::string& value : row) all += value + "|";
        all += "\n";
      }
    }
    return all;
  }
};

TEST_F(NulTextTest, EveryWritingMemberRefusesItBeforeAnyStatement) {
  const long long person = AddMemberPerson("Smith");
  const long long person_link = AddIndividualLink(person, "Y", 0);  // main, and may not edit: replaced
  // The person's location is reused for the organisation and the contact below, so one location
  // row serves all three kinds of link and a rewrite of it would show in every case.
  const long long location =
      db().Count("SELECT location_ref FROM individual_loc WHERE ind_loc_ref = " + N(person_link));
  const long long organisation = AddOrganisationRow("Acme Ltd");
  // This link and the contact's carry a main mark as well. The address cases below pass "Y" as the
  // main argument, so a member that cleared the old mark before checking its texts would alter the
  // snapshot.
  db().Exec("INSERT INTO organisation_loc (organisation_ref, location_ref, main_location, edit_link) VALUES (" +
            N(organisation) + ", " + N(location) + ", 'Y', 1)");
  // The highest key is taken as that of the row just inserted, so this query must run before
  // another link of this kind is added. The contact link and the telephone number are looked up
  // the same way.
  const long long organisation_link = db().Count("SELECT max(org_loc_ref) FROM organisation_loc");
  const long long contact = AddContactRow(organisation, person);
  db().Exec("INSERT INTO contact_loc (contact_ref, location_ref, main_location, edit_link) VALUES (" + N(contact) +
            ", " + N(location) + ", 'Y', 1)");
  const long long contact_link = db().Count("SELECT max(cont_loc_ref) FROM contact_loc");
  db().Exec("INSERT INTO telephone (individual_ref, type, number, main_number) VALUES (" + N(person) +
            ", 1, '0113 496 0000', 'Y')");
  const long long telephone = db().Count("SELECT max(telephone_ref) FROM telephone");
  // Taken after the last setup statement and used for all cases: rows added later would make every
  // comparison fail.
  const std::string before = Snapshot();

  // The s suffix matters: a plain literal would be read only up to its first NUL and arrive as the
  // harmless "1 High St", 9 characters. With the suffix the text has all 17 characters, the NUL
  // and ", Leeds" included.
  const Variant nul(u"1 High St\0, Leeds"s);
  const Variant missing = Variant::Missing();
  const Variant yes(u"Y");
  const Variant p(static_cast<int32_t>(person));
  const Variant o(static_cast<int32_t>(organisation));
  const Variant c(static_cast<int32_t>(contact));
  const Variant l(static_cast<int32_t>(location));
  // The arguments go by position, and argument is the parameter name that the error text must
  // show. When adding a case, count the missing entries: one too few puts the NUL into a
  // neighbouring parameter and the name no longer matches.
  struct Case {
    std::u16string member;
    std::vector<Variant> args;
    std::u16string argument;
  };
  // The NUL sits in a different parameter from case to case, often a late one such as Salutation,
  // the 15th of AddIndividual. This shows that the check reaches past the leading arguments. The
  // other arguments name real rows, so an unknown reference cannot be the cause of the error.
  const Case cases[] = {
      {u"AddIndividual", {Variant(u"Mr"), Variant(u"Pat"), nul}, u"Surname"},
      {u"AddIndividual",
       {Variant(u"Mr"), Variant(u"Pat"), Variant(u"Jones"), missing, missing, missing, missing, missing, missing,
        missing, missing, missing, missing, missing, nul},
       u"Salutation"},
      {u"AddOrganisation", {nul}, u"CompanyName"},
      {u"AddOrganisation", {Variant(u"Acme"), missing, missing, missing, missing, nul}, u"Comments"},
      {u"AddContact", {o, p, missing, nul, missing, missing, missing, missing, yes, yes}, u"JobTitle"},
      {u"InsertIndividualAddress",
       {p, missing, missing, nul, missing, missing, Variant(u"Leeds"), missing, missing, missing, missing, missing,
        missing, missing, yes},
       u"Address1"},
      {u"InsertContactAddress",
       {c, missing, missing, Variant(u"1 High St"), missing, missing, nul, missing, missing, missing, missing, missing,
        missing, missing, yes},
       u"Town"},
      {u"InsertOrganisationAddress",
       {o, missing, missing, Variant(u"1 High St"), missing, missing, missing, missing, missing, missing, missing,
        missing, missing, missing, yes, missing, missing, nul},
       u"Comments"},
      {u"CreateIndividualLinkAddress", {p, l, Variant(1), yes, missing, missing, nul}, u"Differentiator"},
      {u"CreateContactLinkAddress", {c, l, Variant(1), yes, missing, nul}, u"Differentiator"},
      {u"CreateOrganisationLinkAddress", {o, l, Variant(1), yes, missing, missing, nul}, u"Differentiator"},
      {u"UpdateIndividualAddress",
       {l, Variant(static_cast<int32_t>(person_link)), missing, missing, Variant(u"2 Low St"), missing, missing,
        missing, missing, nul, missing, missing, missing, missing, missing, yes},
       u"Postcode"},
      {u"UpdateContactAddress",
       {Variant(static_cast<int32_t>(contact_link)), missing, missing, Variant(u"2 Low St"), missing, missing, missing,
        missing, missing, missing, missing, missing, missing, missing, yes, missing, missing, nul},
       u"Comments"},
      {u"UpdateOrganisationAddress",
       {l, Variant(static_cast<int32_t>(organisation_link)), missing, missing, Variant(u"2 Low St"), missing, missing,
        missing, missing, missing, missing, missing, missing, missing, missing, yes, missing, nul},
       u"ValidTo"},
      {u"InsertTelephoneNumber", {Variant(1), p, missing, Variant(u"0113"), nul, missing, yes}, u"Number"},
      {u"UpdateTelephoneNumber",
       {Variant(static_cast<int32_t>(telephone)), Variant(1), p, missing, missing, Variant(u"496 0001"), nul, yes},
       u"Extension"},
      {u"AmmendLocation",
       {Variant(u"Individual"), p, Variant(static_cast<int32_t>(person_link)), missing, missing, nul, missing, missing,
        Variant(u"Leeds")},
       u"sfAddress1"},
  };
  for (const Case& test : cases) {
    // Some members appear twice, so the trace names the argument as well as the member.
    SCOPED_TRACE(U8(test.member + u" " + test.argument));
    // The table is const, so the call works on its own copy of the arguments.
    std::vector<Variant> args = test.args;
    std::optional<Error> error = ErrorOf([&] { Call(test.member, args); });
    // ASSERT rather than EXPECT, because the next lines read through the optional. A member that
    // raises nothing therefore ends the whole test, and the cases after it do not run.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), 5);
    EXPECT_EQ(U8(error->description()), "Invalid procedure call or argument: " + U8(test.argument) +
                                            " holds a NUL character (U+0000), which a SQL text cannot carry");
    // The snapshot is not renewed between cases, so one unwanted change makes the later cases fail
    // too; the first failing trace names the culprit.
    EXPECT_EQ(Snapshot(), before);
  }
}

// A trapping member reports the refusal as its other errors, and still changes nothing.
TEST_F(NulTextTest, TrappedByATrappingMember) {
  const long long person = AddMemberPerson("Smith");
  AddIndividualLink(person, "Y", 1);
  const std::string before = Snapshot();
  SysDebugOn();
  std::u16string display;
  std::u16string country;
  std::u16string main = u"Y";
  uint8_t edit_link = 1;
  bool invoice = false;
  // Here the refusal comes back as result 0, with its text left for GetLastError, while the
  // table-driven test above gets error 5 from the same member. The NUL is inside the town,
  // "Lee\0ds", and the s suffix again keeps the text whole at 6 characters.
  EXPECT_EQ(a.InsertIndividualAddress(static_cast<int32_t>(person), display, u"", u"1 High St"s, u"", u"", u"Lee\0ds"s,
                                      u"", u"", country, 0, 1, 0, 0, main, edit_link, invoice, u"", u""),
            0);
  // Step 0 of 6 says that the refusal came before the first step was counted.
  EXPECT_EQ(U8(a.GetLastError()),
            "Description: Invalid procedure call or argument: Town holds a NUL character (U+0000), which a SQL text "
            "cannot carry<br>Source: "
            "tarnbeck<br>Step: 0 of 6");
  // The main mark is passed as a variable the member can write to; a refusal leaves it as the
  // caller set it.
  EXPECT_EQ(main, u"Y");
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace tarnbeck::testing
