// Location updates: rewriting a location with its owner's link row, moving the edit right of a shared
// location, and ending the validity of link rows.
#include <string>

#include "contacts/location_fields.h"
#include "contacts/owner_kind.h"
#include "contacts/sql_pieces.h"
#include "contacts/text_ops.h"
#include "frame/error_trap.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "frame/writing_member.h"
#include "tarnbeck/address.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"

namespace tarnbeck {
namespace {

using contacts::kCrLf;
using contacts::OwnerKind;
using contacts::Quoted;

const std::u16string kNoConnection;  // "use the stored connection string"

// "{column} = 'text', " of the trimmed text, or "{column} = null, ".
void AppendText(std::u16string& sql, std::u16string_view column, const std::u16string& value, bool upper = false) {
  sql += column;
  sql += u" = ";
  sql += contacts::TextOrNull(value, upper);
  sql += u", ";
}

// "{column} = n, ", or "{column} = null, " when `value` is below 1.
void AppendNumber(std::u16string& sql, std::u16string_view column, int32_t value) {
  sql += column;
  sql += u" = ";
  sql += contacts::NumberOrNull(value);
  sql += u", ";
}

// "valid_from = GetDate(), " for "getdate()" in any case, else the quoted text as given; nothing for
// an empty one.
void AppendValidity(std::u16string& sql, std::u16string_view column, const std::u16string& value) {
  if (value.empty()) {
    return;
  }
  sql += column;
  sql += contacts::IsGetDate(value) ? std::u16string(u" = GetDate(), ") : u" = " + Quoted(value) + u", ";
}

// The location row and the owner's link row of an address update.
struct AddressDetails {
  contacts::LocationFields location;
  const std::u16string& differentiator;
  int32_t address_type;
  std::u16string& main;
  const std::u16string& valid_from;
  const std::u16string& valid_to;
  const std::u16string& comments;
};

// "UPDATE location SET ... WHERE location_ref = n" CR LF: every column is written.
std::u16string LocationUpdate(const contacts::LocationFields& d, int32_t location_ref) {
  std::u16string sql = u"UPDATE location SET ";
  AppendText(sql, u"display_name", d.display);
  AppendText(sql, u"address1", d.address1);
  AppendText(sql, u"address2", d.address2);
  AppendText(sql, u"address3", d.address3);
  AppendText(sql, u"town", d.town);
  AppendText(sql, u"county", d.county);
  AppendText(sql, u"postcode", d.postcode, /*upper=*/true);
  AppendText(sql, u"country", d.country);
  AppendNumber(sql, u"country_ref", d.country_ref);
  AppendNumber(sql, u"region1", d.region1);
  AppendNumber(sql, u"region2", d.region2);
  sql.resize(sql.size() - 2);
  sql += u" WHERE location_ref = ";
  sql += Decimal(location_ref);
  sql += kCrLf;
  return sql;
}

// "UPDATE {link} SET ... WHERE {key} = n"; `d.main` already holds its literal.
std::u16string LinkUpdate(const OwnerKind& kind, const AddressDetails& d, int32_t link_ref) {
  std::u16string sql = u"UPDATE " + std::u16string(kind.link_table) + u" SET ";
  if (d.address_type > 0) {
    sql += u"type = " + Decimal(d.address_type) + u", ";
  }
  AppendText(sql, u"differentiator", d.differentiator);
  sql += u"main_location = " + d.main + u", ";
  AppendValidity(sql, u"valid_from", d.valid_from);
  AppendValidity(sql, u"valid_to", d.valid_to);
  AppendText(sql, u"comments", d.comments);
  sql.resize(sql.size() - 2);
  sql += u" WHERE " + std::u16string(kind.link_key) + u" = " + Decimal(link_ref);
  return sql;
}

// `main` "Y" clears the owner's other main marks (prepended to the batch) and becomes "'Y'"; any
// other value becomes the kind's not-main literal.
void ApplyMainMark(const OwnerKind& kind, int32_t owner_ref, std::u16string& main, std::u16string& batch) {
  if (main == u"Y") {
    if (owner_ref > 0) {
      batch += u"UPDATE " + std::u16string(kind.link_table) + u" SET main_location = NULL WHERE " +
               std::u16string(kind.owner_column) + u" = " + Decimal(owner_ref) + std::u16string(kCrLf);
    }
    main = u"'Y'";
  } else {
    main = std::u16string(kind.not_main_literal);
  }
}

// The texts of `d` to check for U+0000, in the order the members name them.
std::vector<frame::NamedText> Texts(const AddressDetails& d) {
  std::vector<frame::NamedText> texts = contacts::LocationTexts(d.location, d.differentiator, d.comments);
  texts.insert(texts.end() - 1, {{d.valid_from, u"ValidFrom"}, {d.valid_to, u"ValidTo"}});
  return texts;
}

// The update of an individual's or organisation's address. LastSql receives the batch with or
// without its member statement, as `last_sql_has_member` says.
int32_t UpdateOwnedAddress(address& self, const OwnerKind& kind, bool last_sql_has_member, int32_t location_ref,
                           int32_t link_ref, AddressDetails& d, bool is_invoice_address,
                           const std::u16string& connectionString) {
  const frame::WritingMember member(Texts(d), connectionString);
  int32_t owner_ref = 0;
  if (link_ref > 0) {
    owner_ref = contacts::LookupNumber(u"SELECT " + std::u16string(kind.owner_column) + u" FROM " +
                                       std::u16string(kind.link_table) + u" WHERE " + std::u16string(kind.link_key) +
                                       u" = " + Decimal(link_ref));
    // A link that names no row would leave the location rewritten and the link untouched.
    if (owner_ref == 0) {
      contacts::RaiseNoRow(kind.link_table, kind.link_key, link_ref);
    }
  }
  contacts::RequireRow(u"location", u"location_ref", location_ref);
  contacts::CompleteLocation(self, d.location);
  std::u16string batch = LocationUpdate(d.location, location_ref);
  ApplyMainMark(kind, owner_ref, d.main, batch);
  if (link_ref > 0) {
    batch += LinkUpdate(kind, d, link_ref);
  }
  if (!last_sql_has_member) {
    self.PutLastSql(batch);
  }
  if (is_invoice_address && owner_ref > 0) {
    batch += std::u16string(kCrLf) + u"UPDATE member SET invoice_location = " + Decimal(location_ref) + u" WHERE " +
             std::u16string(kind.owner_column) + u" = " + Decimal(owner_ref);
  }
  if (last_sql_has_member) {
    self.PutLastSql(batch);
  }
  frame::ExecuteSql(batch, kNoConnection);
  return location_ref;
}

}  // namespace

int32_t address::UpdateIndividualAddress(const int32_t& LocationRef, const int32_t& IndLocRef, std::u16string& Display,
                                         const std::u16string& Differentiator, const std::u16string& Address1,
                                         const std::u16string& Address2, const std::u16string& Address3,
                                         const std::u16string& Town, const std::u16string& County,
                                         const std::u16string& Postcode, std::u16string& Country,
                                         const int32_t& CountryRef, const int32_t& AddressType, const int32_t& Region1,
                                         const int16_t& Region2, std::u16string& Main, const std::u16string& ValidFrom,
                                         const std::u16string& ValidTo, const bool& IsInvoiceAddress,
                                         const std::u16string& Comments, const std::u16string& connectionString) {
  AddressDetails details{
      {Display, Address1, Address2, Address3, Town, County, Postcode, Country, CountryRef, Region1, Region2},
      Differentiator,
      AddressType,
      Main,
      ValidFrom,
      ValidTo,
      Comments};
  return UpdateOwnedAddress(*this, contacts::kIndividual, /*last_sql_has_member=*/false, LocationRef, IndLocRef,
                            details, IsInvoiceAddress, connectionString);
}

int32_t address::UpdateOrganisationAddress(
    const int32_t& LocationRef, const int32_t& OrgLocRef, std::u16string& Display, const std::u16string& Differentiator,
    const std::u16string& Address1, const std::u16string& Address2, const std::u16string& Address3,
    const std::u16string& Town, const std::u16string& County, const std::u16string& Postcode, std::u16string& Country,
    const int32_t& CountryRef, const int32_t& AddressType, const int32_t& Region1, const int16_t& Region2,
    std::u16string& Main, const std::u16string& ValidFrom, const std::u16string& ValidTo, const bool& IsInvoiceAddress,
    const std::u16string& Comments, const std::u16string& connectionString) {
  AddressDetails details{
      {Display, Address1, Address2, Address3, Town, County, Postcode, Country, CountryRef, Region1, Region2},
      Differentiator,
      AddressType,
      Main,
      ValidFrom,
      ValidTo,
      Comments};
  return UpdateOwnedAddress(*this, contacts::kOrganisation, /*last_sql_has_member=*/true, LocationRef, OrgLocRef,
                            details, IsInvoiceAddress, connectionString);
}

int32_t address::UpdateContactAddress(const int32_t& ContLocRef, std::u16string& Display,
                                      const std::u16string& Differentiator, const std::u16string& Address1,
                                      const std::u16string& Address2, const std::u16string& Address3,
                                      const std::u16string& Town, const std::u16string& County,
                                      const std::u16string& Postcode, std::u16string& Country,
                                      const int32_t& CountryRef, const int32_t& AddressType, const int32_t& Region1,
                                      const int16_t& Region2, std::u16string& Main, const std::u16string& ValidFrom,
                                      const std::u16string& ValidTo, const std::u16string& Comments,
                                      const std::u16string& connectionString) {
  int32_t result = 0;
  frame::ErrorTrap trap;
  const bool updated = trap.Run(
      last_error_,
      [&] {
        AddressDetails d{
            {Display, Address1, Address2, Address3, Town, County, Postcode, Country, CountryRef, Region1, Region2},
            Differentiator,
            AddressType,
            Main,
            ValidFrom,
            ValidTo,
            Comments};
        const frame::WritingMember member(Texts(d), connectionString);
        const std::u16string link = Decimal(ContLocRef);
        last_sql_ = u"SELECT contact_ref FROM contact_loc WHERE cont_loc_ref = " + link;
        const int32_t contact_ref = contacts::LookupNumber(last_sql_);
        last_sql_ = u"SELECT location_ref FROM contact_loc WHERE cont_loc_ref = " + link;
        const Variant location = frame::LookupValue(last_sql_, kNoConnection);
        if (location.IsBoolean()) {
          contacts::RaiseNoRow(u"contact_loc", u"cont_loc_ref", ContLocRef);
        }
        // Written as a number, not as the text read.
        const int32_t location_ref = ToInt32(location);
        contacts::CompleteLocation(*this, d.location);
        std::u16string batch = LocationUpdate(d.location, location_ref);
        ApplyMainMark(contacts::kContact, contact_ref, Main, batch);
        batch += LinkUpdate(contacts::kContact, d, ContLocRef);
        last_sql_ = batch;
        frame::ExecuteSql(batch, kNoConnection);
        result = location_ref;
        const frame::ModuleState& state = frame::CurrentModuleState();
        if (state.SysDebug && !state.OnErrorOnly) {
          last_error_ = u"0: ";
        }
      },
      [](const Error& error) { return frame::NumberedReport(error); });
  // A failure that rolled back the write lock's transaction (a failing commit included) undid the update.
  if (!updated && data::WriteLockLost()) {
    result = 0;
  }
  return result;
}

bool address::ChangeLocationOwner(const int32_t& LocationRef, const int32_t& NewOwnerRef,
                                  const std::u16string& EntityType) {
  bool moved = false;
  std::u16string running;    // the statement being run, left in LastSql when it fails
  std::u16string last_edit;  // the last edit-link statement run
  frame::ErrorTrap trap;
  const bool ran = trap.Run(
      last_error_,
      [&] {
        const frame::WritingMember member({});
        const char16_t kind = EntityType.empty() ? u'\0' : contacts::UpperChar(EntityType[0]);
        const contacts::OwnerKind* owner = kind == u'O'   ? &contacts::kOrganisation
                                           : kind == u'I' ? &contacts::kIndividual
                                           : kind == u'C' ? &contacts::kContact
                                                          : nullptr;
        const std::u16string new_owner = Decimal(NewOwnerRef);
        if (owner != nullptr) {
          running = u"SELECT count(*) FROM " + std::u16string(owner->link_table) + u" WHERE " +
                    std::u16string(owner->link_key) + u" = " + new_owner;
        }
        if (owner != nullptr && contacts::LookupNumber(running) > 0) {
          const std::u16string location = Decimal(LocationRef);
          for (std::u16string_view table : {u"contact_loc", u"organisation_loc", u"individual_loc"}) {
            running = u"UPDATE " + std::u16string(table) + u" SET edit_link = 0 WHERE location_ref = " + location;
            frame::ExecuteSql(running, kNoConnection);
            last_edit = running;
          }
          running = u"UPDATE " + std::u16string(owner->link_table) + u" SET edit_link = 1 WHERE " +
                    std::u16string(owner->link_key) + u" = " + new_owner;
          frame::ExecuteSql(running, kNoConnection);
          last_edit = running;
          moved = true;
        }
        last_sql_ = last_edit;
      },
      [&](const Error& error) {
        last_sql_ = running;
        return frame::NumberedReport(error);
      });
  // A failure that rolled back the write lock's transaction (a failing commit included) undid the move.
  if (!ran && data::WriteLockLost()) {
    moved = false;
  }
  return moved;
}

Variant address::InvalidateLocation(const int32_t& sfIndLocRef, const int32_t& sfOrgLocRef,
                                    const int32_t& sfContLocRef) {
  const frame::WritingMember member({});
  const std::pair<const contacts::OwnerKind*, int32_t> links[] = {{&contacts::kIndividual, sfIndLocRef},
                                                                  {&contacts::kOrganisation, sfOrgLocRef},
                                                                  {&contacts::kContact, sfContLocRef}};
  for (const auto& [kind, ref] : links) {
    if (ref > 0) {
      contacts::ExecuteSql(contacts::BoundSql(u"UPDATE ")
                               .Sql(kind->link_table)
                               .Sql(u" SET valid_to = getdate() WHERE ")
                               .Sql(kind->link_key)
                               .Sql(u" = ")
                               .Number(ref));
    }
  }
  return Variant();
}

}  // namespace tarnbeck
