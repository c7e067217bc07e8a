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

using contacts::AppendNumberOrNull;
using contacts::AppendTextOrNull;
using contacts::BoundSql;
using contacts::LocationFields;
using contacts::OwnerKind;

// The owner's main mark: an owner without a main address gets this one whatever `main` said; when
// the link is to be main, every other link of the owner loses its mark first. `main` becomes the
// literal the link row stores ("'Y'" or "Null").
void ApplyMainLocationRule(const OwnerKind& kind, int32_t owner_ref, std::u16string& main) {
  // The count has to run before the new link row is inserted, or a row stored as main would count
  // as the owner's existing main address.
  if (contacts::LookupNumber(BoundSql(u"SELECT count(*) FROM ")
                                 .Sql(kind.link_table)
                                 .Sql(u" WHERE main_location = 'Y' and  ")
                                 .Sql(kind.owner_column)
                                 .Sql(u" = ")
                                 .Number(owner_ref)) == 0) {
    // An owner with no main link who passes "N" ends up with "'Y'" through this line. With a main
    // link already there, "N" falls to the else branch and becomes "Null".
    main = u"Y";
  }
  // The comparison is with the bare letter, so it must come before the rewrite to a quoted
  // literal: a `main` that already holds "'Y'" would take the else branch.
  if (main == u"Y") {
    // This clears all of the owner's links without naming one to spare, which works because the
    // callers insert the new link afterwards. Run after that insert, it would wipe the new link's
    // mark too.
    contacts::ExecuteSql(BoundSql(u"UPDATE ")
                             .Sql(kind.link_table)
                             .Sql(u" SET main_location = NULL WHERE ")
                             .Sql(kind.owner_column)
                             .Sql(u" = ")
                             .Number(owner_ref));
    main = u"'Y'";
  } else {
    main = u"Null";
  }
}

// A member without an invoice address gets `location_ref` as its invoice address (and, for a new
// location, as its receipt address).
void ApplyInvoiceRule(const OwnerKind& kind, int32_t owner_ref, int32_t location_ref, bool also_receipt,
                      bool& is_invoice_address) {
  // A count of 0 leaves the flag as the caller set it. A caller who passed true therefore replaces
  // an invoice address that the member already has, while false leaves it alone.
  if (contacts::LookupNumber(BoundSql(u"SELECT count(*) FROM member WHERE ")
                                 .Sql(kind.owner_column)
                                 .Sql(u" = ")
                                 .Number(owner_ref)
                                 .Sql(u" AND invoice_location IS NULL")) > 0) {
    // The flag is the caller's own argument, so the caller learns that the address became the
    // invoice address even without asking for it.
    is_invoice_address = true;
  }
  if (is_invoice_address) {
    BoundSql update(u"UPDATE member SET ");
    // The receipt column goes first and brings its own comma, so the SET list is well formed with
    // or without it.
    if (also_receipt) update.Sql(u"receipt_location = ").Number(location_ref).Sql(u", ");
    update.Sql(u"invoice_location = ")
        .Number(location_ref)
        .Sql(u" WHERE ")
        .Sql(kind.owner_column)
        .Sql(u" = ")
        .Number(owner_ref);
    contacts::ExecuteSql(update);
  }
}

// Builds the insert of a location row by appending one value for each column, in the order of the
// column list. The fields must already have been through CompleteLocation, since display and
// country are read here as they are. An added column needs its value at the same position.
BoundSql LocationInsert(const LocationFields& v) {
  BoundSql sql(
      u"INSERT INTO LOCATION (display_name, address1, address2, address3, town, county, postcode, country, "
      u"country_ref, region1, region2) VALUES (");
  // These six share one treatment, trimmed with their case kept, and must stay in column order.
  // The postcode follows on its own because it is stored in upper case.
  const std::u16string* const texts[] = {&v.display, &v.address1, &v.address2, &v.address3, &v.town, &v.county};
  for (const std::u16string* text : texts) {
    AppendTextOrNull(sql, *text);
    sql.Sql(u", ");
  }
  AppendTextOrNull(sql, v.postcode, /*upper=*/true);
  sql.Sql(u", ");
  AppendTextOrNull(sql, v.country);
  sql.Sql(u", ");
  // A reference below 1 means that none was given and is written as null, so a country_ref of 0
  // never reaches the table as a number. The two regions follow the same rule.
  AppendNumberOrNull(sql, v.country_ref);
  sql.Sql(u", ");
  AppendNumberOrNull(sql, v.region1);
  sql.Sql(u", ");
  AppendNumberOrNull(sql, v.region2);
  sql.Sql(u")");
  return sql;
}

