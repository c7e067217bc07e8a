// address: contact records (individuals, organisations, contacts, their locations and telephone
// numbers, their names) and the HTML rows of their input forms.
//
// Thread rules: used on the thread that created it; it shares the thread's ModuleState with every
// other object there. Ownership: the host holds it; a HostDictionary handed to it is shared, not copied.
//
// Arguments follow the late-bound interface: a parameter taken by non-const reference is one the
// member may write back; every other one is read only. A `connectionString` argument that is not
// empty replaces the thread's stored connection string for this and every later call; an empty one
// means the stored one. Database failures raise an Error unless the member traps them (below).
#ifndef TARNBECK_ADDRESS_H_
#define TARNBECK_ADDRESS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"
#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

class TARNBECK_EXPORT address final : public BoundObject {
 public:
  // LastSql: the last SQL text a data method built or ran. LastError: the last error report or
  // diagnostic. The library never clears them.
  const std::u16string& GetLastSql() const { return last_sql_; }
  void PutLastSql(const std::u16string& value) { last_sql_ = value; }
  const std::u16string& GetLastError() const { return last_error_; }
  void PutLastError(const std::u16string& value) { last_error_ = value; }

  // Context members: store the argument in the thread's ModuleState.
  void SysDebug(bool& bDebug);
  void OnErrorOnly(bool& bErrOnly);
  void RemoteHostIP(std::u16string& IPAddress);
  void Connection(std::u16string& connectionString);
  void TextID(int32_t& TxtID);
  void appDictShowText(std::shared_ptr<HostDictionary>& dictObjDictShowText);
  void appDictWebConfig(std::shared_ptr<HostDictionary>& dictDictWebConfig);

  // ---------------------------------------------------------------------------------------------
  // Location amendment

  // AmmendLocation(): saves a posted address form for an individual, organisation or contact
  // (`sfEntityType`). Checks the mandatory fields named by `sfValidator` ("Name,Label|..."): when one
  // is empty, LastError = "|{label} is a mandatory field." per field and the result is -1. A new
  // address (`sfEntLocRef` 0) is inserted and `sfEntLocRef` receives the new link reference; an
  // existing one is updated in place or replaced by a new location and link, as the site settings,
  // the link's edit right, `OverrideAction` (1 update, 2 replace) and the number of changed details
  // decide. Result: `sfEntLocRef` at the end; 0 for a check only, an unchanged address, or a trapped
  // error. Errors: 5 when `sfEntLocRef` names no link row of the owner `sfSysRef`; those of the insert
  // and update members it calls. With SysDebug on, errors are trapped:
  // LastError = "Description: ...<br>Source: ...<br>Step: n".
  int32_t AmmendLocation(const std::u16string& sfEntityType, const int32_t& sfSysRef, int32_t& sfEntLocRef,
                         std::u16string& sfDisplayName, const std::u16string& sfDifferentiator,
                         const std::u16string& sfAddress1, const std::u16string& sfAddress2,
                         const std::u16string& sfAddress3, const std::u16string& sfTown, const std::u16string& sfCounty,
                         const std::u16string& sfPostcode, std::u16string& sfCountry, const int32_t& sfCRef,
                         std::u16string& sfMain, const int32_t& sfType, const std::u16string& sfValidator,
                         const bool& sfCheckOnly, bool& sfInvoiceAddress, const int32_t& sfLinkToIndRef,
                         const int32_t& sfLinkToOrgRef, const int32_t& sfLinkToContRef, const int32_t& OverrideAction,
                         const std::u16string& sfComments, const std::u16string& connectionString);

  // ---------------------------------------------------------------------------------------------
  // Name formatting

