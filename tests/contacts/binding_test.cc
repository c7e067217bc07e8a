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

std::string Signature(const frame::Member& member) {
  std::string text = ToUtf8(member.name) + "(";
  for (size_t i = 0; i < member.params.size(); ++i) {
    if (i) text += ", ";
    if (i >= member.required) text += "?";
    text += ToUtf8(std::u16string(member.params[i].name));
  }
  return text + ")";
}

TEST_F(BindingTest, MembersInSlotOrderWithTheirArguments) {
  std::vector<std::string> methods;
  for (const frame::Member& member : a.Members().members()) {
    if (member.kind == CallKind::kMethod) methods.push_back(Signature(member));
  }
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
      "CreateContactLinkAddress(contactRef, LocationRef, ?AddressType, ?Main, ?EditLink, ?Differentiator, "
      "?connectionString)",
      "CreateOrganisationLinkAddress(organisationRef, LocationRef, ?AddressType, ?Main, ?EditLink, "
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
      "InsertTelephoneNumber(TeleType, ?individualRef, ?organisationRef, ?STD, ?Number, ?Extension, ?Main, "
      "?ValidFrom, ?ValidTo, ?Comments, ?connectionString, ?contactRef)",
      "UpdateTelephoneNumber(TelephoneRef, TeleType, ?individualRef, ?organisationRef, ?STD, ?Number, ?Extension, "
      "?Main, ?ValidFrom, ?ValidTo, ?Comments, ?connectionString)",
      "InvalidateLocation(?sfIndLocRef, ?sfOrgLocRef, ?sfContLocRef)",
  };
  EXPECT_EQ(methods, expected);
  EXPECT_EQ(ToUtf8(a.Members().members()[0].name), "LastSql");
}

TEST_F(BindingTest, OnlyTheNamedArgumentsAreWrittenBack) {
  const long long person = AddMemberPerson();
  const long long country = AddLookup("COUNTRY", "UK", "United Kingdom");
  const Variant m = Variant::Missing();
  std::vector<Variant> args = {Variant(static_cast<int32_t>(person)),
                               Variant(u""),           // Display: built
                               Variant(u" Home "),     // Differentiator: trimmed for SQL only
                               Variant(u" 1 Road "),   // Address1
                               m, m,
                               Variant(u"Leeds"),
                               m,
                               Variant(u" ls1 "),      // Postcode: upper-cased for SQL only
                               Variant(u"x"),          // Country: looked up
                               Variant(static_cast<int32_t>(country)),
                               Variant(u"2"),          // AddressType as text: converted
                               m, m,
                               Variant(u"N"),          // Main
                               Variant(int32_t{5}),    // EditLink: becomes 1
                               Variant(false)};        // IsInvoiceAddress: becomes true
  const Variant result = Call(u"InsertIndividualAddress", args);
  EXPECT_GT(result.long_value(), 0);
  EXPECT_EQ(args[1].string(), u"1 Road, Leeds");
  EXPECT_EQ(args[2].string(), u" Home ");
  EXPECT_EQ(args[3].string(), u" 1 Road ");
  EXPECT_EQ(args[8].string(), u" ls1 ");
  EXPECT_EQ(args[9].string(), u"United Kingdom");
  EXPECT_EQ(args[11].string(), u"2");
  EXPECT_TRUE(args[12].IsMissing());
  EXPECT_EQ(args[14].string(), u"'Y'");
  EXPECT_EQ(ToInt32(args[15]), 1);
  EXPECT_TRUE(args[16].boolean());
  EXPECT_EQ(db().Rows("SELECT type FROM individual_loc"), (Rows{{"2"}}));
}

// A number that is not a number is refused before any statement: posted text never reaches SQL as a
// number.
TEST_F(BindingTest, NonNumericNumbersAreTypeMismatches) {
  const long long person = AddPerson();
  const Variant m = Variant::Missing();
  struct Case {
    const char16_t* member;
    std::vector<Variant> args;
  };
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
  for (Case& c : cases) {
    SCOPED_TRACE(U8(c.member));
    a.PutLastSql(u"");
    EXPECT_EQ(ErrorNumberOf([&] { Call(c.member, c.args); }), err::kTypeMismatch);
  }
  EXPECT_EQ(db().Count("SELECT count(*) FROM individual"), 1);
  EXPECT_EQ(db().Count("SELECT count(*) FROM location") + db().Count("SELECT count(*) FROM individual_loc") +
                db().Count("SELECT count(*) FROM telephone") + db().Count("SELECT count(*) FROM contact"),
            0);
  // Numbers given as numeric text are numbers.
  std::vector<Variant> ok = {Variant(u" 1 "), m, Variant(u"2")};
  EXPECT_EQ(ErrorNumberOf([&] { Call(u"InvalidateLocation", ok); }), 0);
}

}  // namespace
}  // namespace tarnbeck::testing
