// Saving a posted address form: the mandatory check, new addresses, and amendments that update in
// place or replace the location, by settings, edit right, override and change count.
#include <gtest/gtest.h>

#include <functional>

#include "contacts_fixture.h"

namespace tarnbeck::testing {
namespace {

// The posted form, by reference as the host passes it.
struct Form {
  std::u16string entity = u"INDIVIDUAL";
  // sys_ref is the owner in the table of the entity's kind. ent_loc_ref 0 posts a new address, and
  // a link reference asks for an amendment of that link; after an insert it holds the new link, so
  // the same form posted again becomes an amendment.
  int32_t sys_ref = 0, ent_loc_ref = 0;
  // display is written back: it is rebuilt from the address parts unless the display name is
  // editable.
  std::u16string display, differentiator, address1, address2, address3, town, county, postcode, country;
  int32_t c_ref = 0;
  // Goes in as a plain letter but can come back as the quoted SQL literal 'Y', so a form that is
  // posted twice needs it set again before the second call.
  std::u16string main = u"N";
  int32_t type = 0;
  // Entries of the form "field,label" separated by "|"; the label is what the message for a
  // missing field shows.
  std::u16string validator;
  // check_only ends the call after the mandatory check, with nothing written. invoice is also an
  // output: it turns true when the address became the invoice address without being asked to.
  bool check_only = false, invoice = false;
  // The link references name further owners who get a link to the new location, 0 for none.
  // override_action 1 updates in place and 2 replaces the location, whatever the settings say; 0
  // leaves the choice to them.
  int32_t link_ind = 0, link_org = 0, link_cont = 0, override_action = 0;
  std::u16string comments;
};

class AmendmentTest : public ContactsTest {
 protected:
  // Passes the form's own fields, so what the member writes back is found in `f` afterwards. The
  // result is the link reference, 0 when nothing changed, the check alone passed or a failure was
  // trapped, and -1 when a mandatory field is missing.
  int32_t Amend(Form& f) {
    return a.AmmendLocation(f.entity, f.sys_ref, f.ent_loc_ref, f.display, f.differentiator, f.address1, f.address2,
                            f.address3, f.town, f.county, f.postcode, f.country, f.c_ref, f.main, f.type, f.validator,
                            f.check_only, f.invoice, f.link_ind, f.link_org, f.link_cont, f.override_action, f.comments,
                            u"");
  }
  // A person with a member row and one main address "1 High St, Leeds" of type 3; the form posts it
  // back unchanged.
  Form Existing(int edit_link = 1) {
    Form f;
    f.sys_ref = static_cast<int32_t>(AddMemberPerson());
    // The helper also stores the display name "1 High St, Leeds". The form leaves its own display
    // empty, which is no difference as long as the display name is not editable.
    f.ent_loc_ref = static_cast<int32_t>(AddIndividualLink(f.sys_ref, "Y", edit_link, "1 High St", 3));
    f.address1 = u"1 High St";
    f.town = u"Leeds";
    // Has to equal the stored mark: the form's default "N" would itself count as a change.
    f.main = u"Y";
    f.type = 3;
    return f;
  }
  // Counts closed links too, since closing a link fills valid_to and keeps the row.
  long long Count(const std::string& table) { return db().Count("SELECT count(*) FROM " + table); }
  // The statement that reads a stored individual address, compared character by character with
  // LastSql; the two spaces before WHERE are part of it.
  std::string StoredAddressSql(long long link) {
    return "SELECT l.location_ref, isNull(ll.Differentiator, '') AS differentiator, isNull(l.display_name, '') AS "
           "display_name, isNull(ll.main_location, '') AS main_location, isNull(ll.type, '') AS type, "
           "isNull(l.address1, '') AS address1, isNull(l.address2, '') AS address2, isNull(l.address3, '') AS "
           "address3, isNull(l.town, '') AS town, isNull(l.county, '') AS county, isNull(l.postcode, '') AS "
           "postcode, isNull(l.country, '') AS country, isNull(l.country_ref, 0) AS country_ref, "
           "isNull(ll.comments, '') AS comments FROM individual_loc ll JOIN location l ON l.location_ref = "
           "ll.location_ref  WHERE ll.ind_loc_ref = " +
           N(link);
  }
};

TEST_F(AmendmentTest, MandatoryFieldsNamedByTheValidator) {
  struct Case {
    const char16_t* validator;
    const char* messages;
  };
  // Field names match in any letter case (town, ADD2, add3). The label runs from the first comma
  // to the next "|", so "Postcode,Post, code" gives "Post, code". Messages follow the order of the
  // validator, and unknown names and empty entries add none.
  const Case cases[] = {
      {u"Add1,Address:|Town,Town|", "|Address: is a mandatory field.|Town is a mandatory field."},
      {u"town", "|town is a mandatory field."},
      {u"Differentiator,Flat|ADD2,Line 2|add3,Line 3|County,County|Postcode,Post, code|Country,Land|CRef,Land "
       u"code|Comm,Notes",
       "|Flat is a mandatory field.|Line 2 is a mandatory field.|Line 3 is a mandatory field.|County is a "
       "mandatory field.|Post, code is a mandatory field.|Land is a mandatory field.|Land code is a mandatory "
       "field.|Notes is a mandatory field."},
      // Display name: never missing while globalDisplayAsReadOnly is not set.
      {u"DisplayName,Display Name:|Other,Other||", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.validator));
    Form f;
    f.sys_ref = static_cast<int32_t>(AddPerson());
    f.display = u"Kept?";
    f.validator = c.validator;
    f.check_only = true;
    // The address object is shared by the cases and a passed check leaves LastError alone, so the
    // last row would otherwise see the messages of the row before.
    a.PutLastError(u"");
    const int32_t result = Amend(f);
    // An empty expected text starts with the terminator, which selects 0; text of any length
    // selects -1.
    EXPECT_EQ(result, c.messages[0] ? -1 : 0);
    EXPECT_EQ(U8(a.GetLastError()), c.messages);
    EXPECT_EQ(f.display, u"");  // discarded: the insert builds it
  }
  // Spaces count as content.
  Form f;
  f.sys_ref = static_cast<int32_t>(AddPerson());
  f.validator = u"Add1,Address:";
  f.address1 = u" ";
  f.check_only = true;
  EXPECT_EQ(Amend(f), 0);
  // Covers the cases above as well: two counts that cannot be negative add up to 0 only if no call
  // wrote a row.
  EXPECT_EQ(Count("location") + Count("individual_loc"), 0);
}

TEST_F(AmendmentTest, DisplayNameMayBeRequiredWhenEditable) {
  // With this setting at 1 the display name is editable: it can be missing, and a posted one is
  // kept instead of being rebuilt.
  SetConfig("globalDisplayAsReadOnly", "1");
  Form f;
  f.sys_ref = static_cast<int32_t>(AddPerson());
  f.validator = u"DisplayName,Display Name:";
  // check_only is off here, so the missing field alone is what stops the save.
  EXPECT_EQ(Amend(f), -1);
  EXPECT_EQ(a.GetLastError(), u"|Display Name: is a mandatory field.");
  f.display = u"The Lodge";
  f.check_only = true;
  EXPECT_EQ(Amend(f), 0);
  EXPECT_EQ(f.display, u"The Lodge");
}

TEST_F(AmendmentTest, NewIndividualAddressBecomesMainAndInvoiceAddress) {
  Form f;
  // This member has neither a main address nor an invoice address, which is why the posted "N" and
  // false come back changed below.
  f.sys_ref = static_cast<int32_t>(AddMemberPerson());
  f.address1 = u"2 Mill Lane";
  f.town = u"Otley";
  f.postcode = u"ls21 1aa";
  f.type = 3;
  f.differentiator = u"Home";
  f.display = u"ignored";
  const int32_t result = Amend(f);
  const long long link = db().Count("SELECT max(ind_loc_ref) FROM individual_loc");
  const long long location = db().Count("SELECT max(location_ref) FROM location");
  EXPECT_EQ(result, link);
  EXPECT_EQ(f.ent_loc_ref, link);
  // Written back as it goes into the statement, quotes included.
  EXPECT_EQ(f.main, u"'Y'");
  EXPECT_TRUE(f.invoice);
  EXPECT_EQ(f.display, u"2 Mill Lane, Otley");
  // LastSql holds the insert of the link, not the insert of the location before it or the update
  // of the member after it. The empty comments go in as NULL, and the owner's own link gets
  // edit_link 1.
  EXPECT_EQ(U8(a.GetLastSql()),
            "INSERT INTO individual_loc (individual_ref, differentiator, type, location_ref, valid_from, "
            "main_location, edit_link, comments) VALUES (" +
                N(f.sys_ref) + ", 'Home', 3, " + N(location) + ", getdate(), 'Y', 1, NULL)");
  // The postcode is stored in upper case, "ls21 1aa" as "LS21 1AA", and the posted display name
  // gives way to address1 and town joined by a comma.
  EXPECT_EQ(db().Rows("SELECT display_name, postcode FROM location"), (Rows{{"2 Mill Lane, Otley", "LS21 1AA"}}));
  // The member had neither reference, so both now point at the location, not at the link.
  EXPECT_EQ(db().Rows("SELECT invoice_location, receipt_location FROM member"), (Rows{{N(location), N(location)}}));
}

TEST_F(AmendmentTest, UnchangedAddressWritesNothing) {
  Form f = Existing();
  const Rows before = db().Rows("SELECT * FROM individual_loc");
  const Rows locations = db().Rows("SELECT * FROM location");
  EXPECT_EQ(Amend(f), 0);
  // The last statement kept is still the read of the stored address, so no write was recorded
  // after it.
  EXPECT_EQ(U8(a.GetLastSql()), StoredAddressSql(f.ent_loc_ref));
  EXPECT_EQ(db().Rows("SELECT * FROM individual_loc"), before);
  EXPECT_EQ(db().Rows("SELECT * FROM location"), locations);
}

TEST_F(AmendmentTest, WithoutSettingsAChangeReplacesTheLocation) {
  Form f = Existing();
  const int32_t old_link = f.ent_loc_ref;
  const long long old_location = db().Count("SELECT location_ref FROM individual_loc");
  f.address1 = u"3 New Row";
  // The result is the link that was posted, although a new one now exists. A caller that wants the
  // current link has to look it up.
  EXPECT_EQ(Amend(f), old_link);
  EXPECT_EQ(f.ent_loc_ref, old_link);
  const long long new_location = db().Count("SELECT max(location_ref) FROM location");
  EXPECT_NE(new_location, old_location);
  // The old link is closed and loses its main mark; the next link reference takes over with the
  // mark and the new location.
  EXPECT_EQ(db().Rows("SELECT ind_loc_ref, location_ref, valid_to IS NOT NULL, ifnull(main_location, '-') FROM "
                      "individual_loc ORDER BY 1"),
            (Rows{{N(old_link), N(old_location), "1", "-"}, {N(old_link + 1), N(new_location), "0", "Y"}}));
  // The old location row keeps its text, so the closed link still shows the address as it was.
  EXPECT_EQ(db().Scalar("SELECT address1 FROM location WHERE location_ref = " + N(old_location)), "1 High St");
  EXPECT_EQ(db().Scalar("SELECT address1 FROM location WHERE location_ref = " + N(new_location)), "3 New Row");
}

// Each detail on its own: a difference counts (and, with no settings, replaces the location); an equal
// value does not (result 0, nothing written). Texts compare exactly, the country also against the name
// of the posted country reference, the display name only while it is editable.
TEST_F(AmendmentTest, EachDetailCountsAsAChange) {
  struct Case {
    const char* name;
    std::function<void(Form&)> post;
    const char* stored_country;  // with country_ref = the France lookup; nullptr: none stored
    bool display_editable;
    bool changed;
  };
  // Declared ahead of the table because its lambdas capture them by reference: the lookups are
  // made again in each round, and a copy taken here would post 0.
  long long france = 0, spain = 0;
  const Case cases[] = {
      {"nothing", [](Form&) {}, nullptr, false, false},
      {"differentiator", [](Form& f) { f.differentiator = u"Flat"; }, nullptr, false, true},
      {"type", [](Form& f) { f.type = 4; }, nullptr, false, true},
      {"address2", [](Form& f) { f.address2 = u"A"; }, nullptr, false, true},
      {"address3", [](Form& f) { f.address3 = u"A"; }, nullptr, false, true},
      {"town in another case", [](Form& f) { f.town = u"leeds"; }, nullptr, false, true},
      {"address1 with a space", [](Form& f) { f.address1 += u" "; }, nullptr, false, true},
      {"county", [](Form& f) { f.county = u"C"; }, nullptr, false, true},
      {"postcode", [](Form& f) { f.postcode = u"P"; }, nullptr, false, true},
      {"comments", [](Form& f) { f.comments = u"c"; }, nullptr, false, true},
      {"main mark", [](Form& f) { f.main = u""; }, nullptr, false, true},
      {"display, not editable", [](Form& f) { f.display = u"Other"; }, nullptr, false, false},
      {"display, editable", [](Form& f) { f.display = u"Other"; }, nullptr, true, true},
      {"same display, editable", [](Form& f) { f.display = u"1 High St, Leeds"; }, nullptr, true, false},
      {"country by reference", [&](Form& f) { f.c_ref = static_cast<int32_t>(france); }, "France", false, false},
      {"country named otherwise",
       [&](Form& f) {
         // The posted text differs from the stored "France", but the reference names France, and
         // that match is enough for no change.
         f.country = u"Frankreich";
         f.c_ref = static_cast<int32_t>(france);
       },
       "France", false, false},
      {"country without its reference", [](Form& f) { f.country = u"France"; }, "France", false, true},
      {"another country", [&](Form& f) { f.c_ref = static_cast<int32_t>(spain); }, "France", false, true},
      {"new country text", [](Form& f) { f.country = u"Spain"; }, nullptr, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also empties the settings and lookups, so an editable display name from one case does not
    // reach the next. The links go before the locations they point to.
    db().Exec(
        "DELETE FROM web_config; DELETE FROM individual_loc; DELETE FROM location; DELETE FROM member; "
        "DELETE FROM lookup");
    france = AddLookup("COUNTRY", "FR", "France");
    spain = AddLookup("COUNTRY", "ES", "Spain");
    if (c.display_editable) SetConfig("globalDisplayAsReadOnly", "1");
    Form f = Existing();
    if (c.stored_country) {
      // Needs no WHERE: the tables were emptied above, so the location made by Existing is the
      // only one.
      db().Exec("UPDATE location SET country = '" + std::string(c.stored_country) + "', country_ref = " + N(france));
    }
    // Applied last, on top of a form that equals the stored address, so the posted detail is the
    // single difference.
    c.post(f);
    const Rows links = db().Rows("SELECT * FROM individual_loc");
    // A replacement leaves ent_loc_ref at the posted link and returns it, so the form's own field
    // serves as the expected value.
    EXPECT_EQ(Amend(f), c.changed ? f.ent_loc_ref : 0);
    // A change with no settings adds a second location beside the old one; an equal address leaves
    // the one.
    EXPECT_EQ(Count("location"), c.changed ? 2 : 1);
    if (!c.changed) {
      EXPECT_EQ(db().Rows("SELECT * FROM individual_loc"), links);
    }
  }
}

// An update in place, through the amendment: the whole batch, with regions cleared, no validity
// columns, and the main mark given to an owner that had none whatever sfMain said.
TEST_F(AmendmentTest, UpdateInPlaceBatch) {
  SetConfig("globalLocationUpdate_3", "1");
  const long long person = AddMemberPerson();
  // Any value but NULL will do: the member then already has an invoice address, so its later
  // change must come from the posted invoice flag and not from the rule that fills an empty one.
  db().Exec("UPDATE member SET invoice_location = 99");
  // The empty mark is stored as NULL, so this owner has no main address. Existing would store "Y",
  // which is why the form is filled by hand here.
  const long long link = AddIndividualLink(person, "", 1, "1 High St", 3);
  const long long location = db().Count("SELECT location_ref FROM individual_loc");
  // Given values first, as the clearing by the update would not show on empty columns.
  db().Exec("UPDATE location SET region1 = 7, region2 = 8");
  Form f;
  f.sys_ref = static_cast<int32_t>(person);
  f.ent_loc_ref = static_cast<int32_t>(link);
  f.differentiator = u"Rear";
  f.address1 = u"1 High St";
  f.town = u"Leeds";
  f.postcode = u"ls1";
  f.type = 3;
  f.comments = u"Gate";
  f.invoice = true;
  EXPECT_EQ(Amend(f), link);
  EXPECT_EQ(f.main, u"'Y'");
  EXPECT_EQ(f.display, u"1 High St, Leeds");
  // Three statements joined by line breaks, in an order that matters: the second takes the main
  // mark from all of this owner's links, and the third then sets it on the amended one. The other
  // way round, the mark just set would be wiped. Empty texts become null, and "ls1" becomes 'LS1'.
  EXPECT_EQ(U8(a.GetLastSql()),
            "UPDATE location SET display_name = '1 High St, Leeds', address1 = '1 High St', address2 = null, "
            "address3 = null, town = 'Leeds', county = null, postcode = 'LS1', country = null, country_ref = null, "
            "region1 = null, region2 = null WHERE location_ref = " +
                N(location) + "\r\nUPDATE individual_loc SET main_location = NULL WHERE individual_ref = " + N(person) +
                "\r\nUPDATE individual_loc SET type = 3, differentiator = 'Rear', main_location = 'Y', comments = "
                "'Gate' WHERE ind_loc_ref = " +
                N(link));
  // valid_to is still NULL (shown here as the text "NULL"): an update in place does not close the
  // link.
  EXPECT_EQ(db().Rows("SELECT main_location, differentiator, comments, valid_to FROM individual_loc"),
            (Rows{{"Y", "Rear", "Gate", "NULL"}}));
  EXPECT_EQ(db().Rows("SELECT postcode, region1, region2 FROM location"), (Rows{{"LS1", "NULL", "NULL"}}));
  // sfInvoiceAddress passed through: the member statement ran after the batch kept in LastSql.
  EXPECT_EQ(db().Count("SELECT invoice_location FROM member"), location);
}

// The stored address is read with the statement of the owner's kind; an unchanged one writes nothing.
TEST_F(AmendmentTest, StoredAddressStatementOfEachKind) {
  const long long org = AddOrganisationRow();
  const long long contact = AddContactRow(org, AddPerson());
  // One location serves both links below, so a single snapshot of the table covers the two cases.
  db().Exec("INSERT INTO location (display_name, address1) VALUES ('Unit 1', 'Unit 1')");
  const long long location = db().Count("SELECT max(location_ref) FROM location");
  db().Exec("INSERT INTO organisation_loc (organisation_ref, type, location_ref, main_location, edit_link) VALUES (" +
            N(org) + ", 0, " + N(location) + ", 'Y', 1)");
  db().Exec("INSERT INTO contact_loc (contact_ref, type, location_ref, main_location, edit_link) VALUES (" +
            N(contact) + ", 0, " + N(location) + ", 'Y', 1)");
  // Ends before the last alias because the statements part there: the organisation's has "As" and
  // two spaces before WHERE, the contact's "AS" and one. The texts are compared exactly, so these
  // differences have to stay.
  const std::string head =
      "SELECT l.location_ref, isNull(ll.Differentiator, '') AS differentiator, isNull(l.display_name, '') AS "
      "display_name, isNull(ll.main_location, '') AS main_location, isNull(ll.type, '') AS type, "
      "isNull(l.address1, '') AS address1, isNull(l.address2, '') AS address2, isNull(l.address3, '') AS "
      "address3, isNull(l.town, '') AS town, isNull(l.county, '') AS county, isNull(l.postcode, '') AS "
      "postcode, isNull(l.country, '') AS country, isNull(l.country_ref, 0) AS country_ref, "
      "isNull(ll.comments, '') ";
  struct Case {
    const char16_t* entity;
    long long owner;
    long long link;
    std::string sql;
  };
  // The entity is given once in upper and once in lower case; both are recognised.
  const Case cases[] = {
      {u"ORGANISATION", org, db().Count("SELECT org_loc_ref FROM organisation_loc"),
       head + "As comments FROM organisation_loc ll JOIN location l ON l.location_ref = ll.location_ref  WHERE "
              "ll.org_loc_ref = "},
      {u"contact", contact, db().Count("SELECT cont_loc_ref FROM contact_loc"),
       head + "AS comments FROM contact_loc ll JOIN location l ON l.location_ref = ll.location_ref WHERE "
              "ll.cont_loc_ref = "},
  };
  const Rows before = db().Rows("SELECT * FROM location");
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.entity));
    Form f;
    f.entity = c.entity;
    f.sys_ref = static_cast<int32_t>(c.owner);
    f.ent_loc_ref = static_cast<int32_t>(c.link);
    f.address1 = u"Unit 1";
    f.main = u"Y";
    // The form's type stays 0 and its main is "Y", like the stored links, so nothing differs and
    // the read is the last statement kept.
    EXPECT_EQ(Amend(f), 0);
    EXPECT_EQ(U8(a.GetLastSql()), c.sql + N(c.link));
  }
  EXPECT_EQ(db().Rows("SELECT * FROM location"), before);
}