  // "Address1, Town, COUNTY" of the parts that are not blank, each trimmed. With SysDebug on, errors
  // are trapped: LastError = "DisplayAddressName:- {number}: {description}".
  std::u16string DisplayAddressName(const std::u16string& Address1, const std::u16string& Town,
                                    const std::u16string& County);
  // The first character, then every separator (space, ".", "-") with the character after it; the
  // whole result in upper case once a separator is found. Errors: 6 for over 32,767 characters.
  Variant GetInitials(const std::u16string& sInput);
  // The salutation, known-as and label names from the site's templates in app_profile (built-in:
  // "<Title> <Surname>", "<Forename1>", "<Title> <Surname>"), trimmed. GetKnownAsName reduces
  // `Forenames` to its first word.
  Variant GetSalutationName(const std::u16string& Title, const std::u16string& Surname, const std::u16string& Forenames,
                            const std::u16string& Honour, const std::u16string& Initials,
                            const std::u16string& connectionString);
  Variant GetKnownAsName(const std::u16string& Title, const std::u16string& Surname, std::u16string& Forenames,
                         const std::u16string& Honour, const std::u16string& Initials,
                         const std::u16string& connectionString);
  Variant GetLabelName(const std::u16string& Title, const std::u16string& Surname, const std::u16string& Forenames,
                       const std::u16string& Honour, const std::u16string& Initials,
                       const std::u16string& connectionString);
  // `sWord` cut at its first space (an Empty becomes ""); the result is `sWord` as text.
  // Errors: 94 for Null.
  std::u16string GetFirstWord(Variant& sWord);

  // ---------------------------------------------------------------------------------------------
  // Location records

  // InsertIndividualAddress(), InsertContactAddress(), InsertOrganisationAddress(): store a new
  // location and its owner's link row; the owner's only main address moves to it when `Main` is "Y"
  // or the owner has none; an individual's or organisation's member row without an invoice address
  // gets it as invoice and receipt address. Written back: `Display` (built when empty), `Country`
  // (looked up when `CountryRef` > 0), `Main` ("'Y'" or "Null"), `EditLink` (1 when not 0),
  // `IsInvoiceAddress` (true when the invoice rule applied). Result: the new location_ref.
  // LastSql: the link statement. Errors: 5 when the owner reference names no row; -2147217900 when
  // the database refuses the location row (LastSql is then the location insert; no link row, main
  // mark or invoice address is written). With SysDebug on, InsertIndividualAddress traps errors:
  // LastError = "Description: ...<br>Source: ...<br>Step: n of 6", and returns 0, or the new
  // location_ref when the failure came after the link row was stored and did not undo the member's
  // writes (as a failed file call or commit does on the embedded engine).
  int32_t InsertIndividualAddress(const int32_t& individualRef, std::u16string& Display,
                                  const std::u16string& Differentiator, const std::u16string& Address1,
                                  const std::u16string& Address2, const std::u16string& Address3,
                                  const std::u16string& Town, const std::u16string& County,
                                  const std::u16string& Postcode, std::u16string& Country, const int32_t& CountryRef,
                                  const int32_t& AddressType, const int32_t& Region1, const int16_t& Region2,
                                  std::u16string& Main, uint8_t& EditLink, bool& IsInvoiceAddress,
                                  const std::u16string& Comments, const std::u16string& connectionString);
  int32_t InsertContactAddress(const int32_t& contactRef, std::u16string& Display, const std::u16string& Differentiator,
                               const std::u16string& Address1, const std::u16string& Address2,
                               const std::u16string& Address3, const std::u16string& Town, const std::u16string& County,
                               const std::u16string& Postcode, std::u16string& Country, const int32_t& CountryRef,
                               const int32_t& AddressType, const int32_t& Region1, const int16_t& Region2,
                               std::u16string& Main, uint8_t& EditLink, const std::u16string& Comments,
                               const std::u16string& connectionString);
  int32_t InsertOrganisationAddress(const int32_t& organisationRef, std::u16string& Display,
                                    const std::u16string& Differentiator, const std::u16string& Address1,
                                    const std::u16string& Address2, const std::u16string& Address3,
                                    const std::u16string& Town, const std::u16string& County,
                                    const std::u16string& Postcode, std::u16string& Country, const int32_t& CountryRef,
                                    const int32_t& AddressType, const int32_t& Region1, const int16_t& Region2,
                                    std::u16string& Main, uint8_t& EditLink, bool& IsInvoiceAddress,
                                    const std::u16string& Comments, const std::u16string& connectionString);

