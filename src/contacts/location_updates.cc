// Location updates: rewriting a location with its owner's link row, moving the edit right of a shared
// location, and ending the validity of link rows.
#include <string>
#include <vector>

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

// Builds the UPDATE statements for a location and for the link row that ties it to an individual,
// organisation or contact, and runs them under one write lock per call. An address update finds
// the owner through the link row, completes the location fields, then joins the location update,
// the clearing of old main marks and the link update into one batch. Individual and organisation
// updates share one helper and let errors reach the caller, while the contact update and the
// change of edit right trap them and answer through their return value. OwnerKind supplies the
// table and column names.
const std::u16string kNoConnection;  // "use the stored connection string"

// The "column = value, ..." list of an UPDATE, values bound where there are values.
class SetList {
 public:
  explicit SetList(contacts::BoundSql& sql) : sql_(sql) {}
  // "column = 'text'" of the trimmed text, or "column = null".
  void Text(std::u16string_view column, const std::u16string& value, bool upper = false) {
    Column(column);
    contacts::AppendTextOrNull(sql_, value, upper);
  }
  // "column = n", or "column = null" when `value` is below 1.
  void Reference(std::u16string_view column, int32_t value) {
    Column(column);
    contacts::AppendNumberOrNull(sql_, value);
  }
  // "column = n".
  void Number(std::u16string_view column, int32_t value) {
    Column(column);
    sql_.Number(value);
  }
  // "column = literal", the literal being SQL of the statement's own.
  void Literal(std::u16string_view column, std::u16string_view literal) {
    Column(column);
    sql_.Sql(literal);
  }
  // "column = GetDate()" for "getdate()" in any case, else the quoted text as given; nothing for an
  // empty one.
  void Validity(std::u16string_view column, const std::u16string& value) {
    if (value.empty()) {
      return;
    }
    if (contacts::IsGetDate(value)) {
      Literal(column, u"GetDate()");
    } else {
      Column(column);
      sql_.Text(value);
    }
  }

 private:
  void Column(std::u16string_view column) {
    if (!first_) sql_.Sql(u", ");
    first_ = false;
    sql_.Sql(column).Sql(u" = ");
  }
  contacts::BoundSql& sql_;
  bool first_ = true;
};

// The location row and the owner's link row of an address update.
struct AddressDetails {
  contacts::LocationFields location;
  // The reference members bind to the arguments of the calling method and hold no copies, so the
  // struct must not outlive that call.
  const std::u16string& differentiator;
  int32_t address_type;
  // ApplyMainMark replaces the content with an SQL literal, which LinkUpdate reads and the outer
  // caller also gets back. A string reused for a second call no longer equals "Y", so it has to be
  // set afresh.
  std::u16string& main;
  const std::u16string& valid_from;
  const std::u16string& valid_to;
  const std::u16string& comments;
};

// "UPDATE location SET ... WHERE location_ref = n": every column is written.
contacts::BoundSql LocationUpdate(const contacts::LocationFields& d, int32_t location_ref) {
  contacts::BoundSql sql(u"UPDATE location SET ");
  SetList set(sql);
  set.Text(u"display_name", d.display);
  set.Text(u"address1", d.address1);
  set.Text(u"address2", d.address2);
  set.Text(u"address3", d.address3);
  set.Text(u"town", d.town);
  set.Text(u"county", d.county);
  set.Text(u"postcode", d.postcode, /*upper=*/true);
  set.Text(u"country", d.country);
  set.Reference(u"country_ref", d.country_ref);
  set.Reference(u"region1", d.region1);
  set.Reference(u"region2", d.region2);
  sql.Sql(u" WHERE location_ref = ").Number(location_ref);
  return sql;
}

// "UPDATE {link} SET ... WHERE {key} = n"; `d.main` already holds its literal.
contacts::BoundSql LinkUpdate(const OwnerKind& kind, const AddressDetails& d, int32_t link_ref) {
  contacts::BoundSql sql(u"UPDATE ");
  sql.Sql(kind.link_table).Sql(u" SET ");
  SetList set(sql);
  if (d.address_type > 0) {
    set.Number(u"type", d.address_type);
  }
  set.Text(u"differentiator", d.differentiator);
  set.Literal(u"main_location", d.main);
  set.Validity(u"valid_from", d.valid_from);
  set.Validity(u"valid_to", d.valid_to);
  set.Text(u"comments", d.comments);
  sql.Sql(u" WHERE ").Sql(kind.link_key).Sql(u" = ").Number(link_ref);
  return sql;
}