TEST_F(AmendmentTest, ActionBySettingEditRightAndOverride) {
  struct Case {
    const char* name;
    int edit_link;
    int32_t override_action;
    const char* new_update;
    bool in_place;
  };
  // The setting is on in all four rows. It needs the edit right to act; an override decides by
  // itself, 1 even without that right and 2 even with it.
  const Case cases[] = {
      {"setting 1", 1, 0, nullptr, true},
      {"setting 1, no edit right", 0, 0, nullptr, false},
      {"override 1, no edit right", 0, 1, nullptr, true},
      {"override 2", 1, 2, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db().Exec("DELETE FROM web_config; DELETE FROM individual_loc; DELETE FROM location; DELETE FROM member");
    SetConfig("globalLocationUpdate_3", "1");
    Form f = Existing(c.edit_link);
    const long long location = db().Count("SELECT location_ref FROM individual_loc");
    db().Exec("UPDATE location SET region1 = 7, region2 = 8");
    // One changed detail, so that there is something to save; an unchanged form would return 0 in
    // all rows.
    f.town = u"Ilkley";
    f.override_action = c.override_action;
    // The result is the posted link on both paths, so the tables have to tell an update from a
    // replacement.
    EXPECT_EQ(Amend(f), f.ent_loc_ref);
    if (c.in_place) {
      EXPECT_EQ(Count("location"), 1);
      EXPECT_EQ(db().Rows("SELECT town, region1, region2 FROM location"), (Rows{{"Ilkley", "NULL", "NULL"}}));
      EXPECT_EQ(db().Count("SELECT count(*) FROM individual_loc WHERE valid_to IS NULL"), 1);
      // The 20 characters are the length of the expected start; the batch begins with the location
      // itself.
      EXPECT_EQ(U8(a.GetLastSql()).substr(0, 20), "UPDATE location SET ");
    } else {
      EXPECT_EQ(Count("location"), 2);
      // The replaced location keeps its old town, and the link that pointed to it is closed.
      EXPECT_EQ(db().Scalar("SELECT town FROM location WHERE location_ref = " + N(location)), "Leeds");
      EXPECT_EQ(db().Count("SELECT count(*) FROM individual_loc WHERE valid_to IS NOT NULL"), 1);
    }
  }
}

TEST_F(AmendmentTest, ChangeCountAgainstGlobalNewUpdate) {
  // With the setting at 2, one changed detail (town) stays below it and updates the single
  // location in place; two (town and county) reach it and add a second location.
  for (int changes : {1, 2}) {
    SCOPED_TRACE(changes);
    db().Exec("DELETE FROM web_config; DELETE FROM individual_loc; DELETE FROM location; DELETE FROM member");
    SetConfig("globalNewUpdate", "2");
    Form f = Existing();
    f.town = u"Ripon";
    if (changes == 2) f.county = u"North Yorks";
    Amend(f);
    EXPECT_EQ(Count("location"), changes == 2 ? 2 : 1);
  }
}

TEST_F(AmendmentTest, NewAddressAlsoLinkedToFurtherOwners) {
  const long long org = AddOrganisationRow();
  const long long person = AddMemberPerson();
  const long long contact = AddContactRow(org, person);
  const long long partner = AddMemberPerson("Partner");
  // Gives the partner a main address of their own, which the shared one must not displace.
  AddIndividualLink(partner, "Y", 1, "Elsewhere");
  Form f;
  f.sys_ref = static_cast<int32_t>(person);
  f.address1 = u"4 Shared Ct";
  f.type = 2;
  f.differentiator = u"Flat 1";
  f.link_ind = static_cast<int32_t>(partner);
  f.link_org = static_cast<int32_t>(org);
  f.link_cont = static_cast<int32_t>(contact);
  Amend(f);
  // Found by its address because the partner's "Elsewhere" is in the table as well.
  const long long location = db().Count("SELECT location_ref FROM location WHERE address1 = '4 Shared Ct'");
  // The person who posted the form gets edit_link 1 and the main mark; the partner gets edit_link
  // 0 and no mark, having a main address already. Type and differentiator are the same on both.
  // The person was added first, so the order by reference puts them first.
  EXPECT_EQ(db().Rows("SELECT individual_ref, ifnull(main_location, '-'), edit_link, differentiator, type FROM "
                      "individual_loc WHERE location_ref = " +
                      N(location) + " ORDER BY 1"),
            (Rows{{N(person), "Y", "1", "Flat 1", "2"}, {N(partner), "-", "0", "Flat 1", "2"}}));
  // The organisation and the contact had no main address: the new one becomes it.
  EXPECT_EQ(db().Rows("SELECT main_location, edit_link FROM organisation_loc WHERE location_ref = " + N(location)),
            (Rows{{"Y", "0"}}));
  EXPECT_EQ(
      db().Rows("SELECT contact_ref, main_location, edit_link FROM contact_loc WHERE location_ref = " + N(location)),
      (Rows{{N(contact), "Y", "0"}}));
  // Passed "not as invoice address", but a member without one still gets it by the invoice rule.
  EXPECT_EQ(db().Count("SELECT invoice_location FROM member WHERE individual_ref = " + N(partner)), location);
  EXPECT_EQ(db().Count("SELECT invoice_location FROM member WHERE organisation_ref = " + N(org)), location);
  // Further owners get the invoice address alone. The owner of a new address gets the receipt
  // address too.
  EXPECT_EQ(db().Scalar("SELECT receipt_location FROM member WHERE individual_ref = " + N(partner)), std::nullopt);
}

TEST_F(AmendmentTest, OrganisationAndContactAddresses) {
  const long long org = AddOrganisationRow();
  Form f;
  f.entity = u"organisation";
  f.sys_ref = static_cast<int32_t>(org);
  f.address1 = u"Unit 1";
  const int32_t org_link = Amend(f);
  EXPECT_EQ(org_link, db().Count("SELECT org_loc_ref FROM organisation_loc"));
  EXPECT_EQ(f.main, u"'Y'");

  const long long contact = AddContactRow(org, AddPerson());
  Form c;
  c.entity = u"Contact";
  c.sys_ref = static_cast<int32_t>(contact);
  c.address1 = u"Desk 3";
  const int32_t cont_link = Amend(c);
  // The call also wrote this link into the form's ent_loc_ref, which turns the next post of the
  // same form into an amendment.
  EXPECT_EQ(cont_link, db().Count("SELECT cont_loc_ref FROM contact_loc"));

  // An amendment of the contact's address with no action setting: replaced.
  c.address1 = u"Desk 4";
  // The insert left the quoted 'Y' in this field, so the plain letter is put back before the form
  // is posted again.
  c.main = u"Y";
  EXPECT_EQ(Amend(c), cont_link);
  // The contact's links are replaced like an individual's: the posted one is closed and the next
  // reference is open.
  EXPECT_EQ(db().Rows("SELECT cont_loc_ref, valid_to IS NOT NULL FROM contact_loc ORDER BY 1"),
            (Rows{{N(cont_link), "1"}, {N(cont_link + 1), "0"}}));
  // And of the organisation's, in place by override.
  f.address1 = u"Unit 2";
  f.main = u"Y";
  // No setting is stored in this test, so without the override this change would replace the
  // location as the contact's did.
  f.override_action = 1;
  EXPECT_EQ(Amend(f), org_link);
  // The inner select yields one row only because an update in place adds no second link.
  EXPECT_EQ(db().Scalar("SELECT address1 FROM location WHERE location_ref = (SELECT location_ref FROM "
                        "organisation_loc)"),
            "Unit 2");

  // Another entity type does nothing.
  Form other;
  other.entity = u"branch";
  other.sys_ref = 1;
  other.ent_loc_ref = 55;
  other.address1 = u"x";
  // The posted reference comes straight back, with no error although no link 55 exists.
  EXPECT_EQ(Amend(other), 55);
  EXPECT_EQ(db().Count("SELECT count(*) FROM location WHERE address1 = 'x'"), 0);
}

TEST_F(AmendmentTest, TrappedErrorsReportTheProgressCounter) {
  // With SysDebug on, a failure is trapped: the call returns 0 and LastError holds a description
  // followed by the step reached. With it off, the error goes to the caller.
  SysDebugOn();
  struct Case {
    const char* name;
    const char* setting;  // globalDisplayAsReadOnly
    int32_t ent_loc_ref;
    const char16_t* entity;
    const char* step;
  };
  // The first row fails while the setting is read, before the counter has a value, so nothing
  // follows "Step: ". The other two fail at the missing link, where the counter differs by the
  // kind of owner.
  const Case cases[] = {
      {"bad setting before the check", "abc", 0, u"INDIVIDUAL", "<br>Step: "},
      {"no such link", nullptr, 999, u"INDIVIDUAL", "<br>Step: 6"},
      {"no such organisation link", nullptr, 999, u"ORGANISATION", "<br>Step: 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db().Exec("DELETE FROM web_config");
    if (c.setting) SetConfig("globalDisplayAsReadOnly", c.setting);
    Form f;
    f.entity = c.entity;
    f.sys_ref = static_cast<int32_t>(AddPerson());
    f.ent_loc_ref = c.ent_loc_ref;
    f.address1 = u"y";
    EXPECT_EQ(Amend(f), 0);
    const std::string report = U8(a.GetLastError());
    EXPECT_EQ(report.substr(0, 13), "Description: ");
    // Compares from the step mark to the end of the report, so a further digit or trailing text
    // would fail the case.
    EXPECT_EQ(report.substr(report.find("<br>Step:")), c.step);
  }
  EXPECT_EQ(Count("location"), 0);

  frame::CurrentModuleState().SysDebug = false;
  Form f;
  f.sys_ref = static_cast<int32_t>(AddPerson());
  f.ent_loc_ref = 999;
  // The same missing link as in the table, now raised because the switch is off.
  EXPECT_EQ(ErrorNumberOf([&] { Amend(f); }), err::kInvalidArgument);
}

TEST_F(AmendmentTest, TrappedInsertFailureStopsWithoutALink) {
  SysDebugOn();
  // Makes the database refuse a new location while other statements still work, so the failure
  // falls inside the insert.
  db().Exec("CREATE TRIGGER refuse_location BEFORE INSERT ON location BEGIN SELECT RAISE(ABORT, 'refused'); END");
  Form f;
  f.sys_ref = static_cast<int32_t>(AddMemberPerson());
  f.address1 = u"1 Lost St";
  EXPECT_EQ(Amend(f), 0);
  EXPECT_EQ(f.ent_loc_ref, 0);
  // The mark is exactly the last 16 characters. "2 of 6" is the insert's own counter, which has a
  // total, unlike the amendment's bare step number.
  EXPECT_EQ(U8(a.GetLastError()).substr(U8(a.GetLastError()).size() - 16), "<br>Step: 2 of 6");
  // The link is not attempted without a location, and the member's invoice address stays NULL.
  EXPECT_EQ(Count("individual_loc"), 0);
  EXPECT_EQ(db().Scalar("SELECT invoice_location FROM member"), std::nullopt);

  // A replacement whose new location is refused: the old link is closed already (statements that ran
  // stay), no new link is made, and the result 0 tells the page that the amendment failed.
  db().Exec("DROP TRIGGER refuse_location");
  // Made while the trigger is gone, because the helper inserts a location itself and would be
  // refused.
  Form g = Existing();
  db().Exec("CREATE TRIGGER refuse_location BEFORE INSERT ON location BEGIN SELECT RAISE(ABORT, 'refused'); END");
  g.town = u"Moved";
  EXPECT_EQ(Amend(g), 0);
  EXPECT_EQ(U8(a.GetLastError()).substr(U8(a.GetLastError()).size() - 16), "<br>Step: 2 of 6");
  // One row, and it is closed: after this failure the owner has no open address left.
  EXPECT_EQ(
      db().Rows("SELECT ind_loc_ref, valid_to IS NOT NULL FROM individual_loc WHERE individual_ref = " + N(g.sys_ref)),
      (Rows{{N(g.ent_loc_ref), "1"}}));
}

// The insert traps a failure after the link row itself and returns the new location; the amendment
// must still report the failure (result 0, the insert's report in LastError) rather than success.
TEST_F(AmendmentTest, TrappedInsertFailureAfterTheLinkIsNoSuccess) {
  SysDebugOn();
  // Fires on updates of member only. Adding the member is an insert and passes, as do the location
  // and the link; the step that sets the invoice address is the one that fails.
  db().Exec("CREATE TRIGGER refuse_invoice BEFORE UPDATE ON member BEGIN SELECT RAISE(ABORT, 'refused'); END");
  Form f;
  f.sys_ref = static_cast<int32_t>(AddMemberPerson());
  f.address1 = u"1 Kept St";
  EXPECT_EQ(Amend(f), 0);
  // The link row exists, yet its reference is not written back, so the form agrees with the result
  // 0.
  EXPECT_EQ(f.ent_loc_ref, 0);
  const std::string report = U8(a.GetLastError());
  // The engine's message of the refusal.
  const std::string start = OnServer() ? "Description: ERROR: refused;" : "Description: refused<";
  // The two starts differ because a server puts its own wording around the message; in the other
  // case the "<" is the start of the step mark that follows directly.
  EXPECT_EQ(report.substr(0, start.size()), start);
  EXPECT_EQ(report.substr(report.size() - 16), "<br>Step: 5 of 6");
  // What ran before the failure stays: the location and its link, without the invoice address.
  EXPECT_EQ(Count("individual_loc"), 1);
  EXPECT_EQ(db().Scalar("SELECT invoice_location FROM member"), std::nullopt);

  // Without a trapped failure LastError keeps what it held.
  db().Exec("DROP TRIGGER refuse_invoice");
  // A marker text: it must survive a call that succeeds and, further down, one whose error is
  // raised.
  a.PutLastError(u"earlier report");
  Form g;
  g.sys_ref = static_cast<int32_t>(AddMemberPerson());
  g.address1 = u"2 Kept St";
  EXPECT_GT(Amend(g), 0);
  EXPECT_EQ(a.GetLastError(), u"earlier report");

  // With the switch off the failure reaches the host and LastError is not touched.
  frame::CurrentModuleState().SysDebug = false;
  db().Exec("CREATE TRIGGER refuse_invoice BEFORE UPDATE ON member BEGIN SELECT RAISE(ABORT, 'refused'); END");
  Form h;
  h.sys_ref = static_cast<int32_t>(AddMemberPerson());
  h.address1 = u"3 Kept St";
  // Checks only that an error is raised, whatever its number.
  EXPECT_NE(ErrorNumberOf([&] { Amend(h); }), 0);
  EXPECT_EQ(a.GetLastError(), u"earlier report");
}

// A link reference posted with another owner's reference would rewrite or close that owner's
// address; it is refused.
TEST_F(AmendmentTest, LinkOfAnotherOwnerIsRefused) {
  Form f = Existing();
  const Rows links = db().Rows("SELECT * FROM individual_loc");
  // Only the owner changes; ent_loc_ref still names the first person's link, so the two no longer
  // belong together.
  f.sys_ref = static_cast<int32_t>(AddPerson("Intruder"));
  f.address1 = u"Taken over";
  EXPECT_EQ(ErrorNumberOf([&] { Amend(f); }), err::kInvalidArgument);
  // The check comes before the writes: the link is neither closed nor altered, and no location is
  // added.
  EXPECT_EQ(db().Rows("SELECT * FROM individual_loc"), links);
  EXPECT_EQ(Count("location"), 1);
}

// Through the late-bound interface: an omitted sfMain counts as "N", written-back arguments come back,
// and a non-numeric reference is a type mismatch.
TEST_F(AmendmentTest, LateBoundDefaultsAndWriteBack) {
  const long long person = AddMemberPerson();
  // This address holds the main mark. Without it the owner would have none, and the amendment
  // below would turn the "N" into a main mark.
  AddIndividualLink(person, "Y", 1, "Main house");
  const long long link = AddIndividualLink(person, "", 1, "1 High St", 3);
  // Makes the change an update in place, so the amended row can still be found under the same link
  // reference.
  SetConfig("globalLocationUpdate_3", "1");
  const Variant m = Variant::Missing();
  // Builds the slots in parameter order up to the type; index 13 is sfMain, the one that varies.
  // The parameters after the type are left off the list altogether.
  auto form = [&](Variant main) {
    return std::vector<Variant>{Variant(u"INDIVIDUAL"),
                                Variant(static_cast<int32_t>(person)),
                                Variant(static_cast<int32_t>(link)),
                                Variant(u""),
                                Variant(u""),
                                Variant(u"1 High St"),
                                m,
                                m,
                                Variant(u"Leeds"),
                                m,
                                m,
                                m,
                                m,
                                main,
                                Variant(int32_t{3})};
  };
  std::vector<Variant> same = form(Variant(u""));
  EXPECT_EQ(Call(u"AmmendLocation", same).long_value(), 0);  // the stored empty mark equals ""
  EXPECT_TRUE(same[13].IsString() && same[13].string().empty());

  std::vector<Variant> omitted = form(m);
  EXPECT_EQ(Call(u"AmmendLocation", omitted).long_value(), link);  // "N" differs from the stored mark
  // The default is used inside the call but not written to the slot, so the caller still sees the
  // argument as omitted.
  EXPECT_TRUE(omitted[13].IsMissing());
  EXPECT_EQ(db().Scalar("SELECT ifnull(main_location, '-') FROM individual_loc WHERE ind_loc_ref = " + N(link)), "-");

  // The owner goes in as a text with leading spaces, so a reference of 7 is "  7" and is still
  // taken as the number 7. The link reference 0 asks for a new address.
  std::vector<Variant> fresh = {Variant(u"individual"),
                                Variant(u"  " + U16(N(person))),
                                Variant(int32_t{0}),
                                Variant(u"x"),
                                m,
                                Variant(u"9 Lane"),
                                m,
                                m,
                                m,
                                m,
                                m,
                                Variant(u"")};
  const Variant result = Call(u"AmmendLocation", fresh);
  EXPECT_EQ(result.long_value(), db().Count("SELECT max(ind_loc_ref) FROM individual_loc"));
  EXPECT_EQ(fresh[2].long_value(), result.long_value());  // sfEntLocRef
  EXPECT_EQ(fresh[3].string(), u"9 Lane");                // sfDisplayName, built
  EXPECT_EQ(fresh[11].string(), u"");                     // sfCountry: unchanged, still a text

  const long long rows = Count("location");
  // The whole text has to be a number: the leading 1 of the first value does not count, and an
  // empty text is not taken as 0.
  for (Variant bad : {Variant(u"1 OR 1=1"), Variant(u"abc"), Variant(u"")}) {
    std::vector<Variant> args = {Variant(u"INDIVIDUAL"), bad, m, m, m, Variant(u"z")};
    EXPECT_EQ(ErrorNumberOf([&] { Call(u"AmmendLocation", args); }), err::kTypeMismatch);
  }
  // A Missing value in the slot of a required argument is treated as an argument left out, not as
  // one of the wrong type.
  std::vector<Variant> no_owner = {Variant(u"INDIVIDUAL"), m};
  EXPECT_EQ(ErrorNumberOf([&] { Call(u"AmmendLocation", no_owner); }), err::kArgumentNotOptional);
  // None of the calls that raised an error got as far as storing a location.
  EXPECT_EQ(Count("location"), rows);
}

}  // namespace
}  // namespace tarnbeck::testing