  // CreateIndividualLinkAddress(), CreateContactLinkAddress(), CreateOrganisationLinkAddress():
  // attach the existing location `LocationRef` to another owner, with the main and invoice rules of
  // the inserts (the invoice rule sets the invoice address only, and only when the link was stored).
  // Written back: `Main`, `IsInvoiceAddress`. Result: the new link reference, 0 when the insert failed.
  // LastSql: the link statement. Errors: 5 when the owner or the location names no row.
  int32_t CreateIndividualLinkAddress(const int32_t& individualRef, const int32_t& LocationRef,
                                      const int32_t& AddressType, std::u16string& Main, const uint8_t& EditLink,
                                      bool& IsInvoiceAddress, const std::u16string& Differentiator,
                                      const std::u16string& connectionString);
  int32_t CreateContactLinkAddress(const int32_t& contactRef, const int32_t& LocationRef, const int32_t& AddressType,
                                   std::u16string& Main, const uint8_t& EditLink, const std::u16string& Differentiator,
                                   const std::u16string& connectionString);
  int32_t CreateOrganisationLinkAddress(const int32_t& organisationRef, const int32_t& LocationRef,
                                        const int32_t& AddressType, std::u16string& Main, const uint8_t& EditLink,
                                        bool& IsInvoiceAddress, const std::u16string& Differentiator,
                                        const std::u16string& connectionString);

  // ---------------------------------------------------------------------------------------------
  // Location updates

  // UpdateIndividualAddress(), UpdateOrganisationAddress(), UpdateContactAddress(): rewrite every
  // column of the location (an empty argument stores null) and, when the link reference is > 0, the
  // link row, in one batch. `Main` "Y" moves the owner's main mark to this link; anything else
  // removes it ("Null", or "'N'" for organisations). Written back: `Display`, `Country`, `Main`.
  // Result: the location reference. LastSql: the batch (individuals without the member statement).
  // Errors: 5 when the location or a link reference > 0 names no row (nothing is written).
  // UpdateContactAddress finds the location from the link row (Errors: 5 when `ContLocRef` names
  // none) and, with SysDebug on, traps errors: LastError = "{number}: {description}", and "0: " after
  // a successful run unless OnErrorOnly is on; the result is 0 when the update was not stored.
  int32_t UpdateIndividualAddress(const int32_t& LocationRef, const int32_t& IndLocRef, std::u16string& Display,
                                  const std::u16string& Differentiator, const std::u16string& Address1,
                                  const std::u16string& Address2, const std::u16string& Address3,
                                  const std::u16string& Town, const std::u16string& County,
                                  const std::u16string& Postcode, std::u16string& Country, const int32_t& CountryRef,
                                  const int32_t& AddressType, const int32_t& Region1, const int16_t& Region2,
                                  std::u16string& Main, const std::u16string& ValidFrom, const std::u16string& ValidTo,
                                  const bool& IsInvoiceAddress, const std::u16string& Comments,
                                  const std::u16string& connectionString);
  int32_t UpdateContactAddress(const int32_t& ContLocRef, std::u16string& Display, const std::u16string& Differentiator,
                               const std::u16string& Address1, const std::u16string& Address2,
                               const std::u16string& Address3, const std::u16string& Town, const std::u16string& County,
                               const std::u16string& Postcode, std::u16string& Country, const int32_t& CountryRef,
                               const int32_t& AddressType, const int32_t& Region1, const int16_t& Region2,
                               std::u16string& Main, const std::u16string& ValidFrom, const std::u16string& ValidTo,
                               const std::u16string& Comments, const std::u16string& connectionString);
  int32_t UpdateOrganisationAddress(const int32_t& LocationRef, const int32_t& OrgLocRef, std::u16string& Display,
                                    const std::u16string& Differentiator, const std::u16string& Address1,
                                    const std::u16string& Address2, const std::u16string& Address3,
                                    const std::u16string& Town, const std::u16string& County,
                                    const std::u16string& Postcode, std::u16string& Country, const int32_t& CountryRef,
                                    const int32_t& AddressType, const int32_t& Region1, const int16_t& Region2,
                                    std::u16string& Main, const std::u16string& ValidFrom,
                                    const std::u16string& ValidTo, const bool& IsInvoiceAddress,
                                    const std::u16string& Comments, const std::u16string& connectionString);

  // Gives the edit right of location `LocationRef` to the link row `NewOwnerRef` of kind `EntityType`
  // ("I...", "O...", "C...") and takes it from every other link; false, changing nothing, when that
  // link row does not exist. LastSql: the last edit-link statement. With SysDebug on, errors are
  // trapped: LastError = "{number}: {description}", LastSql the statement that failed, and the result
  // is false when the move was not stored.
  bool ChangeLocationOwner(const int32_t& LocationRef, const int32_t& NewOwnerRef, const std::u16string& EntityType);

