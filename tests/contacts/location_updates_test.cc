// Rewriting a location with its link row, moving the edit right of a shared location, closing links.
#include <gtest/gtest.h>

#include "contacts_fixture.h"

namespace tarnbeck::testing {
namespace {

// Exercises the members that rewrite a shared location, move its edit right or close its links,
// against a real test database. Tests build rows through the fixture and db(), call the shared
// object a, then check three things: the SQL text left in LastSql, the arguments written back, and
// the rows as stored. UpdateArgs carries one call's arguments with empty or zero defaults, and the
// fixture class forwards it. Because the members overwrite display and main in it, a reused
// UpdateArgs carries the previous call's output into the next one.
struct UpdateArgs {
  std::u16string display, differentiator, address1, address2, address3, town, county, postcode, country;
  int32_t country_ref = 0, address_type = 0, region1 = 0;
  int16_t region2 = 0;
  std::u16string main, valid_from, valid_to;
  bool invoice = false;
  std::u16string comments;
};

class LocationUpdatesTest : public ContactsTest {
 protected:
  // Passes the fields by position, so two neighbouring strings swapped here would still compile.
  // The casts are needed because row references come back from the database helper as long long
  // while the member takes int32_t.
  int32_t UpdateIndividual(long long location, long long link, UpdateArgs& x) {
    return a.UpdateIndividualAddress(static_cast<int32_t>(location), static_cast<int32_t>(link), x.display,
                                     x.differentiator, x.address1, x.address2, x.address3, x.town, x.county, x.postcode,
                                     x.country, x.country_ref, x.address_type, x.region1, x.region2, x.main,
                                     x.valid_from, x.valid_to, x.invoice, x.comments, u"");
  }
  int32_t UpdateOrganisation(long long location, long long link, UpdateArgs& x) {
    return a.UpdateOrganisationAddress(static_cast<int32_t>(location), static_cast<int32_t>(link), x.display,
                                       x.differentiator, x.address1, x.address2, x.address3, x.town, x.county,
                                       x.postcode, x.country, x.country_ref, x.address_type, x.region1, x.region2,
                                       x.main, x.valid_from, x.valid_to, x.invoice, x.comments, u"");
  }
  // Takes neither a location nor the invoice flag: the member works the location out from the link
  // and returns it, which is why the contact test compares the result with a location it looked up
  // itself.
  int32_t UpdateContact(long long link, UpdateArgs& x) {
    return a.UpdateContactAddress(static_cast<int32_t>(link), x.display, x.differentiator, x.address1, x.address2,
                                  x.address3, x.town, x.county, x.postcode, x.country, x.country_ref, x.address_type,
                                  x.region1, x.region2, x.main, x.valid_from, x.valid_to, x.comments, u"");
  }
  // Lets a test learn which location the fixture created behind a link, as AddIndividualLink hands
  // back only the link's reference.
  long long LocationOf(long long ind_loc_ref) {
    return db().Count("SELECT location_ref FROM individual_loc WHERE ind_loc_ref = " + N(ind_loc_ref));
  }
};

TEST_F(LocationUpdatesTest, IndividualBatchRewritesEveryColumnAndMovesTheMainMark) {
  const long long person = AddMemberPerson();
  // Starts with the main mark on a different link of the same person, so that the test can see the
  // mark being taken away as well as given.
  const long long other = AddIndividualLink(person, "Y", 1, "9 Old Rd");
  const long long link = AddIndividualLink(person, "", 1);
  const long long location = LocationOf(link);
  // Fills columns that the call leaves empty or zero. Without these values the later NULL checks
  // would pass even if the update skipped address3 and the regions.
  db().Exec("UPDATE location SET address3 = 'Was here', region1 = 4, region2 = 5 WHERE location_ref = " + N(location));
  UpdateArgs x;
  // The padded and lower-case inputs show the clean-up done before writing: " Side " is stored as
  // 'Side', "ls2" as 'LS2' and " c " as 'c'.
  x.differentiator = u" Side ";
  x.address1 = u"1 New St";
  x.town = u"Leeds";
  x.postcode = u"ls2";
  x.address_type = 4;
  x.main = u"Y";
  // Two date forms are covered: the function text goes into the SQL unquoted as GetDate(), while
  // the plain date on the next line becomes a quoted literal.
  x.valid_from = u"GETDATE()";
  x.valid_to = u"2024-01-31";
  x.invoice = true;
  x.comments = u" c ";

  EXPECT_EQ(UpdateIndividual(location, link, x), location);

  // Statement order matters: the main mark is cleared on all of the person's links before the
  // edited link is set to 'Y'. The other way round, the clearing would wipe the new mark too.
  // Empty strings and zero references are written as null, and the empty display name is built
  // from address1 and town.
  const std::string batch =
      "UPDATE location SET display_name = '1 New St, Leeds', address1 = '1 New St', address2 = null, address3 = "
      "null, town = 'Leeds', county = null, postcode = 'LS2', country = null, country_ref = null, region1 = null, "
      "region2 = null WHERE location_ref = " +
      N(location) + "\r\nUPDATE individual_loc SET main_location = NULL WHERE individual_ref = " + N(person) +
      "\r\nUPDATE individual_loc SET type = 4, differentiator = 'Side', main_location = 'Y', valid_from = GetDate(), "
      "valid_to = '2024-01-31', comments = 'c' WHERE ind_loc_ref = " +
      N(link);
  EXPECT_EQ(U8(a.GetLastSql()), batch);  // without the member statement
  // main comes back as the SQL literal, quotes included, not as the plain Y that went in.
  EXPECT_EQ(x.main, u"'Y'");
  EXPECT_EQ(x.display, u"1 New St, Leeds");
  EXPECT_EQ(db().Rows("SELECT display_name, address1, address3, postcode, region1, region2 FROM location WHERE "
                      "location_ref = " +
                      N(location)),
            (Rows{{"1 New St, Leeds", "1 New St", "NULL", "LS2", "NULL", "NULL"}}));
  // The other link lost its mark but kept its type 0 and null dates, so the second statement
  // touched main_location alone. valid_from is tested only for being set, since its value is the
  // time of the run.
  EXPECT_EQ(
      db().Rows("SELECT ind_loc_ref, ifnull(main_location, '-'), type, differentiator, valid_from IS NOT NULL, "
                "valid_to, comments FROM individual_loc ORDER BY ind_loc_ref"),
      (Rows{{N(other), "-", "0", "NULL", "0", "NULL", "NULL"}, {N(link), "Y", "4", "Side", "1", "2024-01-31", "c"}}));
  // LastSql leaves the invoice change out, so only the member row can prove that it ran.
  EXPECT_EQ(db().Count("SELECT invoice_location FROM member"), location);
}

TEST_F(LocationUpdatesTest, NotMainLiteralsAndLinkReferenceZero) {
  const long long person = AddMemberPerson();
  const long long link = AddIndividualLink(person, "Y", 1);
  const long long location = LocationOf(link);
  UpdateArgs x;
  x.town = u"York";
  UpdateIndividual(location, link, x);
  // An empty main counts as not main, and for an individual it becomes the unquoted Null, which
  // clears the mark the link started with.
  EXPECT_EQ(x.main, u"Null");
  EXPECT_EQ(db().Scalar("SELECT ifnull(main_location, '-') FROM individual_loc"), "-");

  // Link 0: the location alone, and "Y" resets nothing.
  db().Exec("UPDATE individual_loc SET main_location = 'Y'");
  // A fresh set is used because the previous call left its own output in x.main.
  UpdateArgs y;
  y.town = u"Hull";
  y.main = u"Y";
  y.invoice = true;
  UpdateIndividual(location, 0, y);
  // The text still ends with the line break that would separate the next statement, although no
  // link statement follows it.
  EXPECT_EQ(U8(a.GetLastSql()),
            "UPDATE location SET display_name = 'Hull', address1 = null, address2 = null, address3 = null, town = "
            "'Hull', county = null, postcode = null, country = null, country_ref = null, region1 = null, region2 = "
            "null WHERE location_ref = " +
                N(location) + "\r\n");
  EXPECT_EQ(db().Scalar("SELECT main_location FROM individual_loc"), "Y");
  // The invoice flag was set, yet with link 0 the member row stays without an invoice location.
  EXPECT_EQ(db().Scalar("SELECT invoice_location FROM member"), std::nullopt);

  // Organisations write 'N' and keep the member statement in LastSql.
  const long long org = AddOrganisationRow();
  db().Exec("INSERT INTO organisation_loc (organisation_ref, location_ref, main_location) VALUES (" + N(org) + ", " +
            N(location) + ", 'Y')");
  const long long org_link = db().Count("SELECT max(org_loc_ref) FROM organisation_loc");
  UpdateArgs z;
  // A display name given by the caller is kept as it is, even with every address part empty.
  z.display = u"HQ";
  z.invoice = true;
  UpdateOrganisation(location, org_link, z);
  EXPECT_EQ(z.main, u"'N'");
  // Here the invoice statement is the third in the batch and finds its member through the
  // organisation that owns the link.
  EXPECT_EQ(U8(a.GetLastSql()),
            "UPDATE location SET display_name = 'HQ', address1 = null, address2 = null, address3 = null, town = null, "
            "county = null, postcode = null, country = null, country_ref = null, region1 = null, region2 = null "
            "WHERE location_ref = " +
                N(location) +
                "\r\nUPDATE organisation_loc SET differentiator = null, main_location = 'N', comments = "
                "null WHERE org_loc_ref = " +
                N(org_link) + "\r\nUPDATE member SET invoice_location = " + N(location) +
                " WHERE organisation_ref = " + N(org));
  EXPECT_EQ(db().Scalar("SELECT main_location FROM organisation_loc"), "N");
  EXPECT_EQ(db().Count("SELECT invoice_location FROM member WHERE organisation_ref = " + N(org)), location);
}

TEST_F(LocationUpdatesTest, ReferencesThatNameNoRowChangeNothing) {
  const long long person = AddPerson();
  const long long link = AddIndividualLink(person, "Y", 1);
  const long long location = LocationOf(link);
  // A copy of the whole table is compared afterwards, so a change to any column or a stray new row
  // would show.
  const Rows before = db().Rows("SELECT * FROM location");
  UpdateArgs x;
  x.town = u"Nowhere";
  // Each call pairs one real reference with one that matches no row. Both must fail before the
  // location keeps the new town, including the first, where the location itself exists.
  EXPECT_EQ(ErrorNumberOf([&] { UpdateIndividual(location, 9999, x); }), err::kInvalidArgument);
  EXPECT_EQ(ErrorNumberOf([&] { UpdateIndividual(9999, link, x); }), err::kInvalidArgument);
  EXPECT_EQ(db().Rows("SELECT * FROM location"), before);
}

TEST_F(LocationUpdatesTest, ContactUpdateFindsItsLocationAndReportsWhenDebugging) {
  const long long org = AddOrganisationRow();
  const long long contact = AddContactRow(org, AddPerson());
  db().Exec("INSERT INTO location (address1) VALUES ('Desk 1')");
  const long long location = db().Count("SELECT max(location_ref) FROM location");
  db().Exec("INSERT INTO contact_loc (contact_ref, location_ref, main_location) VALUES (" + N(contact) + ", " +
            N(location) + ", 'Y')");
  const long long link = db().Count("SELECT max(cont_loc_ref) FROM contact_loc");

  // With the switch on, failures are turned into a result and a LastError text, and a success is
  // reported as well: number 0, a colon and an empty description.
  SysDebugOn();
  UpdateArgs x;
  x.address1 = u"Desk 2";
  x.main = u"Y";
  EXPECT_EQ(UpdateContact(link, x), location);
  EXPECT_EQ(U8(a.GetLastSql()),
            "UPDATE location SET display_name = 'Desk 2', address1 = 'Desk 2', address2 = null, address3 = null, town "
            "= null, county = null, postcode = null, country = null, country_ref = null, region1 = null, region2 = "
            "null WHERE location_ref = " +
                N(location) + "\r\nUPDATE contact_loc SET main_location = NULL WHERE contact_ref = " + N(contact) +
                "\r\nUPDATE contact_loc SET differentiator = null, main_location = 'Y', comments = null WHERE "
                "cont_loc_ref = " +
                N(link));
  EXPECT_EQ(a.GetLastError(), u"0: ");
  EXPECT_EQ(db().Scalar("SELECT address1 FROM location WHERE location_ref = " + N(location)), "Desk 2");

  // With OnErrorOnly the diagnostic is not written.
  frame::CurrentModuleState().OnErrorOnly = true;
  // A marker text: finding it unchanged after a successful call proves that LastError was not
  // written, which an empty value could not show.
  a.PutLastError(u"kept");
  UpdateContact(link, x);
  EXPECT_EQ(a.GetLastError(), u"kept");

  // A link that names no row: trapped, result 0, nothing written.
  UpdateArgs y;
  y.address1 = u"Lost";
  // OnErrorOnly is still set at this point, so this also shows that it silences only the success
  // report and not a real error.
  EXPECT_EQ(UpdateContact(4444, y), 0);
  EXPECT_EQ(U8(a.GetLastError()).substr(0, 3), "5: ");
  EXPECT_EQ(db().Count("SELECT count(*) FROM location WHERE address1 = 'Lost'"), 0);

  // The same call is repeated with the switch off, and now the error goes to the caller instead of
  // becoming a 0 result.
  frame::CurrentModuleState().SysDebug = false;
  EXPECT_EQ(ErrorNumberOf([&] { UpdateContact(4444, y); }), err::kInvalidArgument);
}

TEST_F(LocationUpdatesTest, ChangeLocationOwnerMovesTheEditRight) {
  const long long person = AddPerson();
  const long long first = AddIndividualLink(person, "Y", 1);
  const long long location = LocationOf(first);
  // Three links now share the location: first and the organisation's hold the edit right, second
  // does not. The move has to clear rows in two tables.
  db().Exec("INSERT INTO individual_loc (individual_ref, location_ref, edit_link) VALUES (" + N(AddPerson("B")) + ", " +
            N(location) + ", 0)");
  const long long second = db().Count("SELECT max(ind_loc_ref) FROM individual_loc");
  const long long org = AddOrganisationRow();
  db().Exec("INSERT INTO organisation_loc (organisation_ref, location_ref, edit_link) VALUES (" + N(org) + ", " +
            N(location) + ", 1)");

  EXPECT_TRUE(a.ChangeLocationOwner(static_cast<int32_t>(location), static_cast<int32_t>(second), u"individual"));
  // LastSql holds only the final statement, the one that grants the right; the statements that
  // cleared the other links are not kept in it.
  EXPECT_EQ(U8(a.GetLastSql()), "UPDATE individual_loc SET edit_link = 1 WHERE ind_loc_ref = " + N(second));
  EXPECT_EQ(db().Rows("SELECT ind_loc_ref, edit_link FROM individual_loc ORDER BY 1"),
            (Rows{{N(first), "0"}, {N(second), "1"}}));
  EXPECT_EQ(db().Scalar("SELECT edit_link FROM organisation_loc"), "0");

  struct Case {
    int32_t link;
    const char16_t* kind;
  };
  // Four refusals: an unknown letter, an empty kind, a link that does not exist, and an
  // individual's link reference passed as an organisation's.
  for (const Case& c : {Case{static_cast<int32_t>(first), u"X"}, Case{static_cast<int32_t>(first), u""},
                        Case{999, u"I"}, Case{static_cast<int32_t>(second), u"organisation"}}) {
    SCOPED_TRACE(U8(c.kind));
    // Old text is planted so that the empty LastSql below proves the refused call reset it.
    a.PutLastSql(u"old");
    EXPECT_FALSE(a.ChangeLocationOwner(static_cast<int32_t>(location), c.link, c.kind));
    EXPECT_EQ(a.GetLastSql(), u"");
    // The right is still with second, so a refused call does not strip the current holder first.
    EXPECT_EQ(db().Rows("SELECT ind_loc_ref, edit_link FROM individual_loc ORDER BY 1"),
              (Rows{{N(first), "0"}, {N(second), "1"}}));
  }
}

// One link of each kind to the same location; the kind is told by the first letter in any case.
TEST_F(LocationUpdatesTest, ChangeLocationOwnerForEachKind) {
  const long long person = AddPerson();
  const long long ind_link = AddIndividualLink(person, "Y", 1);
  const long long location = LocationOf(ind_link);
  const long long org = AddOrganisationRow();
  db().Exec("INSERT INTO organisation_loc (organisation_ref, location_ref, edit_link) VALUES (" + N(org) + ", " +
            N(location) + ", 0)");
  const long long org_link = db().Count("SELECT max(org_loc_ref) FROM organisation_loc");
  db().Exec("INSERT INTO contact_loc (contact_ref, location_ref, edit_link) VALUES (" + N(AddContactRow(org, person)) +
            ", " + N(location) + ", 0)");
  const long long cont_link = db().Count("SELECT max(cont_loc_ref) FROM contact_loc");
  struct Case {
    const char16_t* kind;
    long long link;
    const char* last_sql;
    const char* edit_links;  // individual, organisation, contact
  };
  // The cases build on each other, as the right moves on from the previous holder. It starts with
  // the individual (100), goes to the organisation (010), then the contact (001), and back to the
  // individual (100). Reordering them would leave a case that moves nothing.
  const Case cases[] = {
      {u"organisation", org_link, "UPDATE organisation_loc SET edit_link = 1 WHERE org_loc_ref = ", "010"},
      {u"contact", cont_link, "UPDATE contact_loc SET edit_link = 1 WHERE cont_loc_ref = ", "001"},
      {u"i", ind_link, "UPDATE individual_loc SET edit_link = 1 WHERE ind_loc_ref = ", "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.kind));
    EXPECT_TRUE(a.ChangeLocationOwner(static_cast<int32_t>(location), static_cast<int32_t>(c.link), c.kind));
    EXPECT_EQ(U8(a.GetLastSql()), c.last_sql + N(c.link));
    // Each subquery relies on its table having a single row. The three flags are joined into one
    // string, so a right left behind with an old holder would show as a second 1.
    EXPECT_EQ(db().Scalar("SELECT CAST((SELECT edit_link FROM individual_loc) AS text) || "
                          "CAST((SELECT edit_link FROM organisation_loc) AS text) || "
                          "CAST((SELECT edit_link FROM contact_loc) AS text)"),
              c.edit_links);
  }
  // With the switch off a failure reaches the host.
  db().Exec("CREATE TRIGGER refuse BEFORE UPDATE ON contact_loc BEGIN SELECT RAISE(ABORT, 'refused'); END");
  a.PutLastError(u"");
  EXPECT_NE(ErrorNumberOf(
                [&] { a.ChangeLocationOwner(static_cast<int32_t>(location), static_cast<int32_t>(ind_link), u"I"); }),
            0);
  EXPECT_EQ(a.GetLastError(), u"");
}

TEST_F(LocationUpdatesTest, ChangeLocationOwnerTrapsAndLeavesTheFailingStatement) {
  const long long person = AddPerson();
  const long long link = AddIndividualLink(person, "Y", 0);
  // The organisation holds the right and the individual's link does not, so the move must first
  // update organisation_loc, where the trigger stops it.
  db().Exec("INSERT INTO organisation_loc (organisation_ref, location_ref, edit_link) VALUES (1, " +
            N(LocationOf(link)) + ", 1)");
  db().Exec("CREATE TRIGGER refuse BEFORE UPDATE ON organisation_loc BEGIN SELECT RAISE(ABORT, 'refused'); END");
  SysDebugOn();
  EXPECT_FALSE(a.ChangeLocationOwner(static_cast<int32_t>(LocationOf(link)), static_cast<int32_t>(link), u"I"));
  // After a trapped failure LastSql shows the statement that failed, here the clearing of the
  // organisation's flag, and not the grant that was never reached.
  EXPECT_EQ(U8(a.GetLastSql()),
            "UPDATE organisation_loc SET edit_link = 0 WHERE location_ref = " + N(LocationOf(link)));
  EXPECT_NE(U8(a.GetLastError()).find("refused"), std::string::npos);
}

TEST_F(LocationUpdatesTest, InvalidateLocationClosesEachGivenLink) {
  const long long person = AddPerson();
  const long long link = AddIndividualLink(person, "Y", 1);
  // A second open link of the same person acts as a control: closing must go by link reference,
  // not by person.
  const long long other = AddIndividualLink(person, "", 1);
  const long long org = AddOrganisationRow();
  db().Exec("INSERT INTO organisation_loc (organisation_ref, location_ref) VALUES (" + N(org) + ", 1)");
  const long long contact = AddContactRow(org, person);
  db().Exec("INSERT INTO contact_loc (contact_ref, location_ref) VALUES (" + N(contact) + ", 1)");

  // Zero means no link of that kind, so three zeros close nothing and the returned value is empty.
  EXPECT_TRUE(a.InvalidateLocation(0, 0, 0).IsEmpty());
  // Counts cannot be negative, so a sum of 0 shows that each of the three tables is untouched.
  EXPECT_EQ(db().Count("SELECT count(*) FROM individual_loc WHERE valid_to IS NOT NULL") +
                db().Count("SELECT count(*) FROM organisation_loc WHERE valid_to IS NOT NULL") +
                db().Count("SELECT count(*) FROM contact_loc WHERE valid_to IS NOT NULL"),
            0);
  // The arguments are the individual, organisation and contact links in that order. The two 1s are
  // the first rows inserted into their own tables by this test.
  a.InvalidateLocation(static_cast<int32_t>(link), 1, 1);
  EXPECT_EQ(db().Rows("SELECT ind_loc_ref, valid_to IS NOT NULL FROM individual_loc ORDER BY 1"),
            (Rows{{N(link), "1"}, {N(other), "0"}}));
  EXPECT_EQ(db().Count("SELECT count(*) FROM organisation_loc WHERE valid_to IS NOT NULL"), 1);
  EXPECT_EQ(db().Count("SELECT count(*) FROM contact_loc WHERE valid_to IS NOT NULL"), 1);
}

}  // namespace
}  // namespace tarnbeck::testing
