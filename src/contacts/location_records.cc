// Location records: a new location with its owner's link row, and a further link to an existing
// location, each keeping one main address per owner and giving a member without one an invoice
// address.
#include <string>

#include "contacts/location_fields.h"
#include "contacts/owner_kind.h"
#include "contacts/sql_pieces.h"
#include "contacts/text_ops.h"
#include "data/data_errors.h"
#include "frame/error_trap.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "frame/writing_member.h"
#include "tarnbeck/address.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"

namespace tarnbeck {
namespace {

using contacts::LocationFields;
using contacts::NumberOrNull;
using contacts::OwnerKind;
using contacts::Quoted;
using contacts::TextOrNull;

const std::u16string kNoConnection;  // "use the stored connection string"

// The owner's main mark: an owner without a main address gets this one whatever `main` said; when
// the link is to be main, every other link of the owner loses its mark first. `main` becomes the
// literal the link row stores ("'Y'" or "Null").
void ApplyMainLocationRule(const OwnerKind& kind, int32_t owner_ref, std::u16string& main) {
  const std::u16string owner = std::u16string(kind.owner_column) + u" = " + Decimal(owner_ref);
  if (contacts::LookupNumber(u"SELECT count(*) FROM " + std::u16string(kind.link_table) +
                             u" WHERE main_location = 'Y' and  " + owner) == 0) {
    main = u"Y";
  }
  if (main == u"Y") {
    frame::ExecuteSql(u"UPDATE " + std::u16string(kind.link_table) + u" SET main_location = NULL WHERE " + owner,
                      kNoConnection);
    main = u"'Y'";
  } else {
    main = u"Null";
  }
}

// A member without an invoice address gets `location_ref` as its invoice address (and, for a new
// location, as its receipt address).
void ApplyInvoiceRule(const OwnerKind& kind, int32_t owner_ref, int32_t location_ref, bool also_receipt,
                      bool& is_invoice_address) {
  const std::u16string owner = std::u16string(kind.owner_column) + u" = " + Decimal(owner_ref);
  if (contacts::LookupNumber(u"SELECT count(*) FROM member WHERE " + owner + u" AND invoice_location IS NULL") > 0) {
    is_invoice_address = true;
  }
  if (is_invoice_address) {
    const std::u16string loc = Decimal(location_ref);
    frame::ExecuteSql(also_receipt ? u"UPDATE member SET receipt_location = " + loc + u", invoice_location = " + loc +
                                         u" WHERE " + owner
                                   : u"UPDATE member SET invoice_location = " + loc + u" WHERE " + owner,
                      kNoConnection);
  }
}

std::u16string LocationInsert(const LocationFields& v) {
  return u"INSERT INTO LOCATION (display_name, address1, address2, address3, town, county, postcode, country, "
         u"country_ref, region1, region2) VALUES (" +
         TextOrNull(v.display) + u", " + TextOrNull(v.address1) + u", " + TextOrNull(v.address2) + u", " +
         TextOrNull(v.address3) + u", " + TextOrNull(v.town) + u", " + TextOrNull(v.county) + u", " +
         TextOrNull(v.postcode, /*upper=*/true) + u", " + TextOrNull(v.country) + u", " + NumberOrNull(v.country_ref) +
         u", " + NumberOrNull(v.region1) + u", " + NumberOrNull(v.region2) + u")";
}

// The body shared by the three address inserts; `step` is the progress counter of the report.
// `result` receives the new location_ref at counter 5, so that a trapped failure after it still
// returns the location (unless the failure lost the write lock's transaction).
void InsertAddress(address& self, const OwnerKind& kind, int& step, int32_t& result, int32_t owner_ref,
                   const std::u16string& Differentiator, const LocationFields& values, int32_t AddressType,
                   std::u16string& Main, uint8_t& EditLink, bool* IsInvoiceAddress, const std::u16string& Comments,
                   const std::u16string& connectionString) {
  const frame::WritingMember member(contacts::LocationTexts(values, Differentiator, Comments), connectionString);
  step = 1;
  contacts::RequireRow(kind.owner_table, kind.owner_column, owner_ref);
  contacts::CompleteLocation(self, values);
  const std::u16string location_sql = LocationInsert(values);
  if (EditLink != 0) {
    EditLink = 1;
  }
  step = 2;
  const int32_t location_ref = ToInt32(frame::InsertAndGetIdentity(location_sql, kNoConnection));
  if (location_ref == 0) {
    // Going on would write a link row to no location and move the owner's main mark onto it.
    self.PutLastSql(location_sql);
    throw Error(data::dberr::kCommandFailed, u"The location row was not stored: the database refused the insert",
                std::u16string(u"tarnbeck.address"));
  }
  step = 3;
  ApplyMainLocationRule(kind, owner_ref, Main);
  step = 4;
  const std::u16string link_sql = std::u16string(kind.address_link_head) + Decimal(owner_ref) + u", " +
                                  Quoted(contacts::TrimSpaces(Differentiator)) + u", " + Decimal(AddressType) + u", " +
                                  Decimal(location_ref) + u", getdate(), " + Main + u", " + Decimal(EditLink) + u", " +
                                  (Comments.empty() ? std::u16string(u"NULL)") : Quoted(Comments) + u")");
  frame::ExecuteSql(link_sql, kNoConnection);
  step = 5;
  result = location_ref;
  if (IsInvoiceAddress != nullptr) {
    ApplyInvoiceRule(kind, owner_ref, location_ref, /*also_receipt=*/true, *IsInvoiceAddress);
  }
  step = 6;
  self.PutLastSql(link_sql);
}

int32_t CreateLink(address& self, const OwnerKind& kind, int32_t owner_ref, int32_t LocationRef, int32_t AddressType,
                   std::u16string& Main, uint8_t EditLink, bool* IsInvoiceAddress, const std::u16string& Differentiator,
                   const std::u16string& connectionString) {
  const frame::WritingMember member({{Differentiator, u"Differentiator"}}, connectionString);
  contacts::RequireRow(kind.owner_table, kind.owner_column, owner_ref);
  contacts::RequireRow(u"location", u"location_ref", LocationRef);
  ApplyMainLocationRule(kind, owner_ref, Main);
  const std::u16string link_sql = std::u16string(kind.create_link_head) + Decimal(owner_ref) + u", " +
                                  Decimal(AddressType) + u", " + Decimal(LocationRef) + u", getdate(), " + Main +
                                  u", " + Quoted(Differentiator) + u", " + Decimal(EditLink) + u")";
  const int32_t link_ref = ToInt32(frame::InsertAndGetIdentity(link_sql, kNoConnection));
  // Without the link the member would get an invoice address it has no link to.
  if (link_ref != 0 && IsInvoiceAddress != nullptr) {
    ApplyInvoiceRule(kind, owner_ref, LocationRef, /*also_receipt=*/false, *IsInvoiceAddress);
  }
  self.PutLastSql(link_sql);
  return link_ref;
}

}  // namespace

int32_t address::InsertIndividualAddress(const int32_t& individualRef, std::u16string& Display,
                                         const std::u16string& Differentiator, const std::u16string& Address1,
                                         const std::u16string& Address2, const std::u16string& Address3,
                                         const std::u16string& Town, const std::u16string& County,
                                         const std::u16string& Postcode, std::u16string& Country,
                                         const int32_t& CountryRef, const int32_t& AddressType, const int32_t& Region1,
                                         const int16_t& Region2, std::u16string& Main, uint8_t& EditLink,
                                         bool& IsInvoiceAddress, const std::u16string& Comments,
                                         const std::u16string& connectionString) {
  int step = 0;
  int32_t result = 0;
  frame::ErrorTrap trap;
  const bool stored = trap.Run(
      last_error_,
      [&] {
        const LocationFields values{Display,  Address1, Address2,   Address3, Town,   County,
                                    Postcode, Country,  CountryRef, Region1,  Region2};
        InsertAddress(*this, contacts::kIndividual, step, result, individualRef, Differentiator, values, AddressType,
                      Main, EditLink, &IsInvoiceAddress, Comments, connectionString);
      },
      [&](const Error& error) { return frame::StepOfReport(error, step, 6); });
  // A failure that rolled back the write lock's transaction took the new location with it.
  if (!stored && data::WriteLockLost()) {
    result = 0;
  }
  return result;
}

int32_t address::InsertContactAddress(const int32_t& contactRef, std::u16string& Display,
                                      const std::u16string& Differentiator, const std::u16string& Address1,
                                      const std::u16string& Address2, const std::u16string& Address3,
                                      const std::u16string& Town, const std::u16string& County,
                                      const std::u16string& Postcode, std::u16string& Country,
                                      const int32_t& CountryRef, const int32_t& AddressType, const int32_t& Region1,
                                      const int16_t& Region2, std::u16string& Main, uint8_t& EditLink,
                                      const std::u16string& Comments, const std::u16string& connectionString) {
  int step = 0;
  int32_t result = 0;
  const LocationFields values{Display,  Address1, Address2,   Address3, Town,   County,
                              Postcode, Country,  CountryRef, Region1,  Region2};
  InsertAddress(*this, contacts::kContact, step, result, contactRef, Differentiator, values, AddressType, Main,
                EditLink, nullptr, Comments, connectionString);
  return result;
}

int32_t address::InsertOrganisationAddress(const int32_t& organisationRef, std::u16string& Display,
                                           const std::u16string& Differentiator, const std::u16string& Address1,
                                           const std::u16string& Address2, const std::u16string& Address3,
                                           const std::u16string& Town, const std::u16string& County,
                                           const std::u16string& Postcode, std::u16string& Country,
                                           const int32_t& CountryRef, const int32_t& AddressType,
                                           const int32_t& Region1, const int16_t& Region2, std::u16string& Main,
                                           uint8_t& EditLink, bool& IsInvoiceAddress, const std::u16string& Comments,
                                           const std::u16string& connectionString) {
  int step = 0;
  int32_t result = 0;
  const LocationFields values{Display,  Address1, Address2,   Address3, Town,   County,
                              Postcode, Country,  CountryRef, Region1,  Region2};
  InsertAddress(*this, contacts::kOrganisation, step, result, organisationRef, Differentiator, values, AddressType,
                Main, EditLink, &IsInvoiceAddress, Comments, connectionString);
  return result;
}

int32_t address::CreateIndividualLinkAddress(const int32_t& individualRef, const int32_t& LocationRef,
                                             const int32_t& AddressType, std::u16string& Main, const uint8_t& EditLink,
                                             bool& IsInvoiceAddress, const std::u16string& Differentiator,
                                             const std::u16string& connectionString) {
  return CreateLink(*this, contacts::kIndividual, individualRef, LocationRef, AddressType, Main, EditLink,
                    &IsInvoiceAddress, Differentiator, connectionString);
}

int32_t address::CreateContactLinkAddress(const int32_t& contactRef, const int32_t& LocationRef,
                                          const int32_t& AddressType, std::u16string& Main, const uint8_t& EditLink,
                                          const std::u16string& Differentiator,
                                          const std::u16string& connectionString) {
  return CreateLink(*this, contacts::kContact, contactRef, LocationRef, AddressType, Main, EditLink, nullptr,
                    Differentiator, connectionString);
}

int32_t address::CreateOrganisationLinkAddress(const int32_t& organisationRef, const int32_t& LocationRef,
                                               const int32_t& AddressType, std::u16string& Main,
                                               const uint8_t& EditLink, bool& IsInvoiceAddress,
                                               const std::u16string& Differentiator,
                                               const std::u16string& connectionString) {
  return CreateLink(*this, contacts::kOrganisation, organisationRef, LocationRef, AddressType, Main, EditLink,
                    &IsInvoiceAddress, Differentiator, connectionString);
}

}  // namespace tarnbeck
