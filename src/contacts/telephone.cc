// Telephone records: new and changed telephone and fax numbers, with one main number of each kind
// per owner.
#include <string>

#include "contacts/owner_kind.h"
#include "contacts/sql_pieces.h"
#include "contacts/text_ops.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "frame/writing_member.h"
#include "tarnbeck/address.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"

namespace tarnbeck {
namespace {

using contacts::IsGetDate;
using contacts::Quoted;

const std::u16string kNoConnection;  // "use the stored connection string"
// In UpdateTelephoneNumber a reference of -1 leaves its column out of the statement, while 0 or
// any other value below 1 sets the column to Null.
constexpr int32_t kLeaveReference = -1;
// Compared exactly, letter case included: "Blank" leaves a column as it is, but "blank" is stored
// as an ordinary text.
constexpr std::u16string_view kLeaveText = u"Blank";

// Clears the main mark of the owner's numbers of one kind, fax or voice. The owner is the individual
// when one is given, else the organisation.
void ResetMainNumber(int32_t individual_ref, int32_t organisation_ref, bool is_fax) {
  const std::u16string owner = individual_ref > 0 ? u"individual_ref=" + Decimal(individual_ref)
                                                  : u"organisation_ref=" + Decimal(organisation_ref);
  // The inner SELECT limits the change to types listed under TELT. Voice means any such type whose
  // code does not start with FAX. A row whose type is Null matches neither kind and keeps its
  // mark.
  frame::ExecuteSql(
      std::u16string(u"UPDATE telephone SET main_number = 'N' WHERE type IN (SELECT lookup_ref FROM lookup INNER JOIN "
                     u"lookup_type ON lookup_type.lookup_type_ref = lookup.lookup_type_ref WHERE ") +
          (is_fax ? u"lookup_code like 'FAX%' AND" : u"NOT lookup_code like 'FAX%' AND") +
          u" lookup_type.lookup_type_code = 'TELT') AND " + owner,
      kNoConnection);
}

// One text of the VALUES list with its trailing comma. Emptiness is tested before trimming, so ""
// gives `null_piece` but a text of spaces alone gives '' and not Null.
std::u16string TrimmedOrNull(const std::u16string& value, std::u16string_view null_piece) {
  return value.empty() ? std::u16string(null_piece) : Quoted(contacts::TrimSpaces(value)) + u", ";
}

// An owner reference that is given must name a row.
void RequireOwner(std::u16string_view table, std::u16string_view column, int32_t ref) {
  if (ref > 0) {
    contacts::RequireRow(table, column, ref);
  }
}

}  // namespace

std::u16string address::InsertTelephoneNumber(const int32_t& TeleType, const int32_t& individualRef,
                                              const int32_t& organisationRef, const std::u16string& STD,
                                              const std::optional<std::u16string>& Number,
                                              const std::u16string& Extension, const std::u16string& Main,
                                              const std::u16string& ValidFrom, const std::u16string& ValidTo,
                                              const std::u16string& Comments, const std::u16string& connectionString,
                                              const int32_t& contactRef) {
  if (!Number) {
    return u"-1";
  }
  const frame::WritingMember member({{STD, u"STD"},
                                     {*Number, u"Number"},
                                     {Extension, u"Extension"},
                                     {ValidFrom, u"ValidFrom"},
                                     {ValidTo, u"ValidTo"},
                                     {Comments, u"Comments"}},
                                    connectionString);
  RequireOwner(u"individual", u"individual_ref", individualRef);
  RequireOwner(u"organisation", u"organisation_ref", organisationRef);
  RequireOwner(u"contact", u"contact_ref", contactRef);
  auto number_piece = [](int32_t value) { return value < 1 ? std::u16string(u"Null, ") : Decimal(value) + u", "; };
  std::u16string sql =
      u"INSERT INTO telephone (individual_ref, organisation_ref, type, std_code, number, extension, main_number, "
      u"comments, valid_from, valid_to, Contact_Ref) VALUES (";
  sql += number_piece(individualRef);
  sql += number_piece(organisationRef);
  sql += number_piece(TeleType);
  sql += TrimmedOrNull(STD, u"Null, ");
  sql += TrimmedOrNull(*Number, u"Null, ");
  sql += TrimmedOrNull(Extension, u"Null, ");
  if (contacts::UpperCase(Main) == u"Y") {
    sql += u"'Y', ";
    const bool is_fax = contacts::LookupNumber(u"SELECT count(lookup_ref) FROM lookup WHERE lookup_ref = " +
                                               Decimal(TeleType) + u" AND lookup_code like 'FAX%'") != 0;
    ResetMainNumber(individualRef, organisationRef, is_fax);
  } else {
    sql += Main.empty() ? u"Null, " : u"'N', ";
  }
  sql += TrimmedOrNull(Comments, u"Null, ");
  sql += ValidFrom.empty()      ? std::u16string(u"Null, ")
         : IsGetDate(ValidFrom) ? std::u16string(u"GetDate(), ")
                                : Quoted(ValidFrom) + u", ";
  sql += ValidTo.empty()      ? std::u16string(u"Null,")
         : IsGetDate(ValidTo) ? std::u16string(u"GetDate(),")
                              : Quoted(ValidTo) + u",";
  sql += contactRef < 1 ? std::u16string(u"Null ") : Decimal(contactRef) + u" ";
  sql += u")";
  const Variant id = frame::InsertAndGetIdentity(sql, kNoConnection);
  last_sql_ = sql;
  return ToText(id);
}

void address::UpdateTelephoneNumber(const int32_t& TelephoneRef, const int32_t& TeleType, const int32_t& individualRef,
                                    const int32_t& organisationRef, const std::u16string& STD,
                                    const std::u16string& Number, const std::u16string& Extension,
                                    const std::u16string& Main, const std::u16string& ValidFrom,
                                    const std::u16string& ValidTo, const std::u16string& Comments,
                                    const std::u16string& connectionString) {
  const frame::WritingMember member({{STD, u"STD"},
                                     {Number, u"Number"},
                                     {Extension, u"Extension"},
                                     {ValidFrom, u"ValidFrom"},
                                     {ValidTo, u"ValidTo"},
                                     {Comments, u"Comments"}},
                                    connectionString);
  contacts::RequireRow(u"telephone", u"telephone_ref", TelephoneRef);
  RequireOwner(u"individual", u"individual_ref", individualRef);
  RequireOwner(u"organisation", u"organisation_ref", organisationRef);
  const std::u16string head = u"UPDATE telephone SET ";
  std::u16string sql = head;
  auto reference = [&](std::u16string_view column, int32_t value) {
    if (value != kLeaveReference) {
      sql += column;
      sql += value < 1 ? std::u16string(u" = Null, ") : u" = " + Decimal(value) + u", ";
    }
  };
  auto text = [&](std::u16string_view column, const std::u16string& value) {
    if (value != kLeaveText) {
      sql += column;
      sql += value.empty() ? std::u16string(u" = Null, ") : u" = " + Quoted(contacts::TrimSpaces(value)) + u", ";
    }
  };
  auto validity = [&](std::u16string_view column, const std::u16string& value) {
    if (!value.empty() && value != kLeaveText) {
      sql += column;
      sql += IsGetDate(value) ? std::u16string(u" = GetDate(), ") : u" = " + Quoted(value) + u", ";
    }
  };
  reference(u" individual_ref", individualRef);
  reference(u" organisation_ref", organisationRef);
  reference(u"type", TeleType);
  text(u"std_code", STD);
  text(u"number", Number);
  text(u"extension", Extension);
  if (!Main.empty() && Main != kLeaveText) {
    if (contacts::UpperCase(Main) == u"Y") {
      sql += u"main_number = 'Y', ";
      const bool is_fax = !frame::LookupValue(u"SELECT lookup_ref FROM lookup WHERE lookup_ref = " + Decimal(TeleType) +
                                                  u" AND lookup_code like 'FAX%'",
                                              kNoConnection)
                               .IsBoolean();
      ResetMainNumber(individualRef, organisationRef, is_fax);
    } else {
      sql += u"main_number = 'N', ";
    }
  }
  text(u"comments", Comments);
  validity(u" valid_from", ValidFrom);
  validity(u" valid_to", ValidTo);
  if (sql.size() == head.size()) {
    Raise(err::kInvalidArgument, u"every column of telephone " + Decimal(TelephoneRef) + u" is left as it is");
  }
  sql.resize(sql.size() - 2);
  sql += u" WHERE telephone_ref = " + Decimal(TelephoneRef);
  frame::ExecuteSql(sql, kNoConnection);
  last_sql_ = sql;
}

}  // namespace tarnbeck
