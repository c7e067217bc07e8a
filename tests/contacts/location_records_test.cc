// New locations with their link rows, further links to an existing location, and the main-address
// and invoice-address rules they keep.
#include <gtest/gtest.h>

#include "contacts_fixture.h"
#include "data/data_errors.h"

namespace tarnbeck::testing {
namespace {

// The arguments of the three address inserts, by reference as the host passes them.
struct AddressArgs {
  std::u16string display, differentiator, address1, address2, address3, town, county, postcode, country;
  int32_t country_ref = 0, address_type = 0, region1 = 0;
  int16_t region2 = 0;
  std::u16string main;
  uint8_t edit_link = 0;
  bool invoice = false;
  std::u16string comments, connection;
};

class LocationRecordsTest : public ContactsTest {
 protected:
  // Returns the location reference, unlike the link creators and the amendment, which return the
  // link reference. The struct is not const because the insert writes back display, country, main,
  // edit_link and invoice.
  int32_t InsertIndividual(int32_t owner, AddressArgs& x) {
    return a.InsertIndividualAddress(owner, x.display, x.differentiator, x.address1, x.address2, x.address3, x.town,
                                     x.county, x.postcode, x.country, x.country_ref, x.address_type, x.region1,
                                     x.region2, x.main, x.edit_link, x.invoice, x.comments, x.connection);
  }
  int32_t InsertOrganisation(int32_t owner, AddressArgs& x) {
    return a.InsertOrganisationAddress(owner, x.display, x.differentiator, x.address1, x.address2, x.address3, x.town,
                                       x.county, x.postcode, x.country, x.country_ref, x.address_type, x.region1,
                                       x.region2, x.main, x.edit_link, x.invoice, x.comments, x.connection);
  }
  // The contact insert takes no invoice argument, so x.invoice has no effect here and keeps its
  // value.
  int32_t InsertContact(int32_t owner, AddressArgs& x) {
    return a.InsertContactAddress(owner, x.display, x.differentiator, x.address1, x.address2, x.address3, x.town,
                                  x.county, x.postcode, x.country, x.country_ref, x.address_type, x.region1, x.region2,
                                  x.main, x.edit_link, x.comments, x.connection);
  }
  // The column order is part of the contract with the tests: the country is at index 7 and its
  // reference at index 8.
  Rows LocationRow(long long ref) {
    return db().Rows(
        "SELECT display_name, address1, address2, address3, town, county, postcode, country, country_ref, region1, "
        "region2 FROM location WHERE location_ref = " +
        N(ref));
  }
};

TEST_F(LocationRecordsTest, IndividualAddressWritesLocationLinkMainAndInvoice) {
  // The person gets a member row without an invoice address, which the invoice rule at the end of
  // the insert needs to have something to fill.
  const long long person = AddMemberPerson();
  AddressArgs x;
  x.differentiator = u" Home ";
  x.address1 = u" 1 High St";
  x.address2 = u"  ";  // spaces only: stored as an empty text, not null
  x.town = u"Leeds";
  x.county = u"west yorks";
  x.postcode = u" ls1 4ab ";
  x.country = u"England";
  x.address_type = 5;
  x.region2 = 3;
  x.main = u"N";
  x.edit_link = 7;
  x.comments = u"Rear door, O'Neil's";

  const int32_t location = InsertIndividual(static_cast<int32_t>(person), x);

  ASSERT_GT(location, 0);
  // The display name joins the trimmed parts and skips the empty ones; the county appears there in
  // capitals but is stored as typed. The postcode is trimmed and stored in capitals, and neither
  // it nor the country is part of the name. The address3 never set becomes null, in contrast to
  // the address2 of two spaces.
  EXPECT_EQ(LocationRow(location), (Rows{{"1 High St, Leeds, WEST YORKS", "1 High St", "", "NULL", "Leeds",
                                          "west yorks", "LS1 4AB", "England", "NULL", "NULL", "3"}}));
  // The owner had no main address: "N" is overridden.
  EXPECT_EQ(x.main, u"'Y'");
  EXPECT_EQ(x.display, u"1 High St, Leeds, WEST YORKS");
  // Any edit link above 0 would make no sense as a yes or no value, so the 7 passed in is stored
  // and written back as 1.
  EXPECT_EQ(x.edit_link, 1);
  EXPECT_TRUE(x.invoice);
  // LastSql keeps the link insert although the member was updated too. The apostrophe in the
  // comment is doubled, and the differentiator has lost its outer spaces.
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO individual_loc (individual_ref, differentiator, type, location_ref, valid_from, "
            "main_location, edit_link, comments) VALUES (" +
                N(person) + ", 'Home', 5, " + N(location) + ", getdate(), 'Y', 1, 'Rear door, O''Neil''s')");
  EXPECT_EQ(db().Rows("SELECT individual_ref, differentiator, type, location_ref, valid_from IS NOT NULL, "
                      "main_location, edit_link, comments FROM individual_loc"),
            (Rows{{N(person), "Home", "5", N(location), "1", "Y", "1", "Rear door, O'Neil's"}}));
  EXPECT_EQ(db().Rows("SELECT invoice_location, receipt_location FROM member"), (Rows{{N(location), N(location)}}));
}

TEST_F(LocationRecordsTest, MainMarkMovesOnlyForExactlyY) {
  const long long person = AddPerson();
  const long long old_link = AddIndividualLink(person, "Y", 1);
  struct Case {
    const char16_t* main;
    const char16_t* literal;
    const char* old_mark;
  };
  // The case with "Y" has to come last. Its new link takes the main mark and would keep it, so a
  // following case that gives the mark back to the old link would count two main addresses.
  for (const Case& c : {Case{u"y", u"Null", "Y"}, Case{u"", u"Null", "Y"}, Case{u"Y", u"'Y'", "-"}}) {
    SCOPED_TRACE(U8(c.main));
    // Puts the starting state back before each insert, so that the old link holds the mark
    // whatever the case before did.
    db().Exec("UPDATE individual_loc SET main_location = 'Y' WHERE ind_loc_ref = " + N(old_link));
    AddressArgs x;
    x.address1 = u"2 Low St";
    x.main = c.main;
    const int32_t location = InsertIndividual(static_cast<int32_t>(person), x);
    EXPECT_EQ(x.main, c.literal);
    EXPECT_EQ(db().Scalar("SELECT ifnull(main_location, '-') FROM individual_loc WHERE ind_loc_ref = " + N(old_link)),
              c.old_mark);
    EXPECT_EQ(
        db().Count("SELECT count(*) FROM individual_loc WHERE main_location = 'Y' AND individual_ref = " + N(person)),
        1);
    // A person without a member row: the invoice rule finds nothing to do.
    EXPECT_FALSE(x.invoice);
    EXPECT_EQ(db().Count("SELECT count(*) FROM individual_loc WHERE location_ref = " + N(location)), 1);
  }
}

TEST_F(LocationRecordsTest, CountryReferenceLooksUpTheName) {
  const long long person = AddPerson();
  const long long france = AddLookup("COUNTRY", "FR", "  France ");
  struct Case {
    int32_t country_ref;
    const char16_t* given;
    const char16_t* written_back;
    const char* stored;
    const char* stored_ref;
  };
  // A reference of 0 keeps the given text and stores no reference. A known one replaces the text
  // with the trimmed lookup name. An unknown one, 99999, empties the text but is still stored. The
  // nullptr stands for the reference of the France lookup, which is known only at run time.
  const Case cases[] = {
      {0, u"Wales", u"Wales", "Wales", "NULL"},
      {static_cast<int32_t>(france), u"ignored", u"France", "France", nullptr},
      {99999, u"Wales", u"", "NULL", "99999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.country_ref);
    AddressArgs x;
    x.town = u"Paris";
    x.country = c.given;
    x.country_ref = c.country_ref;
    const int32_t location = InsertIndividual(static_cast<int32_t>(person), x);
    EXPECT_EQ(x.country, c.written_back);
    Rows row = LocationRow(location);
    // An ASSERT and not an EXPECT, because the next lines index into the first row.
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][7], c.stored);
    EXPECT_EQ(row[0][8], c.stored_ref ? c.stored_ref : N(france));
  }
}

TEST_F(LocationRecordsTest, EmptyPartsAndGivenDisplayName) {
  const long long person = AddPerson();
  AddressArgs x;
  x.display = u"The Barn";
  // Negative references are treated like 0 and stored as null, as the row below shows for both
  // regions and the country.
  x.region1 = -4;
  x.region2 = -1;
  x.country_ref = -2;
  const int32_t location = InsertIndividual(static_cast<int32_t>(person), x);
  // With no address parts at all the row is still stored, and the given display name is used as it
  // stands.
  EXPECT_EQ(LocationRow(location),
            (Rows{{"The Barn", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}}));
  EXPECT_EQ(x.display, u"The Barn");
  // Differentiator always quoted; comments null; an edit link of 0 stays 0.
  EXPECT_EQ(db().Rows("SELECT differentiator, comments, edit_link FROM individual_loc"), (Rows{{"", "NULL", "0"}}));
}

TEST_F(LocationRecordsTest, OrganisationAndContactHeadsAndInvoiceRule) {
  const long long org = AddOrganisationRow();
  AddressArgs x;
  x.address1 = u"Unit 4";
  x.address_type = 2;
  const int32_t org_location = InsertOrganisation(static_cast<int32_t>(org), x);
  // The column lists of the organisation and the contact have no space after the first comma,
  // unlike the individual's. The text is compared exactly, so this has to stay. The main mark was
  // left empty and becomes 'Y', because it is the organisation's first address.
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO organisation_loc (organisation_ref,differentiator, type, location_ref, valid_from, "
            "main_location, edit_link, comments) VALUES (" +
                N(org) + ", '', 2, " + N(org_location) + ", getdate(), 'Y', 0, NULL)");
  EXPECT_TRUE(x.invoice);
  EXPECT_EQ(db().Rows("SELECT invoice_location, receipt_location FROM member WHERE organisation_ref = " + N(org)),
            (Rows{{N(org_location), N(org_location)}}));

  const long long contact = AddContactRow(org, AddPerson());
  AddressArgs y;
  y.address1 = u"Desk 9";
  y.main = u"Y";
  y.edit_link = 1;
  const int32_t contact_location = InsertContact(static_cast<int32_t>(contact), y);
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO contact_loc (contact_ref,differentiator, type, location_ref, valid_from, main_location, "
            "edit_link, comments) VALUES (" +
                N(contact) + ", '', 0, " + N(contact_location) + ", getdate(), 'Y', 1, NULL)");
  // Contacts have no member row: the organisation's invoice address is left alone.
  EXPECT_EQ(db().Count("SELECT invoice_location FROM member WHERE organisation_ref = " + N(org)), org_location);
}

TEST_F(LocationRecordsTest, ExistingInvoiceAddressIsKept) {
  const long long person = AddMemberPerson();
  // Two different values show that neither address is touched when the member already has an
  // invoice address and the caller does not ask for the change.
  db().Exec("UPDATE member SET invoice_location = 77, receipt_location = 78");
  AddressArgs x;
  x.town = u"York";
  InsertIndividual(static_cast<int32_t>(person), x);
  EXPECT_FALSE(x.invoice);
  EXPECT_EQ(db().Rows("SELECT invoice_location, receipt_location FROM member"), (Rows{{"77", "78"}}));
  // The caller may ask for it.
  AddressArgs y;
  y.town = u"Hull";
  y.invoice = true;
  const int32_t location = InsertIndividual(static_cast<int32_t>(person), y);
  // With the flag set by the caller, both the invoice and the receipt address move to the new
  // location, replacing 77 and 78.
  EXPECT_EQ(db().Rows("SELECT invoice_location, receipt_location FROM member"), (Rows{{N(location), N(location)}}));
}

// An owner that names no row, or a location row the database refuses: a clear error, and no link row
// pointing at no location.
TEST_F(LocationRecordsTest, RefusedInsertsStopWithoutOrphanLinks) {
  const long long person = AddMemberPerson();
  // The trigger refuses only the marked address. The two cases with an unknown owner therefore
  // have to fail for the owner's sake and not because the database turned the location away.
  db().Exec(
      "CREATE TRIGGER refuse_location BEFORE INSERT ON location WHEN NEW.address1 = 'refuse' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  struct Case {
    int32_t owner;
    const char16_t* address1;
  };
  for (const Case& c : {Case{static_cast<int32_t>(person), u"refuse"}, Case{4242, u"1 Street"}, Case{0, u"1 St"}}) {
    SCOPED_TRACE(U8(c.address1));
    AddressArgs x;
    x.address1 = c.address1;
    EXPECT_NE(ErrorNumberOf([&] { InsertIndividual(c.owner, x); }), 0);
  }
  // An owner that names no row leaves no location behind either, so a failed call does not fill
  // the table with addresses that belong to nobody.
  EXPECT_EQ(db().Count("SELECT count(*) FROM location"), 0);
  EXPECT_EQ(db().Count("SELECT count(*) FROM individual_loc"), 0);
  EXPECT_EQ(db().Rows("SELECT invoice_location FROM member"), (Rows{{"NULL"}}));
}

// The location statement is seen only when the database refuses it: LastSql then holds it whole.
TEST_F(LocationRecordsTest, RefusedLocationInsertLeavesItsStatement) {
  const long long person = AddPerson();
  const long long wales = AddLookup("COUNTRY", "WA", " Wales ");
  db().Exec("CREATE TRIGGER refuse_location BEFORE INSERT ON location BEGIN SELECT RAISE(ABORT, 'refused'); END");
  AddressArgs x;
  x.address1 = u" 1 O'Hara Row ";
  x.address2 = u"  ";
  x.town = u"Leeds";
  x.county = u"west yorks";
  x.postcode = u" ls1 4ab ";
  x.country = u"ignored";
  x.country_ref = static_cast<int32_t>(wales);
  x.region1 = 6;
  x.region2 = 3;
  x.main = u"Y";
  // Without the debug switch the refusal comes to the caller as the data layer's error for a
  // failed command.
  EXPECT_EQ(ErrorNumberOf([&] { InsertIndividual(static_cast<int32_t>(person), x); }), data::dberr::kCommandFailed);
  // Shows each conversion in one statement: apostrophes are doubled, the two spaces of address2
  // become '' while the unset address3 is null, the postcode is in capitals, and the country is
  // the trimmed lookup name instead of the posted text.
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO LOCATION (display_name, address1, address2, address3, town, county, postcode, country, "
            "country_ref, region1, region2) VALUES ('1 O''Hara Row, Leeds, WEST YORKS', '1 O''Hara Row', '', null, "
            "'Leeds', 'west yorks', 'LS1 4AB', 'Wales', " +
                N(wales) + ", 6, 3)");
  // Nothing after the refused row ran: no link, and the main mark of the request was not applied.
  EXPECT_EQ(x.main, u"Y");
  EXPECT_EQ(db().Count("SELECT count(*) FROM individual_loc"), 0);
}

TEST_F(LocationRecordsTest, TrappedFailureReportsTheStepOfSix) {
  const long long person = AddMemberPerson();
  db().Exec(
      "CREATE TRIGGER refuse_location BEFORE INSERT ON location WHEN NEW.address1 = 'refuse' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  AddressArgs x;
  x.address1 = u"refuse";
  a.PutLastError(u"old");
  // Switch off: the error reaches the host and LastError is unchanged.
  EXPECT_NE(ErrorNumberOf([&] { InsertIndividual(static_cast<int32_t>(person), x); }), 0);
  EXPECT_EQ(a.GetLastError(), u"old");

  SysDebugOn();
  // The same refused insert as above, now trapped: the result is 0 in place of a location
  // reference, and the report names step 2 as the point of failure.
  EXPECT_EQ(InsertIndividual(static_cast<int32_t>(person), x), 0);
  EXPECT_EQ(U8(a.GetLastError()),
            "Description: The location row was not stored: the database refused the insert<br>Source: "
            "tarnbeck.address<br>Step: 2 of 6");

  // A failure after counter 5 still returns the new location.
  db().Exec("DROP TRIGGER refuse_location");
  db().Exec("CREATE TRIGGER refuse_member BEFORE UPDATE ON member BEGIN SELECT RAISE(ABORT, 'no member'); END");
  AddressArgs y;
  y.address1 = u"5 Road";
  const int32_t location = InsertIndividual(static_cast<int32_t>(person), y);
  // The location and its link were stored before the member update failed, so a result above 0
  // does not prove that all steps ran. A caller has to learn of the failure in another way, as the
  // amendment does when it turns this case into 0.
  EXPECT_GT(location, 0);
  EXPECT_EQ(db().Count("SELECT max(location_ref) FROM location"), location);
  const std::string report = U8(a.GetLastError());
  EXPECT_NE(report.find("no member"), std::string::npos) << report;
  EXPECT_EQ(report.substr(report.size() - 16), "<br>Step: 5 of 6");

  // A later successful call writes nothing into LastError: the old report stays.
  db().Exec("DROP TRIGGER refuse_member");
  AddressArgs z;
  z.address1 = u"6 Road";
  EXPECT_GT(InsertIndividual(static_cast<int32_t>(person), z), location);
  // Since a success leaves the old report in place, a text in LastError says nothing about the
  // latest call by itself.
  EXPECT_EQ(U8(a.GetLastError()), report);
}

TEST_F(LocationRecordsTest, LinkCreatorsAttachAnExistingLocation) {
  const long long person = AddMemberPerson();
  const long long first = AddPerson("Jones");
  // The location belongs to another person first. The link creator adds a second link to the same
  // row and makes no new location.
  const long long existing = AddIndividualLink(first, "Y", 1);
  const long long location = db().Count("SELECT location_ref FROM individual_loc WHERE ind_loc_ref = " + N(existing));

  std::u16string main = u"N";
  bool invoice = false;
  const int32_t link = a.CreateIndividualLinkAddress(static_cast<int32_t>(person), static_cast<int32_t>(location), 3,
                                                     main, 0, invoice, u" Flat 2 ", u"");
  ASSERT_GT(link, 0);
  // The differentiator keeps its outer spaces here, while the address inserts trim it. The column
  // order differs too, with the differentiator after the main mark. The posted "N" gives way to
  // 'Y', as this is the person's first address.
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO individual_loc (individual_ref, type, location_ref, valid_from, main_location, "
            "differentiator, edit_link) VALUES (" +
                N(person) + ", 3, " + N(location) + ", getdate(), 'Y', ' Flat 2 ', 0)");
  EXPECT_EQ(main, u"'Y'");
  EXPECT_TRUE(invoice);
  // The link creator sets the invoice address only.
  EXPECT_EQ(db().Rows("SELECT invoice_location, receipt_location FROM member"), (Rows{{N(location), "NULL"}}));
  EXPECT_EQ(db().Count("SELECT count(*) FROM individual_loc WHERE ind_loc_ref = " + N(link)), 1);

  const long long org = AddOrganisationRow();
  std::u16string org_main = u"Y";
  bool org_invoice = false;
  a.CreateOrganisationLinkAddress(static_cast<int32_t>(org), static_cast<int32_t>(location), 0, org_main, 1,
                                  org_invoice, u"", u"");
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO organisation_loc (organisation_ref, type, location_ref, valid_from, main_location, "
            "differentiator, edit_link) VALUES (" +
                N(org) + ", 0, " + N(location) + ", getdate(), 'Y', '', 1)");

  const long long contact = AddContactRow(org, person);
  std::u16string contact_main = u"N";
  // As with the address insert, the contact's link creator has no invoice argument.
  a.CreateContactLinkAddress(static_cast<int32_t>(contact), static_cast<int32_t>(location), 0, contact_main, 0, u"x",
                             u"");
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO contact_loc (contact_ref, type, location_ref, valid_from, main_location, differentiator, "
            "edit_link) VALUES (" +
                N(contact) + ", 0, " + N(location) + ", getdate(), 'Y', 'x', 0)");

  // References that name no row: an error, nothing written.
  const long long links = db().Count("SELECT count(*) FROM individual_loc");
  std::u16string m = u"N";
  bool inv = false;
  // The first call names a location that does not exist, the second an owner that does not exist.
  // Both references are checked, since either one would leave a link that points at nothing.
  EXPECT_EQ(
      ErrorNumberOf([&] { a.CreateIndividualLinkAddress(static_cast<int32_t>(person), 999, 0, m, 0, inv, u"", u""); }),
      err::kInvalidArgument);
  EXPECT_EQ(ErrorNumberOf(
                [&] { a.CreateIndividualLinkAddress(999, static_cast<int32_t>(location), 0, m, 0, inv, u"", u""); }),
            err::kInvalidArgument);
  EXPECT_EQ(db().Count("SELECT count(*) FROM individual_loc"), links);
}

// A link row the database refuses: the result is 0 and the member is given no invoice address that it
// has no link to. An organisation's link creator sets the invoice address only.
TEST_F(LocationRecordsTest, LinkCreatorRefusedLinkAndOrganisationInvoice) {
  const long long org = AddOrganisationRow();
  const long long location = db().Count("SELECT location_ref FROM individual_loc WHERE ind_loc_ref = " +
                                        N(AddIndividualLink(AddPerson(), "Y", 1)));
  // The refusal depends on type 9, so the same trigger can stay in place for the second call,
  // which uses type 2 and goes through.
  db().Exec(
      "CREATE TRIGGER refuse_link BEFORE INSERT ON organisation_loc WHEN NEW.type = 9 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  std::u16string main = u"N";
  bool invoice = false;
  // The refused link comes back as a plain 0 without an error, unlike a refused location in the
  // address inserts, so the caller has to check the result.
  EXPECT_EQ(a.CreateOrganisationLinkAddress(static_cast<int32_t>(org), static_cast<int32_t>(location), 9, main, 0,
                                            invoice, u"", u""),
            0);
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO organisation_loc (organisation_ref, type, location_ref, valid_from, main_location, "
            "differentiator, edit_link) VALUES (" +
                N(org) + ", 9, " + N(location) + ", getdate(), 'Y', '', 0)");
  // The flag stays false, because the invoice step depends on the link having been stored.
  EXPECT_FALSE(invoice);
  EXPECT_EQ(db().Rows("SELECT invoice_location, receipt_location FROM member"), (Rows{{"NULL", "NULL"}}));

  // Set again so that the second call starts from the same posted mark as the first, whatever the
  // refused call left in it.
  main = u"N";
  const int32_t link = a.CreateOrganisationLinkAddress(static_cast<int32_t>(org), static_cast<int32_t>(location), 2,
                                                       main, 0, invoice, u"", u"");
  EXPECT_GT(link, 0);
  EXPECT_TRUE(invoice);
  EXPECT_EQ(main, u"'Y'");
  EXPECT_EQ(db().Rows("SELECT invoice_location, receipt_location FROM member"), (Rows{{N(location), "NULL"}}));
}

TEST_F(LocationRecordsTest, QuotesAndLongTextsAreStoredAsGiven) {
  const long long person = AddPerson();
  AddressArgs x;
  // The apostrophe and the closing bracket would end the literal early if the quotes were not
  // doubled. The text has to come back unchanged, and the table must still be there to read it
  // from.
  x.address1 = u"1 O'Brien's Row'); DROP TABLE location; --";
  // Far longer than a real town name, to show that the text is neither cut nor refused on its way
  // into the statement and the table.
  x.town = std::u16string(5000, u'x');
  x.differentiator = u"'";
  const int32_t location = InsertIndividual(static_cast<int32_t>(person), x);
  EXPECT_EQ(db().Scalar("SELECT address1 FROM location WHERE location_ref = " + N(location)),
            "1 O'Brien's Row'); DROP TABLE location; --");
  EXPECT_EQ(db().Count("SELECT length(town) FROM location"), 5000);
  EXPECT_EQ(db().Scalar("SELECT differentiator FROM individual_loc"), "'");
}

}  // namespace
}  // namespace tarnbeck::testing
