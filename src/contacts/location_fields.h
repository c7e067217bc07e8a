// The location columns that the address inserts and updates write, and the SQL literals of their
// values.
#ifndef TARNBECK_CONTACTS_LOCATION_FIELDS_H_
#define TARNBECK_CONTACTS_LOCATION_FIELDS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/sql_pieces.h"
#include "frame/writing_member.h"

namespace tarnbeck {
class address;
}  // namespace tarnbeck

namespace tarnbeck::contacts {

// A location row as an address member receives it; `display` and `country` are the member's
// written-back arguments.
struct LocationFields {
  std::u16string& display;
  const std::u16string& address1;
  const std::u16string& address2;
  const std::u16string& address3;
  const std::u16string& town;
  const std::u16string& county;
  const std::u16string& postcode;
  std::u16string& country;
  int32_t country_ref;
  int32_t region1;
  int16_t region2;
};

// The texts of an address member to check for U+0000 (frame::WritingMember), named as the members
// name them: Display, Address1, ..., Country, then Differentiator and Comments.
std::vector<frame::NamedText> LocationTexts(const LocationFields& fields, std::u16string_view differentiator,
                                            std::u16string_view comments);

// Builds `display` from the first address line, the town and the county when it is empty, and sets
// `country` to the country's name when `country_ref` > 0.
void CompleteLocation(address& self, const LocationFields& fields);

// The literal of a location text: the trimmed text quoted (in upper case when `upper`), or "null"
// for an empty one (a text of spaces is stored empty).
std::u16string TextOrNull(const std::u16string& value, bool upper = false);

// The literal of a reference: `value` in decimal, or "null" when it is below 1.
std::u16string NumberOrNull(int32_t value);

// TextOrNull and NumberOrNull appended to `sql`, a value bound where there is one.
void AppendTextOrNull(BoundSql& sql, const std::u16string& value, bool upper = false);
void AppendNumberOrNull(BoundSql& sql, int32_t value);

}  // namespace tarnbeck::contacts

#endif  // TARNBECK_CONTACTS_LOCATION_FIELDS_H_