  // Ends the validity (valid_to = now) of each link row whose reference is > 0. Result: Empty.
  Variant InvalidateLocation(const int32_t& sfIndLocRef, const int32_t& sfOrgLocRef, const int32_t& sfContLocRef);

  // ---------------------------------------------------------------------------------------------
  // People and organisations

  // A new individual with its member row; the initials, known-as, salutation and label names are
  // derived from the name parts. Written back: `Gender` (from a title such as "Mrs" when empty),
  // `Forenames` (reduced to its first word when the known-as name is derived). A title gives a gender
  // only when it is one of the known titles as a whole ("Mr", "Mrs.", ...). Result: the new
  // individual_ref, 0 when the insert failed (then no member row). LastSql: the last statement run.
  int32_t AddIndividual(const std::u16string& Title, std::u16string& Forenames, const std::u16string& Surname,
                        std::u16string& Gender, const std::u16string& DateOfBirth, const std::u16string& Honours,
                        const int32_t& Status, const std::u16string& Comments, const std::u16string& PreviousSurname,
                        const std::u16string& Overseas, const std::u16string& ExlcudeDirectMailing,
                        const int32_t& IndividualType, const std::u16string& NINumber,
                        const std::u16string& ConectionString, const std::u16string& Salutation);
  // A new person-to-organisation contact, keeping one current main contact per organisation and one
  // main organisation per person. Written back: `DisplayName` (the person's label name when empty),
  // `MainContact`, `MainOrganisation` (when made "Y"). Result: the new contact_ref, 0 when the insert
  // failed. LastSql: the insert. Errors: 5 when either reference names no row (nothing is written).
  int32_t AddContact(const int32_t& organisationRef, const int32_t& individualRef, std::u16string& DisplayName,
                     const std::u16string& JobTitle, const int32_t& ContactStatus, const int32_t& ContactType,
                     const std::u16string& ValidFrom, const std::u16string& ValidTo, std::u16string& MainContact,
                     std::u16string& MainOrganisation, const std::u16string& ExcludeDirectM, const int16_t& Rank,
                     const std::u16string& connectionString);
  // A new organisation with its member row. Result: the new organisation_ref, 0 when the insert failed
  // (then no member row). LastSql: the last statement run.
  int32_t AddOrganisation(const std::u16string& CompanyName, const std::u16string& TradingName,
                          const std::u16string& labelname, const int32_t& OrganisationType,
                          const int32_t& OrganisationStatus, const std::u16string& Comments,
                          const std::u16string& Overseas, const std::u16string& HeadOffice,
                          const std::u16string& ExcludeDirectM, const std::u16string& connectionString);

  // ---------------------------------------------------------------------------------------------
  // Telephone records

  // A new telephone or fax number; a main one ("y"/"Y") clears the main mark of the owner's other
  // numbers of the same kind first. Result: the new telephone_ref in decimal, "-1" when `Number` was
  // omitted (nothing done), "False" when the insert failed. LastSql: the insert. Errors: 5 when an
  // owner reference > 0 names no row.
  std::u16string InsertTelephoneNumber(const int32_t& TeleType, const int32_t& individualRef,
                                       const int32_t& organisationRef, const std::u16string& STD,
                                       const std::optional<std::u16string>& Number, const std::u16string& Extension,
                                       const std::u16string& Main, const std::u16string& ValidFrom,
                                       const std::u16string& ValidTo, const std::u16string& Comments,
                                       const std::u16string& connectionString, const int32_t& contactRef);
  // Rewrites a telephone row; -1 (references, type) and "Blank" (texts) leave a column as it is.
  // LastSql: the update. Errors: 5 when every column is left as it is, or when `TelephoneRef` or an
  // owner reference > 0 names no row.
  void UpdateTelephoneNumber(const int32_t& TelephoneRef, const int32_t& TeleType, const int32_t& individualRef,
                             const int32_t& organisationRef, const std::u16string& STD, const std::u16string& Number,
                             const std::u16string& Extension, const std::u16string& Main,
                             const std::u16string& ValidFrom, const std::u16string& ValidTo,
                             const std::u16string& Comments, const std::u16string& connectionString);

