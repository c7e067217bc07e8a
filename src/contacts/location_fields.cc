/*
 * Fills in a location's derived fields and turns its values into SQL, either as literal strings or
 * as pieces appended to a BoundSql. Both forms follow the same rules: an empty text or a number
 * below 1 becomes null, and any other text is trimmed and, on request, upper-cased.
 * CompleteLocation has to run before a statement is built from the fields, because the statement
 * takes the display and country as they stand then.
 */
#include "contacts/location_fields.h"

#include "contacts/owner_kind.h"
#include "contacts/sql_pieces.h"
#include "contacts/text_ops.h"
#include "tarnbeck/address.h"

namespace tarnbeck::contacts {

std::vector<frame::NamedText> LocationTexts(const LocationFields& fields, std::u16string_view differentiator,
                                            std::u16string_view comments) {
  // Comments must stay last: the update members insert ValidFrom and ValidTo just before the final
  // element.
  return {{fields.display, u"Display"},   {fields.address1, u"Address1"}, {fields.address2, u"Address2"},
          {fields.address3, u"Address3"}, {fields.town, u"Town"},         {fields.county, u"County"},
          {fields.postcode, u"Postcode"}, {fields.country, u"Country"},   {differentiator, u"Differentiator"},
          {comments, u"Comments"}};
}

// The struct is const, but its display and country are references, so these assignments reach the
// caller's strings.
void CompleteLocation(address& self, const LocationFields& fields) {
  if (fields.display.empty()) {
    fields.display = self.DisplayAddressName(fields.address1, fields.town, fields.county);
  }
  if (fields.country_ref > 0) {
    fields.country = CountryName(fields.country_ref);
  }
}

std::u16string TextOrNull(const std::u16string& value, bool upper) {
  if (value.empty()) {
    return u"null";
  }
  const std::u16string trimmed = TrimSpaces(value);
  return Quoted(upper ? UpperCase(trimmed) : trimmed);
}

// For example, 0 and -3 give null, while 7 gives 7.
std::u16string NumberOrNull(int32_t value) { return value < 1 ? std::u16string(u"null") : Decimal(value); }

void AppendTextOrNull(BoundSql& sql, const std::u16string& value, bool upper) {
  if (value.empty()) {
    sql.Sql(u"null");
    return;
  }
  const std::u16string trimmed = TrimSpaces(value);
  sql.Text(upper ? UpperCase(trimmed) : trimmed);
}

void AppendNumberOrNull(BoundSql& sql, int32_t value) {
  if (value < 1) {
    sql.Sql(u"null");
  } else {
    sql.Number(value);
  }
}

}  // namespace tarnbeck::contacts