// `main` "Y" clears the owner's other main marks (a statement run before the link's update) and
// becomes "'Y'"; any other value becomes the kind's not-main literal.
void ApplyMainMark(const OwnerKind& kind, int32_t owner_ref, std::u16string& main,
                   std::vector<contacts::BoundSql>& batch) {
  if (main == u"Y") {
    if (owner_ref > 0) {
      batch.push_back(contacts::BoundSql(u"UPDATE ")
                          .Sql(kind.link_table)
                          .Sql(u" SET main_location = NULL WHERE ")
                          .Sql(kind.owner_column)
                          .Sql(u" = ")
                          .Number(owner_ref));
    }
    main = u"'Y'";
  } else {
    main = std::u16string(kind.not_main_literal);
  }
}

// Runs the statements in order, each prepared once and bound; the first that fails raises its error,
// the ones before it keeping their effect (as one batch of them would).
void RunBatch(const std::vector<contacts::BoundSql>& batch) {
  for (const contacts::BoundSql& statement : batch) contacts::ExecuteSql(statement);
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
    owner_ref = contacts::LookupNumber(contacts::BoundSql(u"SELECT ")
                                           .Sql(kind.owner_column)
                                           .Sql(u" FROM ")
                                           .Sql(kind.link_table)
                                           .Sql(u" WHERE ")
                                           .Sql(kind.link_key)
                                           .Sql(u" = ")
                                           .Number(link_ref));
    // A link that names no row would leave the location rewritten and the link untouched.
    if (owner_ref == 0) {
      contacts::RaiseNoRow(kind.link_table, kind.link_key, link_ref);
    }
  }
  contacts::RequireRow(u"location", u"location_ref", location_ref);
  contacts::CompleteLocation(self, d.location);
  // The statements, and their text as one batch for LastSql: the location's and the main mark's
  // statements each end in CR LF, the member's starts with one.
  std::vector<contacts::BoundSql> batch{LocationUpdate(d.location, location_ref)};
  ApplyMainMark(kind, owner_ref, d.main, batch);
  std::u16string text;
  for (const contacts::BoundSql& statement : batch) {
    text += statement.text();
    text += kCrLf;
  }
  if (link_ref > 0) {
    batch.push_back(LinkUpdate(kind, d, link_ref));
    text += batch.back().text();
  }
  if (!last_sql_has_member) {
    self.PutLastSql(text);
  }
  if (is_invoice_address && owner_ref > 0) {
    batch.push_back(contacts::BoundSql(u"UPDATE member SET invoice_location = ")
                        .Number(location_ref)
                        .Sql(u" WHERE ")
                        .Sql(kind.owner_column)
                        .Sql(u" = ")
                        .Number(owner_ref));
    text += kCrLf;
    text += batch.back().text();
  }
  if (last_sql_has_member) {
    self.PutLastSql(text);
  }
  RunBatch(batch);
  return location_ref;
}

}  // namespace

// Errors are not trapped here: a refused text, a missing row or a failing statement raises to the
// caller.
int32_t address::UpdateIndividualAddress(const int32_t& LocationRef, const int32_t& IndLocRef, std::u16string& Display,
                                         const std::u16string& Differentiator, const std::u16string& Address1,
                                         const std::u16string& Address2, const std::u16string& Address3,
                                         const std::u16string& Town, const std::u16string& County,
                                         const std::u16string& Postcode, std::u16string& Country,
                                         const int32_t& CountryRef, const int32_t& AddressType, const int32_t& Region1,
                                         const int16_t& Region2, std::u16string& Main, const std::u16string& ValidFrom,
                                         const std::u16string& ValidTo, const bool& IsInvoiceAddress,
                                         const std::u16string& Comments, const std::u16string& connectionString) {
  // The members are filled by position and many neighbours are strings, so a swapped pair would
  // compile and write to the wrong columns.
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

// Takes the same path as an individual's update, with two differences: a Main other than "Y" is
// written as 'N' instead of null, and LastSql keeps the member statement.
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
        std::vector<contacts::BoundSql> batch{LocationUpdate(d.location, location_ref)};
        ApplyMainMark(contacts::kContact, contact_ref, Main, batch);
        batch.push_back(LinkUpdate(contacts::kContact, d, ContLocRef));
        last_sql_.clear();
        for (size_t i = 0; i < batch.size(); ++i) {
          last_sql_ += batch[i].text();
          if (i + 1 < batch.size()) last_sql_ += kCrLf;
        }
        RunBatch(batch);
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