  // ---------------------------------------------------------------------------------------------
  // Contact detail forms
  //
  // The builders return the rows of an input form (CR LF line ends) for the host page to place in its
  // own table within its own form; the field names are those the data members above take back.
  // Labels and option texts come from the site's page texts (area "General", option texts "Lookup"),
  // settings from the site's settings. Values are HTML-encoded; stored label texts are markup and
  // are written as they are. A mask argument holds one bit per row. Errors: those of the settings,
  // texts and queries they read; 6 for a value over 32,767 characters; 94 for Null where a text is
  // due. Only BuildEmail and AddressDropDownList trap errors (SysDebug on).

  // A select element (id and name `SelectID`) of the lookups `AddressTypes` ("12,13,17") in the
  // order of their descriptions, `DefaultID` selected; with a `ContainsLookupType` prefix, only codes
  // that begin with it (`ContainsBoolean`) or only codes that do not. Empty when no lookup matches or
  // the list names none (spaces and empty items are passed over). Errors: 13 for an item of
  // `AddressTypes` that is not a whole number, 6 for one beyond 32 bits, 5 for a prefix holding
  // U+0000. With SysDebug on, errors are trapped: the result is the element up to its last complete
  // option, and LastError = "{number}: {description}" CR LF, then the diagnostic "Query:...<br>
  // Contains:...<br>Contains Bool:True|False" (values HTML-encoded), which is also written after a
  // successful call unless OnErrorOnly is on.
  Variant AddressDropDownList(const std::u16string& AddressTypes, const int32_t& DefaultID,
                              const std::u16string& SelectID, const bool& ContainsBoolean,
                              const std::u16string& ContainsLookupType, const std::u16string& connectionString);

  // The rows of one e-mail address: the address (locked when `readOnly` is -1), its type and the
  // default-address tick box (`Main` -1), or a hidden `main` "N" when `NoMain` is -1. With SysDebug
  // on, errors are trapped: the result is the rows built so far, and LastError holds "{number}:
  // {description}" CR LF before the argument list that is also written after a successful call
  // unless OnErrorOnly is on.
  std::u16string BuildEmail(const std::u16string& sfEmail, const int16_t& Main, const int16_t& readOnly,
                            const int32_t& sfEmailType, const std::u16string& sfEmailTypeList, const int16_t& NoMain,
                            const bool& sfContainsBoolean, const std::u16string& sfContainsLookupType,
                            const std::u16string& connectionString);

  // The rows of a postal address form; rows not shown are carried hidden where a posted value must
  // survive. Ends with the hidden EntityType, SysRef, LocRef and AddValidate ("Field,Label|" of each
  // mandatory row) fields, and, with the postcode look-up on, its script block (the script include
  // once per object). Written back: `sfCountryRef`, the UK country's reference when it was empty and
  // that lookup exists.
  Variant BuildAddress(const int16_t& detailsbitwise, const int16_t& mandatorybitwise,
                       const std::u16string& sfDisplayName, const std::u16string& sfDifferentiator,
                       const std::u16string& sfAdd1, const std::u16string& sfAdd2, const std::u16string& sfAdd3,
                       const std::u16string& sfTown, const std::u16string& sfCounty, const std::u16string& sfPostcode,
                       const std::u16string& sfCountry, std::u16string& sfCountryRef,
                       const int32_t& sfDefaultAddrssType, const std::u16string& sfAddressTypeList,
                       const std::u16string& sfMain, const bool& sfShowMain, const std::u16string& sfEntityType,
                       const int32_t& sfSysRef, const int32_t& sfLocRef, const std::u16string& sfPafPrefix,
                       const std::u16string& sfComments, const std::u16string& connectionString);

  // The rows of the short form that asks for details still missing: every shown row is mandatory
  // and editable; a row whose bit is also in the empty mask is left out once its value is filled.
  Variant BuildGrabDetails(const int16_t& detailsbitwise, const int16_t& emptybitwise, const std::u16string& sfTitle,
                           const std::u16string& sfForename, const std::u16string& sfSurname,
                           const std::u16string& sfDOB, const std::u16string& sfGender, const std::u16string& sfEmail,
                           const std::u16string& sfTelSTD, const std::u16string& sfTelNo,
                           const std::u16string& sfTelExt, const std::u16string& sfFaxSTD,
                           const std::u16string& sfFaxNo, const std::u16string& sfFaxExt,
                           const std::u16string& sfNINumber, const int32_t& sfEmailType,
                           const std::u16string& sfEmailTypeList, const int32_t& sfTelephoneType,
                           const std::u16string& sfTelephoneTypeList, const int32_t& sfFaxType,
                           const std::u16string& sfFaxTypeList, const std::u16string& connectionString,
                           const std::u16string& sfSalutation, const std::u16string& sfHonours,
                           const int16_t& detailsbitwise1, const int16_t& emptybitwise1);

