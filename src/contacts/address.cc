/*
 * Passes seven settings of address on to the frame and builds the table through which the class's
 * members are called late-bound. The setters write no field of the object: each hands its
 * argument, still by reference, to one frame::Store function. Members() ties each C++ method to a
 * text name and an ordered parameter list that tells required parameters from optional ones. One
 * table serves all address objects, since nothing in it depends on an instance. Registering the
 * class is a separate step at the end, because Members() can be asked only of an address that
 * already exists.
 */
#include "tarnbeck/address.h"

#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "frame/context_members.h"

namespace tarnbeck {

// The parameter is a non-const reference, as in the other six setters, so C++ code must pass a
// variable: SysDebug(flag) compiles and SysDebug(true) does not. The reference goes on to the
// frame unchanged. Changing it to a value or a const reference would alter the method's type,
// which the table in Members() takes as a template argument, and would no longer suit a Store
// function that expects a modifiable variable.
void address::SysDebug(bool& bDebug) { frame::StoreSysDebug(bDebug); }
// Independent of SysDebug: neither setter reads or changes the other's flag here, and no order
// between the two is enforced.
void address::OnErrorOnly(bool& bErrOnly) { frame::StoreOnErrorOnly(bErrOnly); }
// The text is passed on as received, with no trimming, format check or test for an empty string. A
// caller in C++ needs a std::u16string variable, as a literal cannot bind to the reference.
void address::RemoteHostIP(std::u16string& IPAddress) { frame::StoreRemoteHostIP(IPAddress); }
// The string is neither parsed nor opened here, so this method itself reports nothing about a
// malformed one. Many methods in the table also have a parameter named connectionString, but there
// it is optional, while the table marks this one as required.
void address::Connection(std::u16string& connectionString) { frame::StoreConnection(connectionString); }
// The reference binds only to an int32_t variable. A 16-bit or 64-bit integer has to be copied
// into one first, because a converted temporary cannot bind to it. No range is checked here, so
// zero and negative numbers are passed on too.
void address::TextID(int32_t& TxtID) { frame::StoreTextID(TxtID); }
// Receives the caller's own shared_ptr by reference, so this step adds no owner and copies no
// entries. A null pointer is not caught here but handed on as it is. The type must be exactly
// shared_ptr<HostDictionary>: a pointer to a derived class would need a converted temporary, which
// the reference does not accept.
void address::appDictShowText(std::shared_ptr<HostDictionary>& dictObjDictShowText) {
  frame::StoreShowTextDictionary(dictObjDictShowText);
}
// Same passing rules as appDictShowText, but a different Store function. Both take the same
// dictionary type, so the compiler cannot notice when the two dictionaries are swapped at a call.
void address::appDictWebConfig(std::shared_ptr<HostDictionary>& dictDictWebConfig) {
  frame::StoreWebConfigDictionary(dictDictWebConfig);
}

using frame::Arg;
using frame::Method;
using frame::Opt;
using frame::Property;

// The late-bound interface of address, in slot order. The form builders are in contacts/forms/.
const frame::MemberTable& address::Members() const {
  // Built on the first call and shared by later ones; C++ makes this initialisation safe when
  // several threads arrive at once. Each entry joins a member pointer, which the compiler checks,
  // to names given as text, which it cannot compare with the C++ declarations. Renaming a method
  // or parameter in C++ therefore leaves its late-bound name as it was, and a changed string
  // alters the name callers use. Keep each parameter list in the order of the C++ signature, and
  // do not sort the entries, since their order is the slot order.
  static const frame::MemberTable table(
      u"address",
      {
          Property<&address::GetLastSql, &address::PutLastSql>(u"LastSql"),
          Property<&address::GetLastError, &address::PutLastError>(u"LastError"),
          Method<&address::SysDebug>(u"SysDebug", {Arg(u"bDebug")}),
          Method<&address::OnErrorOnly>(u"OnErrorOnly", {Arg(u"bErrOnly")}),
          Method<&address::RemoteHostIP>(u"RemoteHostIP", {Arg(u"IPAddress")}),
          Method<&address::Connection>(u"Connection", {Arg(u"connectionString")}),
          Method<&address::TextID>(u"TextID", {Arg(u"TxtID")}),
          Method<&address::appDictShowText>(u"appDictShowText", {Arg(u"dictObjDictShowText")}),
          Method<&address::appDictWebConfig>(u"appDictWebConfig", {Arg(u"dictDictWebConfig")}),
          Method<&address::AmmendLocation>(
              u"AmmendLocation",
              {Arg(u"sfEntityType"),     Arg(u"sfSysRef"),         Opt(u"sfEntLocRef"),    Opt(u"sfDisplayName"),
               Opt(u"sfDifferentiator"), Opt(u"sfAddress1"),       Opt(u"sfAddress2"),     Opt(u"sfAddress3"),
               Opt(u"sfTown"),           Opt(u"sfCounty"),         Opt(u"sfPostcode"),     Opt(u"sfCountry"),
               Opt(u"sfCRef"),           Opt(u"sfMain", u"N"),     Opt(u"sfType"),         Opt(u"sfValidator"),
               Opt(u"sfCheckOnly"),      Opt(u"sfInvoiceAddress"), Opt(u"sfLinkToIndRef"), Opt(u"sfLinkToOrgRef"),
               Opt(u"sfLinkToContRef"),  Opt(u"OverrideAction"),   Opt(u"sfComments"),     Opt(u"connectionString")}),
          Method<&address::BuildEmail>(
              u"BuildEmail",
              {Opt(u"sfEmail"), Opt(u"Main"), Opt(u"readOnly"), Opt(u"sfEmailType"), Opt(u"sfEmailTypeList"),
               Opt(u"NoMain"), Opt(u"sfContainsBoolean"), Opt(u"sfContainsLookupType"), Opt(u"connectionString")}),
          Method<&address::AddressDropDownList>(
              u"AddressDropDownList", {Arg(u"AddressTypes"), Opt(u"DefaultID"), Opt(u"SelectID", u"LocType"),
                                       Opt(u"ContainsBoolean"), Opt(u"ContainsLookupType"), Opt(u"connectionString")}),
          Method<&address::BuildAddress>(u"BuildAddress", {Arg(u"detailsbitwise"),
                                                           Arg(u"mandatorybitwise"),
                                                           Opt(u"sfDisplayName"),
                                                           Opt(u"sfDifferentiator"),
                                                           Opt(u"sfAdd1"),
                                                           Opt(u"sfAdd2"),
                                                           Opt(u"sfAdd3"),
                                                           Opt(u"sfTown"),
                                                           Opt(u"sfCounty"),
                                                           Opt(u"sfPostcode"),
                                                           Opt(u"sfCountry"),
                                                           Opt(u"sfCountryRef"),
                                                           Opt(u"sfDefaultAddrssType"),
                                                           Opt(u"sfAddressTypeList"),
                                                           Opt(u"sfMain", u"Y"),
                                                           Opt(u"sfShowMain", true),
                                                           Opt(u"sfEntityType"),
                                                           Opt(u"sfSysRef"),
                                                           Opt(u"sfLocRef"),
                                                           Opt(u"sfPafPrefix"),
                                                           Opt(u"sfComments"),
                                                           Opt(u"connectionString")}),
          Method<&address::DisplayAddressName>(u"DisplayAddressName", {Opt(u"Address1"), Opt(u"Town"), Opt(u"County")}),
          Method<&address::GetInitials>(u"GetInitials", {Arg(u"sInput")}),
          Method<&address::GetSalutationName>(u"GetSalutationName",
                                              {Opt(u"Title"), Opt(u"Surname"), Opt(u"Forenames"), Opt(u"Honour"),
                                               Opt(u"Initials"), Opt(u"connectionString")}),
          Method<&address::GetKnownAsName>(
              u"GetKnownAsName", {Opt(u"Title"), Opt(u"Surname"), Opt(u"Forenames"), Opt(u"Honour"), Opt(u"Initials"),
                                  Opt(u"connectionString")}),
          Method<&address::GetLabelName>(u"GetLabelName", {Opt(u"Title"), Opt(u"Surname"), Opt(u"Forenames"),
                                                           Opt(u"Honour"), Opt(u"Initials"), Opt(u"connectionString")}),
          Method<&address::GetFirstWord>(u"GetFirstWord", {Arg(u"sWord")}),
          Method<&address::InsertIndividualAddress>(
              u"InsertIndividualAddress",
              {Arg(u"individualRef"), Opt(u"Display"), Opt(u"Differentiator"), Opt(u"Address1"), Opt(u"Address2"),
               Opt(u"Address3"), Opt(u"Town"), Opt(u"County"), Opt(u"Postcode"), Opt(u"Country"), Opt(u"CountryRef"),
               Opt(u"AddressType"), Opt(u"Region1"), Opt(u"Region2"), Opt(u"Main"), Opt(u"EditLink"),
               Opt(u"IsInvoiceAddress"), Opt(u"Comments"), Opt(u"connectionString")}),
          Method<&address::CreateIndividualLinkAddress>(
              u"CreateIndividualLinkAddress",
              {Arg(u"individualRef"), Arg(u"LocationRef"), Opt(u"AddressType"), Opt(u"Main"), Opt(u"EditLink"),
               Opt(u"IsInvoiceAddress"), Opt(u"Differentiator"), Opt(u"connectionString")}),
          Method<&address::AddIndividual>(
              u"AddIndividual", {Opt(u"Title"), Opt(u"Forenames"), Opt(u"Surname"), Opt(u"Gender"), Opt(u"DateOfBirth"),
                                 Opt(u"Honours"), Opt(u"Status"), Opt(u"Comments"), Opt(u"PreviousSurname"),
                                 Opt(u"Overseas"), Opt(u"ExlcudeDirectMailing"), Opt(u"IndividualType"),
                                 Opt(u"NINumber"), Opt(u"ConectionString"), Opt(u"Salutation")}),
          Method<&address::AddContact>(
              u"AddContact",
              {Arg(u"organisationRef"), Arg(u"individualRef"), Opt(u"DisplayName"), Opt(u"JobTitle"),
               Opt(u"ContactStatus"), Opt(u"ContactType"), Opt(u"ValidFrom"), Opt(u"ValidTo"), Opt(u"MainContact"),
               Opt(u"MainOrganisation"), Opt(u"ExcludeDirectM"), Opt(u"Rank"), Opt(u"connectionString")}),
          Method<&address::AddOrganisation>(
              u"AddOrganisation",
              {Arg(u"CompanyName"), Opt(u"TradingName"), Opt(u"labelname"), Opt(u"OrganisationType"),
               Opt(u"OrganisationStatus"), Opt(u"Comments"), Opt(u"Overseas"), Opt(u"HeadOffice"),
               Opt(u"ExcludeDirectM"), Opt(u"connectionString")}),
          Method<&address::InsertContactAddress>(
              u"InsertContactAddress",
              {Arg(u"contactRef"), Opt(u"Display"), Opt(u"Differentiator"), Opt(u"Address1"), Opt(u"Address2"),
               Opt(u"Address3"), Opt(u"Town"), Opt(u"County"), Opt(u"Postcode"), Opt(u"Country"), Opt(u"CountryRef"),
               Opt(u"AddressType"), Opt(u"Region1"), Opt(u"Region2"), Opt(u"Main"), Opt(u"EditLink"), Opt(u"Comments"),
               Opt(u"connectionString")}),
          Method<&address::InsertOrganisationAddress>(
              u"InsertOrganisationAddress",
              {Arg(u"organisationRef"), Opt(u"Display"), Opt(u"Differentiator"), Opt(u"Address1"), Opt(u"Address2"),
               Opt(u"Address3"), Opt(u"Town"), Opt(u"County"), Opt(u"Postcode"), Opt(u"Country"), Opt(u"CountryRef"),
               Opt(u"AddressType"), Opt(u"Region1"), Opt(u"Region2"), Opt(u"Main"), Opt(u"EditLink"),
               Opt(u"IsInvoiceAddress"), Opt(u"Comments"), Opt(u"connectionString")}),
          Method<&address::ChangeLocationOwner>(u"ChangeLocationOwner",
                                                {Arg(u"LocationRef"), Arg(u"NewOwnerRef"), Arg(u"EntityType")}),
          Method<&address::CreateContactLinkAddress>(
              u"CreateContactLinkAddress", {Arg(u"contactRef"), Opt(u"LocationRef"), Opt(u"AddressType"), Opt(u"Main"),
                                            Opt(u"EditLink"), Opt(u"Differentiator"), Opt(u"connectionString")}),
          Method<&address::CreateOrganisationLinkAddress>(
              u"CreateOrganisationLinkAddress",
              {Arg(u"organisationRef"), Opt(u"LocationRef"), Opt(u"AddressType"), Opt(u"Main"), Opt(u"EditLink"),
               Opt(u"IsInvoiceAddress"), Opt(u"Differentiator"), Opt(u"connectionString")}),
          Method<&address::UpdateIndividualAddress>(
              u"UpdateIndividualAddress",
              {Arg(u"LocationRef"),     Opt(u"IndLocRef"), Opt(u"Display"),          Opt(u"Differentiator"),
               Opt(u"Address1"),        Opt(u"Address2"),  Opt(u"Address3"),         Opt(u"Town"),
               Opt(u"County"),          Opt(u"Postcode"),  Opt(u"Country"),          Opt(u"CountryRef"),
               Opt(u"AddressType"),     Opt(u"Region1"),   Opt(u"Region2"),          Opt(u"Main"),
               Opt(u"ValidFrom"),       Opt(u"ValidTo"),   Opt(u"IsInvoiceAddress"), Opt(u"Comments"),
               Opt(u"connectionString")}),
          Method<&address::UpdateContactAddress>(
              u"UpdateContactAddress",
              {Arg(u"ContLocRef"), Opt(u"Display"), Opt(u"Differentiator"), Opt(u"Address1"), Opt(u"Address2"),
               Opt(u"Address3"), Opt(u"Town"), Opt(u"County"), Opt(u"Postcode"), Opt(u"Country"), Opt(u"CountryRef"),
               Opt(u"AddressType"), Opt(u"Region1"), Opt(u"Region2"), Opt(u"Main"), Opt(u"ValidFrom"), Opt(u"ValidTo"),
               Opt(u"Comments"), Opt(u"connectionString")}),
          Method<&address::UpdateOrganisationAddress>(
              u"UpdateOrganisationAddress",
              {Arg(u"LocationRef"),     Opt(u"OrgLocRef"), Opt(u"Display"),          Opt(u"Differentiator"),
               Opt(u"Address1"),        Opt(u"Address2"),  Opt(u"Address3"),         Opt(u"Town"),
               Opt(u"County"),          Opt(u"Postcode"),  Opt(u"Country"),          Opt(u"CountryRef"),
               Opt(u"AddressType"),     Opt(u"Region1"),   Opt(u"Region2"),          Opt(u"Main"),
               Opt(u"ValidFrom"),       Opt(u"ValidTo"),   Opt(u"IsInvoiceAddress"), Opt(u"Comments"),
               Opt(u"connectionString")}),
          Method<&address::BuildGrabDetails>(u"BuildGrabDetails", {Arg(u"detailsbitwise"),
                                                                   Arg(u"emptybitwise"),
                                                                   Opt(u"sfTitle"),
                                                                   Opt(u"sfForename"),
                                                                   Opt(u"sfSurname"),
                                                                   Opt(u"sfDOB"),
                                                                   Opt(u"sfGender"),
                                                                   Opt(u"sfEmail"),
                                                                   Opt(u"sfTelSTD"),
                                                                   Opt(u"sfTelNo"),
                                                                   Opt(u"sfTelExt"),
                                                                   Opt(u"sfFaxSTD"),
                                                                   Opt(u"sfFaxNo"),
                                                                   Opt(u"sfFaxExt"),
                                                                   Opt(u"sfNINumber"),
                                                                   Opt(u"sfEmailType"),
                                                                   Opt(u"sfEmailTypeList"),
                                                                   Opt(u"sfTelephoneType"),
                                                                   Opt(u"sfTelephoneTypeList"),
                                                                   Opt(u"sfFaxType"),
                                                                   Opt(u"sfFaxTypeList"),
                                                                   Opt(u"connectionString"),
                                                                   Opt(u"sfSalutation"),
                                                                   Opt(u"sfHonours"),
                                                                   Opt(u"detailsbitwise1"),
                                                                   Opt(u"emptybitwise1")}),
          Method<&address::BuildCompany>(
              u"BuildCompany", {Arg(u"detailsbitwise"),  Arg(u"mandatorybitwise"), Arg(u"IsUpdate"),
                                Arg(u"readOnly"),        Opt(u"sfCompanyName"),    Opt(u"sfEmail"),
                                Opt(u"sfTelSTD"),        Opt(u"sfTelNo"),          Opt(u"sfTelExt"),
                                Opt(u"sfFaxSTD"),        Opt(u"sfFaxNo"),          Opt(u"sfFaxExt"),
                                Opt(u"readonlybitwise"), Opt(u"Override"),         Opt(u"sfEmailType"),
                                Opt(u"sfEmailTypeList"), Opt(u"sfTelephoneType"),  Opt(u"sfTelephoneTypeList"),
                                Opt(u"sfFaxType"),       Opt(u"sfFaxTypeList"),    Opt(u"sfCustom"),
                                Opt(u"sfParentName"),    Opt(u"ParentRef"),        Opt(u"sfOrgType"),
                                Opt(u"sfOrgTypeList"),   Opt(u"sfOrgTypeRef"),     Opt(u"sfOrgSts"),
                                Opt(u"sfOrgStsList"),    Opt(u"sfOrgStsRef"),      Opt(u"connectionString"),
                                Opt(u"showParent"),      Opt(u"iHeadCount")}),
          Method<&address::BuildUser>(u"BuildUser", {Arg(u"detailsbitwise"),
                                                     Arg(u"mandatorybitwise"),
                                                     Arg(u"IsUpdate"),
                                                     Arg(u"readOnly"),
                                                     Opt(u"sfTitle"),
                                                     Opt(u"sfForename"),
                                                     Opt(u"sfSurname"),
                                                     Opt(u"sfDOB"),
                                                     Opt(u"sfGender"),
                                                     Opt(u"sfEmail"),
                                                     Opt(u"sfTelSTD"),
                                                     Opt(u"sfTelNo"),
                                                     Opt(u"sfTelExt"),
                                                     Opt(u"sfFaxSTD"),
                                                     Opt(u"sfFaxNo"),
                                                     Opt(u"sfFaxExt"),
                                                     Opt(u"readonlybitwise"),
                                                     Opt(u"Override"),
                                                     Opt(u"sfEmailType"),
                                                     Opt(u"sfEmailTypeList"),
                                                     Opt(u"sfTelephoneType"),
                                                     Opt(u"sfTelephoneTypeList"),
                                                     Opt(u"sfFaxType"),
                                                     Opt(u"sfFaxTypeList"),
                                                     Opt(u"sfNINumber"),
                                                     Opt(u"sfCustom"),
                                                     Opt(u"connectionString"),
                                                     Opt(u"sSalutation"),
                                                     Opt(u"sHonours"),
                                                     Opt(u"iAlternateMandBitwise"),
                                                     Opt(u"iAlternateViewBitwise"),
                                                     Opt(u"iAlternateROBitwise"),
                                                     Opt(u"iEditableIfEmptybitwise")}),
          Method<&address::BuildTelephone>(
              u"BuildTelephone",
              {Arg(u"TelephoneRef"), Opt(u"IsNew"), Opt(u"AddType"), Opt(u"IsMain"), Opt(u"sfEmailTypeList"),
               Opt(u"connectionString"), Opt(u"HTMLNameDifferentiator"), Opt(u"mainTurnOffTickBoxOption")}),
          Method<&address::InsertTelephoneNumber>(
              u"InsertTelephoneNumber",
              {Arg(u"TeleType"), Opt(u"individualRef"), Opt(u"organisationRef"), Opt(u"STD"), Opt(u"Number"),
               Opt(u"Extension"), Opt(u"Main"), Opt(u"ValidFrom"), Opt(u"ValidTo"), Opt(u"Comments"),
               Opt(u"connectionString"), Opt(u"contactRef")}),
          Method<&address::UpdateTelephoneNumber>(
              u"UpdateTelephoneNumber",
              {Arg(u"TelephoneRef"), Arg(u"TeleType"), Opt(u"individualRef"), Opt(u"organisationRef"), Opt(u"STD"),
               Opt(u"Number"), Opt(u"Extension"), Opt(u"Main"), Opt(u"ValidFrom"), Opt(u"ValidTo"), Opt(u"Comments"),
               Opt(u"connectionString")}),
          Method<&address::InvalidateLocation>(u"InvalidateLocation",
                                               {Opt(u"sfIndLocRef"), Opt(u"sfOrgLocRef"), Opt(u"sfContLocRef")}),
      });
  // Returning a reference is sound because the table is static and outlives the call. When
  // changing an entry, mind that similar lists differ. An omitted sfMain is N for AmmendLocation
  // but Y for BuildAddress; the only other stated defaults are LocType for SelectID and true for
  // sfShowMain. The connectionString is not always last: in InsertTelephoneNumber it is the 11th
  // parameter, with contactRef after it, while in UpdateTelephoneNumber it is the 12th and last.
  // Inserting a parameter mid-list shifts the ones behind it for callers that pass by position, so
  // an addition belongs at the end.
  return table;
}

// Stands at namespace scope inside tarnbeck, where the bare name address means this class; moved
// outside the namespace, the name would no longer resolve to it. The macro takes the C++ class
// name itself, whereas the table above repeats that name as separate text, so a renaming has to
// deal with both.
TARNBECK_REGISTER_CLASS(address)

}  // namespace tarnbeck