// The body shared by the three address inserts; `step` is the progress counter of the report.
// `result` receives the new location_ref at counter 5, so that a trapped failure after it still
// returns the location (unless the failure lost the write lock's transaction).
void InsertAddress(address& self, const OwnerKind& kind, int& step, int32_t& result, int32_t owner_ref,
                   const std::u16string& Differentiator, const LocationFields& values, int32_t AddressType,
                   std::u16string& Main, uint8_t& EditLink, bool* IsInvoiceAddress, const std::u16string& Comments,
                   const std::u16string& connectionString) {
  // Constructed first and held to the end of the function, so the texts are checked before any
  // statement runs and every statement below runs within its lifetime.
  const frame::WritingMember member(contacts::LocationTexts(values, Differentiator, Comments), connectionString);
  // The counter is raised before each stage, so after a failure it names the stage that was
  // running: 1 checks and preparation, 2 the location row, 3 the main mark, 4 the link row, 5 the
  // invoice address, 6 the final report.
  step = 1;
  // Checked ahead of CompleteLocation and the insert, so that an unknown owner neither alters the
  // caller's display and country nor leaves a location that no link points to.
  contacts::RequireRow(kind.owner_table, kind.owner_column, owner_ref);
  contacts::CompleteLocation(self, values);
  // Built only after CompleteLocation, so the row holds the same display and country that the
  // caller gets back.
  const BoundSql location_sql = LocationInsert(values);
  // Any nonzero value is reduced to 1, in the caller's variable as well: 255 is stored and handed
  // back as 1.
  if (EditLink != 0) {
    EditLink = 1;
  }
  step = 2;
  // The link row below needs this key, so the location has to be inserted first. A key of 0 is
  // treated as a refused insert, and the throw leaves `step` at 2 and `result` unset.
  const int32_t location_ref = ToInt32(contacts::InsertAndGetIdentity(location_sql));
  if (location_ref == 0) {
    // Going on would write a link row to no location and move the owner's main mark onto it.
    self.PutLastSql(location_sql.text());
    throw Error(data::dberr::kCommandFailed, u"The location row was not stored: the database refused the insert",
                std::u16string(u"tarnbeck.address"));
  }
  step = 3;
  // Must precede the building of the link statement, because it turns Main into the literal that
  // the statement embeds.
  ApplyMainLocationRule(kind, owner_ref, Main);
  step = 4;
  // The head supplies the column list, so the values must follow its order: owner, differentiator,
  // type, location, date, main mark, edit link, comments. CreateLink uses another head with a
  // different order, so the two value lists are not interchangeable.
  BoundSql link_sql(kind.address_link_head);
  link_sql.Number(owner_ref).Sql(u", ").Text(contacts::TrimSpaces(Differentiator)).Sql(u", ").Number(AddressType);
  // Main is added as SQL rather than bound, since by now it is either "'Y'" or "Null". Bound as
  // text, the quotes or the word Null would become part of the value.
  link_sql.Sql(u", ").Number(location_ref).Sql(u", getdate(), ").Sql(Main).Sql(u", ").Number(EditLink).Sql(u", ");
  // Empty comments are stored as NULL; others are bound as given, without the trimming that the
  // differentiator gets.
  if (Comments.empty()) {
    link_sql.Sql(u"NULL)");
  } else {
    link_sql.Text(Comments).Sql(u")");
  }
  contacts::ExecuteSql(link_sql);
  step = 5;
  result = location_ref;
  // The contact insert passes null here and so skips the member update altogether.
  if (IsInvoiceAddress != nullptr) {
    ApplyInvoiceRule(kind, owner_ref, location_ref, /*also_receipt=*/true, *IsInvoiceAddress);
  }
  step = 6;
  // This remains the link insert's text even when the invoice rule ran an UPDATE after it.
  self.PutLastSql(link_sql.text());
}