  // The rows of an organisation's details. Written back: `readOnly`, " ReadOnly" when it was the word
  // readonly or the e-mail row is locked, else empty.
  Variant BuildCompany(const int16_t& detailsbitwise, const int16_t& mandatorybitwise, const bool& IsUpdate,
                       std::u16string& readOnly, const std::u16string& sfCompanyName, const std::u16string& sfEmail,
                       const std::u16string& sfTelSTD, const std::u16string& sfTelNo, const std::u16string& sfTelExt,
                       const std::u16string& sfFaxSTD, const std::u16string& sfFaxNo, const std::u16string& sfFaxExt,
                       const int16_t& readonlybitwise, const bool& Override, const int32_t& sfEmailType,
                       const std::u16string& sfEmailTypeList, const int32_t& sfTelephoneType,
                       const std::u16string& sfTelephoneTypeList, const int32_t& sfFaxType,
                       const std::u16string& sfFaxTypeList, const bool& sfCustom, const std::u16string& sfParentName,
                       const int32_t& ParentRef, const std::u16string& sfOrgType, const std::u16string& sfOrgTypeList,
                       const int32_t& sfOrgTypeRef, const std::u16string& sfOrgSts, const std::u16string& sfOrgStsList,
                       const int32_t& sfOrgStsRef, const std::u16string& connectionString, const int32_t& showParent,
                       const int32_t& iHeadCount);

  // The rows of a person's own details. Written back: `readOnly` as in BuildCompany; `sSalutation`,
  // computed from the name when it was empty and its row is shown.
  Variant BuildUser(const int16_t& detailsbitwise, const int16_t& mandatorybitwise, const bool& IsUpdate,
                    std::u16string& readOnly, const std::u16string& sfTitle, const std::u16string& sfForename,
                    const std::u16string& sfSurname, const std::u16string& sfDOB, const std::u16string& sfGender,
                    const std::u16string& sfEmail, const std::u16string& sfTelSTD, const std::u16string& sfTelNo,
                    const std::u16string& sfTelExt, const std::u16string& sfFaxSTD, const std::u16string& sfFaxNo,
                    const std::u16string& sfFaxExt, const int16_t& readonlybitwise, const bool& Override,
                    const int32_t& sfEmailType, const std::u16string& sfEmailTypeList, const int32_t& sfTelephoneType,
                    const std::u16string& sfTelephoneTypeList, const int32_t& sfFaxType,
                    const std::u16string& sfFaxTypeList, const std::u16string& sfNINumber, const bool& sfCustom,
                    const std::u16string& connectionString, std::u16string& sSalutation,
                    const std::u16string& sHonours, const int16_t& iAlternateMandBitwise,
                    const int16_t& iAlternateViewBitwise, const int16_t& iAlternateROBitwise,
                    const int16_t& iEditableIfEmptybitwise);

  // A table for one telephone or fax number: the stored number `TelephoneRef`, or a new one when
  // `IsNew` is -1; field names end in `HTMLNameDifferentiator`. Then the default-number tick box
  // and type, or, with `mainTurnOffTickBoxOption`, hidden `main` (the number's own main flag, "Y"
  // or "N") and `TelType` fields. Errors: 9 when `TelephoneRef` names no telephone row.
  Variant BuildTelephone(const int32_t& TelephoneRef, const int16_t& IsNew, const int32_t& AddType,
                         const std::u16string& IsMain, const std::u16string& sfEmailTypeList,
                         const std::u16string& connectionString, const std::u16string& HTMLNameDifferentiator,
                         const bool& mainTurnOffTickBoxOption);

  const frame::MemberTable& Members() const override;

 private:
  std::u16string TemplateName(std::u16string_view entry, std::u16string_view built_in, const std::u16string& Title,
                              const std::u16string& Surname, const std::u16string& Forenames,
                              const std::u16string& Honour, const std::u16string& Initials,
                              const std::u16string& connectionString);

  std::u16string last_sql_;
  std::u16string last_error_;
  // PafScriptPending: cleared once the postcode look-up script include has been written.
  bool paf_script_pending_ = true;
};

}  // namespace tarnbeck

#endif  // TARNBECK_ADDRESS_H_
