// The late-bound interface of address: member and argument names in slot order, the arguments written
// back and those left alone, and numbers that must be numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts_fixture.h"
#include "frame/binder.h"

namespace tarnbeck::testing {
namespace {

using BindingTest = ContactsTest;

// Renders a member as its name and its arguments in order, with "?" before each optional one.
// DisplayAddressName has three arguments and none required, so it gives
// "DisplayAddressName(?Address1, ?Town, ?County)".
std::string Signature(const frame::Member& member) {
  std::string text = ToUtf8(member.name) + "(";
  for (size_t i = 0; i < member.params.size(); ++i) {
    if (i) text += ", ";
    // `required` counts leading arguments, so an argument is optional by position alone: with
    // required at 2, indexes 0 and 1 are bare and index 2 onwards gets the mark.
    if (i >= member.required) text += "?";
    text += ToUtf8(std::u16string(member.params[i].name));
  }
  return text + ")";
}

TEST_F(BindingTest, MembersInSlotOrderWithTheirArguments) {
  std::vector<std::string> methods;
  for (const frame::Member& member : a.Members().members()) {
    // Properties share the member table with the methods and are left out here, so the list below
    // holds methods only, in table order.
    if (member.kind == CallKind::kMethod) methods.push_back(Signature(member));
  }
  // Names are compared letter by letter, odd spellings such as AmmendLocation and ConectionString
  // included, since a host calls by these names. Renaming, moving or adding an argument, or making
  // it optional, changes the text and fails the test.
  const std::vector<std::string> expected = {
      "SysDebug(bDebug)",
      "OnErrorOnly(bErrOnly)",
      "RemoteHostIP(IPAddress)",
      "Connection(connectionString)",
      "TextID(TxtID)",
      "appDictShowText(dictObjDictShowText)",
      "appDictWebConfig(dictDictWebConfig)",
      "AmmendLocation(sfEntityType, sfSysRef, ?sfEntLocRef, ?sfDisplayName, ?sfDifferentiator, ?sfAddress1, "
      "?sfAddress2, ?sfAddress3, ?sfTown, ?sfCounty, ?sfPostcode, ?sfCountry, ?sfCRef, ?sfMain, ?sfType, "
      "?sfValidator, ?sfCheckOnly, ?sfInvoiceAddress, ?sfLinkToIndRef, ?sfLinkToOrgRef, ?sfLinkToContRef, "
      "?OverrideAction, ?sfComments, ?connectionString)",
      "BuildEmail(?sfEmail, ?Main, ?readOnly, ?sfEmailType, ?sfEmailTypeList, ?NoMain, ?sfContainsBoolean, "
      "?sfContainsLookupType, ?connectionString)",
      "AddressDropDownList(AddressTypes, ?DefaultID, ?SelectID, ?ContainsBoolean, ?ContainsLookupType, "
      "?connectionString)",
      "BuildAddress(detailsbitwise, mandatorybitwise, ?sfDisplayName, ?sfDifferentiator, ?sfAdd1, ?sfAdd2, ?sfAdd3, "
      "?sfTown, ?sfCounty, ?sfPostcode, ?sfCountry, ?sfCountryRef, ?sfDefaultAddrssType, ?sfAddressTypeList, "
      "?sfMain, ?sfShowMain, ?sfEntityType, ?sfSysRef, ?sfLocRef, ?sfPafPrefix, ?sfComments, ?connectionString)",
      "DisplayAddressName(?Address1, ?Town, ?County)",
      "GetInitials(sInput)",
      "GetSalutationName(?Title, ?Surname, ?Forenames, ?Honour, ?Initials, ?connectionString)",
      "GetKnownAsName(?Title, ?Surname, ?Forenames, ?Honour, ?Initials, ?connectionString)",
      "GetLabelName(?Title, ?Surname, ?Forenames, ?Honour, ?Initials, ?connectionString)",
      "GetFirstWord(sWord)",
      "InsertIndividualAddress(individualRef, ?Display, ?Differentiator, ?Address1, ?Address2, ?Address3, ?Town, "
      "?County, ?Postcode, ?Country, ?CountryRef, ?AddressType, ?Region1, ?Region2, ?Main, ?EditLink, "
      "?IsInvoiceAddress, ?Comments, ?connectionString)",
      "CreateIndividualLinkAddress(individualRef, LocationRef, ?AddressType, ?Main, ?EditLink, ?IsInvoiceAddress, "
      "?Differentiator, ?connectionString)",
      "AddIndividual(?Title, ?Forenames, ?Surname, ?Gender, ?DateOfBirth, ?Honours, ?Status, ?Comments, "
      "?PreviousSurname, ?Overseas, ?ExlcudeDirectMailing, ?IndividualType, ?NINumber, ?ConectionString, "
      "?Salutation)",
      "AddContact(organisationRef, individualRef, ?DisplayName, ?JobTitle, ?ContactStatus, ?ContactType, "
      "?ValidFrom, ?ValidTo, ?MainContact, ?MainOrganisation, ?ExcludeDirectM, ?Rank, ?connectionString)",
      "AddOrganisation(CompanyName, ?TradingName, ?labelname, ?OrganisationType, ?OrganisationStatus, ?Comments, "
      "?Overseas, ?HeadOffice, ?ExcludeDirectM, ?connectionString)",
      "InsertContactAddress(contactRef, ?Display, ?Differentiator, ?Address1, ?Address2, ?Address3, ?Town, "
      "?County, ?Postcode, ?Country, ?CountryRef, ?AddressType, ?Region1, ?Region2, ?Main, ?EditLink, ?Comments, "
      "?connectionString)",
      "InsertOrganisationAddress(organisationRef, ?Display, ?Differentiator, ?Address1, ?Address2, ?Address3, "
      "?Town, ?County, ?Postcode, ?Country, ?CountryRef, ?AddressType, ?Region1, ?Region2, ?Main, ?EditLink, "
      "?IsInvoiceAddress, ?Comments, ?connectionString)",
      "ChangeLocationOwner(LocationRef, NewOwnerRef, EntityType)",
      "CreateContactLinkAddress(contactRef, ?LocationRef, ?AddressType, ?Main, ?EditLink, ?Differentiator, "
      "?connectionString)",
      "CreateOrganisationLinkAddress(organisationRef, ?LocationRef, ?AddressType, ?Main, ?EditLink, "
      "?IsInvoiceAddress, ?Differentiator, ?connectionString)",
      "UpdateIndividualAddress(LocationRef, ?IndLocRef, ?Display, ?Differentiator, ?Address1, ?Address2, "
      "?Address3, ?Town, ?County, ?Postcode, ?Country, ?CountryRef, ?AddressType, ?Region1, ?Region2, ?Main, "
      "?ValidFrom, ?ValidTo, ?IsInvoiceAddress, ?Comments, ?connectionString)",
      "UpdateContactAddress(ContLocRef, ?Display, ?Differentiator, ?Address1, ?Address2, ?Address3, ?Town, "
      "?County, ?Postcode, ?Country, ?CountryRef, ?AddressType, ?Region1, ?Region2, ?Main, ?ValidFrom, ?ValidTo, "
      "?Comments, ?connectionString)",
      "UpdateOrganisationAddress(LocationRef, ?OrgLocRef, ?Display, ?Differentiator, ?Address1, ?Address2, "
      "?Address3, ?Town, ?County, ?Postcode, ?Country, ?CountryRef, ?AddressType, ?Region1, ?Region2, ?Main, "
      "?ValidFrom, ?ValidTo, ?IsInvoiceAddress, ?Comments, ?connectionString)",
      "BuildGrabDetails(detailsbitwise, emptybitwise, ?sfTitle, ?sfForename, ?sfSurname, ?sfDOB, ?sfGender, "
      "?sfEmail, ?sfTelSTD, ?sfTelNo, ?sfTelExt, ?sfFaxSTD, ?sfFaxNo, ?sfFaxExt, ?sfNINumber, ?sfEmailType, "
      "?sfEmailTypeList, ?sfTelephoneType, ?sfTelephoneTypeList, ?sfFaxType, ?sfFaxTypeList, ?connectionString, "
      "?sfSalutation, ?sfHonours, ?detailsbitwise1, ?emptybitwise1)",
      "BuildCompany(detailsbitwise, mandatorybitwise, IsUpdate, readOnly, ?sfCompanyName, ?sfEmail, ?sfTelSTD, "
      "?sfTelNo, ?sfTelExt, ?sfFaxSTD, ?sfFaxNo, ?sfFaxExt, ?readonlybitwise, ?Override, ?sfEmailType, "
      "?sfEmailTypeList, ?sfTelephoneType, ?sfTelephoneTypeList, ?sfFaxType, ?sfFaxTypeList, ?sfCustom, "
      "?sfParentName, ?ParentRef, ?sfOrgType, ?sfOrgTypeList, ?sfOrgTypeRef, ?sfOrgSts, ?sfOrgStsList, "
      "?sfOrgStsRef, ?connectionString, ?showParent, ?iHeadCount)",
      "BuildUser(detailsbitwise, mandatorybitwise, IsUpdate, readOnly, ?sfTitle, ?sfForename, ?sfSurname, ?sfDOB, "
      "?sfGender, ?sfEmail, ?sfTelSTD, ?sfTelNo, ?sfTelExt, ?sfFaxSTD, ?sfFaxNo, ?sfFaxExt, ?readonlybitwise, "
      "?Override, ?sfEmailType, ?sfEmailTypeList, ?sfTelephoneType, ?sfTelephoneTypeList, ?sfFaxType, "
      "?sfFaxTypeList, ?sfNINumber, ?sfCustom, ?connectionString, ?sSalutation, ?sHonours, "
      "?iAlternateMandBitwise, ?iAlternateViewBitwise, ?iAlternateROBitwise, ?iEditableIfEmptybitwise)",
      "BuildTelephone(TelephoneRef, ?IsNew, ?AddType, ?IsMain, ?sfEmailTypeList, ?connectionString, "
      "?HTMLNameDifferentiator, ?mainTurnOffTickBoxOption)",
      "InsertTelephoneNumber(TeleType, ?individualRef, ?organisationRef, ?STD, ?Number, ?Extension, ?Main, "
      "?ValidFrom, ?ValidTo, ?Comments, ?connectionString, ?contactRef)",
      "UpdateTelephoneNumber(TelephoneRef, TeleType, ?individualRef, ?organisationRef, ?STD, ?Number, ?Extension, "
      "?Main, ?ValidFrom, ?ValidTo, ?Comments, ?connectionString)",
      "InvalidateLocation(?sfIndLocRef, ?sfOrgLocRef, ?sfContLocRef)",
  };
  // Comparing whole vectors catches a method that was added, dropped or moved as well as one whose
  // arguments changed.
  EXPECT_EQ(methods, expected);
  // LastSql is a property, so the loop above skipped it; this line pins it to the first place in
  // the whole table.
  EXPECT_EQ(ToUtf8(a.Members().members()[0].name), "LastSql");
}

// Passes 17 of the 19 arguments, leaving out Comments and connectionString, and then looks at the
// slots. Display, Country, Main, EditLink and IsInvoiceAddress come back changed; the other slots
// checked below hold what was passed.
TEST_F(BindingTest, OnlyTheNamedArgumentsAreWrittenBack) {
  // The person has a member row and no address link yet, so this call stores the first address.
  const long long person = AddMemberPerson();
  const long long country = AddLookup("COUNTRY", "UK", "United Kingdom");
  // Missing marks an argument left out in the middle of the list, which keeps the later ones at
  // their index.
  const Variant m = Variant::Missing();
  std::vector<Variant> args = {Variant(static_cast<int32_t>(person)),
                               Variant(u""),          // Display: built
                               Variant(u" Home "),    // Differentiator: trimmed for SQL only
                               Variant(u" 1 Road "),  // Address1
                               m,
                               m,
                               Variant(u"Leeds"),
                               m,
                               Variant(u" ls1 "),  // Postcode: upper-cased for SQL only
                               Variant(u"x"),      // Country: looked up
                               Variant(static_cast<int32_t>(country)),
                               Variant(u"2"),  // AddressType as text: converted
                               m,
                               m,
                               Variant(u"N"),        // Main
                               Variant(int32_t{5}),  // EditLink: becomes 1
                               Variant(false)};      // IsInvoiceAddress: becomes true
  // The fixture's Call takes the vector by reference, so after it `args` holds the written-back
  // values.
  const Variant result = Call(u"InsertIndividualAddress", args);
  EXPECT_GT(result.long_value(), 0);
  // Display was passed empty and comes back built from the trimmed Address1 and the Town: " 1 Road
  // " and "Leeds" give "1 Road, Leeds". The blank Address2 and Address3 leave no extra commas.
  EXPECT_EQ(args[1].string(), u"1 Road, Leeds");
  EXPECT_EQ(args[2].string(), u" Home ");
  // The trimming done for Display and for SQL works on copies, so the caller's slot keeps its
  // spaces.
  EXPECT_EQ(args[3].string(), u" 1 Road ");
  EXPECT_EQ(args[8].string(), u" ls1 ");
  // The country reference decides: the "x" that was passed gives way to the full description of
  // that lookup row.
  EXPECT_EQ(args[9].string(), u"United Kingdom");
  // The slot stays text although the value was used as a number; the last check of this test finds
  // type 2 in the stored row.
  EXPECT_EQ(args[11].string(), u"2");
  // An omitted argument is still Missing after the call and is not filled with a default.
  EXPECT_TRUE(args[12].IsMissing());
  // The quotes are part of the value written back: the slot went in as N and comes out as the
  // three characters 'Y'.
  EXPECT_EQ(args[14].string(), u"'Y'");
  // ToInt32 reads the number whatever numeric kind the slot now has.
  EXPECT_EQ(ToInt32(args[15]), 1);
  EXPECT_TRUE(args[16].boolean());
  // Rows come back as text, and comparing the whole result also shows that exactly one link row
  // was written.
  EXPECT_EQ(db().Rows("SELECT type FROM individual_loc"), (Rows{{"2"}}));
}

// A number that is not a number is refused before any statement: posted text never reaches SQL as a
// number.
TEST_F(BindingTest, NonNumericNumbersAreTypeMismatches) {
  // This is the one person in the database, which the count at the end relies on.
  const long long person = AddPerson();
  const Variant m = Variant::Missing();
  struct Case {
    const char16_t* member;
    std::vector<Variant> args;
  };
  // Each row puts one bad value into a numeric slot and leaves the others acceptable or missing.
  // The slot follows from the position: nine omitted arguments after the person put "UK" at index
  // 10, CountryRef, and ten put "0 OR 1=1" at index 11, AddressType.
  std::vector<Case> cases = {
      {u"InsertIndividualAddress", {Variant(u"1; DELETE FROM individual"), Variant(u"")}},
      {u"InsertIndividualAddress", {Variant(static_cast<int32_t>(person)), m, m, m, m, m, m, m, m, m, Variant(u"UK")}},
      {u"InsertIndividualAddress",
       {Variant(static_cast<int32_t>(person)), m, m, m, m, m, m, m, m, m, m, Variant(u"0 OR 1=1")}},
      {u"CreateIndividualLinkAddress", {Variant(static_cast<int32_t>(person)), Variant(u"1)--")}},
      {u"InvalidateLocation", {Variant(u"1 OR 1=1")}},
      {u"ChangeLocationOwner", {Variant(u"x"), Variant(int32_t{1}), Variant(u"I")}},
      {u"AddContact", {Variant(u"1"), Variant(u"2 --")}},
      {u"AddIndividual", {m, m, Variant(u"Smith"), m, m, m, Variant(u"abc")}},
      {u"InsertTelephoneNumber", {Variant(u"1,1)"), Variant(static_cast<int32_t>(person)), m, m, Variant(u"1")}},
      {u"UpdateTelephoneNumber", {Variant(u"1 OR 1=1"), Variant(int32_t{1})}},
  };
  // The loop variable is not const because Call needs a writable argument vector.
  for (Case& c : cases) {
    SCOPED_TRACE(U8(c.member));
    a.PutLastSql(u"");
    // ErrorNumberOf turns the raised error into its number and gives 0 when nothing was raised, so
    // a call that went through would fail here too.
    EXPECT_EQ(ErrorNumberOf([&] { Call(c.member, c.args); }), err::kTypeMismatch);
  }
  // Still one person: the text with DELETE removed nobody, and the refused AddIndividual call
  // added nobody.
  EXPECT_EQ(db().Count("SELECT count(*) FROM individual"), 1);
  // Counts cannot be negative, so a sum of 0 means that each of the four tables is empty.
  EXPECT_EQ(db().Count("SELECT count(*) FROM location") + db().Count("SELECT count(*) FROM individual_loc") +
                db().Count("SELECT count(*) FROM telephone") + db().Count("SELECT count(*) FROM contact"),
            0);
  // Numbers given as numeric text are numbers.
  std::vector<Variant> ok = {Variant(u" 1 "), m, Variant(u"2")};
  // Spaces around the digits are accepted, so " 1 " reads as 1. The references match no stored
  // link, and that is not an error either.
  EXPECT_EQ(ErrorNumberOf([&] { Call(u"InvalidateLocation", ok); }), 0);
}

// A connection-string argument that is not empty replaces the thread's stored one before any database
// work: each call below succeeds although the stored string names no database, and leaves its own in
// place for later calls.
TEST_F(BindingTest, ConnectionStringArgumentReplacesTheStoredOne) {
  // This must be a copy, not a reference, because the loop below overwrites the stored string for
  // each case.
  const std::u16string real = frame::CurrentModuleState().ConnectionString;
  // From here to the telephone row, the set-up stores the owners, links and lookup that the cases
  // refer to, so that a call can fail only over its connection.
  const long long person = AddMemberPerson();
  const long long org = AddOrganisationRow();
  const long long contact = AddContactRow(org, person);
  const long long ind_link = AddIndividualLink(person, "Y", 1);
  // Count returns the first value of the query, here a reference and not a count. It is clear
  // which one, since a single link row exists so far.
  const long long location = db().Count("SELECT location_ref FROM individual_loc");
  db().Exec("INSERT INTO contact_loc (contact_ref, location_ref) VALUES (" + N(contact) + ", " + N(location) + ")");
  const long long cont_link = db().Count("SELECT max(cont_loc_ref) FROM contact_loc");
  const long long voice = AddLookup("TELT", "HOME", "Home");
  // The first telephone row in the fresh database; the UpdateTelephoneNumber case refers to it as
  // number 1.
  db().Exec("INSERT INTO telephone (individual_ref, type, number) VALUES (" + N(person) + ", " + N(voice) + ", '1')");
  const Variant m = Variant::Missing();
  // The helpers return long long, while the calls are given 32-bit integers, so each reference is
  // narrowed here.
  const auto ref = [](long long value) { return Variant(static_cast<int32_t>(value)); };
  struct Case {
    const char16_t* member;
    std::vector<Variant> head;  // the arguments before the connection string; omitted ones fill the gap
    // Counted from zero, so it is also the number of arguments that must stand before the
    // connection string.
    size_t position;            // of the connection-string argument
  };
  // Positions follow the signatures listed in the first test: in AddOrganisation nine arguments
  // come first, so it is 9. In AddIndividual and InsertTelephoneNumber one more argument follows
  // the connection string and is left out. The cases share one database, so rows written by
  // earlier cases are still there for later ones.
  const Case cases[] = {
      {u"AmmendLocation", {Variant(u"INDIVIDUAL"), ref(person)}, 23},
      {u"GetSalutationName", {}, 5},
      {u"GetKnownAsName", {}, 5},
      {u"GetLabelName", {}, 5},
      {u"InsertIndividualAddress", {ref(person)}, 18},
      {u"CreateIndividualLinkAddress", {ref(person), ref(location)}, 7},
      {u"AddIndividual", {m, m, Variant(u"Jones")}, 13},
      {u"AddContact", {ref(org), ref(person)}, 12},
      {u"AddOrganisation", {Variant(u"Beta")}, 9},
      {u"InsertContactAddress", {ref(contact)}, 17},
      {u"InsertOrganisationAddress", {ref(org)}, 18},
      {u"CreateContactLinkAddress", {ref(contact), ref(location)}, 6},
      {u"CreateOrganisationLinkAddress", {ref(org), ref(location)}, 7},
      {u"UpdateIndividualAddress", {ref(location), ref(ind_link)}, 20},
      {u"UpdateContactAddress", {ref(cont_link)}, 18},
      {u"UpdateOrganisationAddress", {ref(location)}, 20},
      {u"InsertTelephoneNumber", {ref(voice), ref(person), m, m, Variant(u"2")}, 10},
      {u"UpdateTelephoneNumber", {Variant(int32_t{1}), ref(voice), ref(person), m, m, Variant(u"3")}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.member));
    // Set again for each case, because the call before it left the working string in place and
    // would hide a method that ignores its argument.
    frame::CurrentModuleState().ConnectionString = u"Provider=SQLite;Data Source=/nonexistent/tarnbeck/none.db";
    // The case is const and Call writes into its slots, so each call works on a copy.
    std::vector<Variant> args = c.head;
    // Fills the gap with Missing so that the next push lands on the right index. GetSalutationName
    // has no head: five Missing values, then the string at index 5. A head longer than `position`
    // would be cut off here.
    args.resize(c.position, m);
    args.push_back(Variant(real));
    EXPECT_EQ(ErrorNumberOf([&] { Call(c.member, args); }), 0);
    // The argument outlasts the call: the thread's record now holds it in place of the string set
    // above.
    EXPECT_EQ(frame::CurrentModuleState().ConnectionString, real);
  }
  // An empty argument keeps the stored one: here one that names no database.
  frame::CurrentModuleState().ConnectionString = u"Provider=SQLite;Data Source=/nonexistent/tarnbeck/none.db";
  // The same method and index as in the table, nine arguments and then the string, but now it is
  // empty.
  std::vector<Variant> empty = {Variant(u"Gamma"), m, m, m, m, m, m, m, m, Variant(u"")};
  // Only the fact of an error is checked, not its number. Success would mean that the empty
  // argument had not left the stored string in use.
  EXPECT_NE(ErrorNumberOf([&] { Call(u"AddOrganisation", empty); }), 0);
}

}  // namespace
}  // namespace tarnbeck::testing