// Links an owner to a location that already exists and returns the key of the new link row, not
// the location's. Unlike InsertAddress, it reports a key of 0 by returning it instead of throwing,
// so the caller has to test for 0.
int32_t CreateLink(address& self, const OwnerKind& kind, int32_t owner_ref, int32_t LocationRef, int32_t AddressType,
                   std::u16string& Main, uint8_t EditLink, bool* IsInvoiceAddress, const std::u16string& Differentiator,
                   const std::u16string& connectionString) {
  const frame::WritingMember member({{Differentiator, u"Differentiator"}}, connectionString);
  // Both rows are checked before ApplyMainLocationRule, which may already change the owner's other
  // links.
  contacts::RequireRow(kind.owner_table, kind.owner_column, owner_ref);
  contacts::RequireRow(u"location", u"location_ref", LocationRef);
  ApplyMainLocationRule(kind, owner_ref, Main);
  BoundSql link_sql(kind.create_link_head);
  // The order follows create_link_head: owner, type, location, date, main mark, differentiator,
  // edit link.
  link_sql.Number(owner_ref).Sql(u", ").Number(AddressType).Sql(u", ").Number(LocationRef).Sql(u", getdate(), ");
  link_sql.Sql(Main).Sql(u", ").Text(Differentiator).Sql(u", ").Number(EditLink).Sql(u")");
  const int32_t link_ref = ToInt32(contacts::InsertAndGetIdentity(link_sql));
  // Without the link the member would get an invoice address it has no link to.
  if (link_ref != 0 && IsInvoiceAddress != nullptr) {
    // Only the invoice address is set; the member's receipt address keeps its value when an
    // existing location is linked.
    ApplyInvoiceRule(kind, owner_ref, LocationRef, /*also_receipt=*/false, *IsInvoiceAddress);
  }
  self.PutLastSql(link_sql.text());
  return link_ref;
}

}  // namespace

// Runs InsertAddress inside an ErrorTrap, so a failure goes to last_error_ with the step reached,
// and the return value tells how far the insert got. A failure at step 4 returns 0, while one at
// step 5 returns the new location's key, unless the write lock was lost.
int32_t address::InsertIndividualAddress(const int32_t& individualRef, std::u16string& Display,
                                         const std::u16string& Differentiator, const std::u16string& Address1,
                                         const std::u16string& Address2, const std::u16string& Address3,
                                         const std::u16string& Town, const std::u16string& County,
                                         const std::u16string& Postcode, std::u16string& Country,
                                         const int32_t& CountryRef, const int32_t& AddressType, const int32_t& Region1,
                                         const int16_t& Region2, std::u16string& Main, uint8_t& EditLink,
                                         bool& IsInvoiceAddress, const std::u16string& Comments,
                                         const std::u16string& connectionString) {
  // Both variables live outside the trapped lambda and are captured by reference, so the report
  // and the return statement see the values they had when the failure happened.
  int step = 0;
  int32_t result = 0;
  frame::ErrorTrap trap;
  const bool stored = trap.Run(
      last_error_,
      [&] {
        // The text members are references to this method's arguments, which is how a built Display
        // and a looked-up Country reach the caller.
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

// Has no trap of its own, so an error from InsertAddress passes on to the caller and a key is
// returned only after every step has finished. The null argument leaves out the invoice rule.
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

// Applies the invoice rule as for an individual, but lets errors pass to the caller as the contact
// insert does.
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

// Main and IsInvoiceAddress are written back: Main returns as the stored literal, and the flag may
// turn true for a member without an invoice address.
int32_t address::CreateIndividualLinkAddress(const int32_t& individualRef, const int32_t& LocationRef,
                                             const int32_t& AddressType, std::u16string& Main, const uint8_t& EditLink,
                                             bool& IsInvoiceAddress, const std::u16string& Differentiator,
                                             const std::u16string& connectionString) {
  return CreateLink(*this, contacts::kIndividual, individualRef, LocationRef, AddressType, Main, EditLink,
                    &IsInvoiceAddress, Differentiator, connectionString);
}

// Passes null for the invoice flag, so linking a contact leaves the member table untouched.
int32_t address::CreateContactLinkAddress(const int32_t& contactRef, const int32_t& LocationRef,
                                          const int32_t& AddressType, std::u16string& Main, const uint8_t& EditLink,
                                          const std::u16string& Differentiator,
                                          const std::u16string& connectionString) {
  return CreateLink(*this, contacts::kContact, contactRef, LocationRef, AddressType, Main, EditLink, nullptr,
                    Differentiator, connectionString);
}

// Differs from the individual's version only in the OwnerKind, which supplies the tables, the
// owner column and the insert head.
int32_t address::CreateOrganisationLinkAddress(const int32_t& organisationRef, const int32_t& LocationRef,
                                               const int32_t& AddressType, std::u16string& Main,
                                               const uint8_t& EditLink, bool& IsInvoiceAddress,
                                               const std::u16string& Differentiator,
                                               const std::u16string& connectionString) {
  return CreateLink(*this, contacts::kOrganisation, organisationRef, LocationRef, AddressType, Main, EditLink,
                    &IsInvoiceAddress, Differentiator, connectionString);
}

}  // namespace tarnbeck
