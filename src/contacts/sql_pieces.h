// Pieces of the SQL texts that the contact records build by concatenation. Numbers are written in
// decimal without quotes; a text reaches SQL only through Quoted, between single quotes with its own
// single quotes doubled, so no posted value can end the literal.
#ifndef TARNBECK_CONTACTS_SQL_PIECES_H_
#define TARNBECK_CONTACTS_SQL_PIECES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/decimal.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::contacts {

inline constexpr std::u16string_view kCrLf = u"\r\n";

// "'" + `text` with every single quote doubled + "'".
std::u16string Quoted(const std::u16string& text);

// True for "getdate()" in any letter case: the value asks for the database's current date.
bool IsGetDate(std::u16string_view value);

// The number a LookupValue of a count or a reference gives: its text as a 32-bit integer, 0 when
// nothing was found (false). Errors: 13 when the text is not a number, 6 when out of range.
int32_t LookupNumber(const std::u16string& sql);

// One statement built two ways at once: text() with its values written in (Decimal, Quoted), the
// text LastSql shows and an engine without prepared statements runs; and parameterised(), the same
// text with a '?' for each value, and values() to bind to them in order. The embedded engine runs
// the parameterised form, so that the statement is prepared once per connection and only bound
// afterwards; the two forms give the same rows and changes.
class BoundSql {
 public:
  BoundSql() = default;
  explicit BoundSql(std::u16string_view sql) { Sql(sql); }

  // SQL written alike in both forms.
  BoundSql& Sql(std::u16string_view sql);
  // The number in decimal / a parameter bound to it.
  BoundSql& Number(int32_t value);
  // Quoted(value) / a parameter bound to the text.
  BoundSql& Text(const std::u16string& value);

  const std::u16string& text() const { return text_; }
  const std::u16string& parameterised() const { return parameterised_; }
  const std::vector<Variant>& values() const { return values_; }

 private:
  std::u16string text_;
  std::u16string parameterised_;
  std::vector<Variant> values_;
};

// As LookupNumber(sql.text()) on the stored connection string.
int32_t LookupNumber(const BoundSql& sql);
// As frame::LookupText(sql.text(), "").
Variant LookupText(const BoundSql& sql);
// As frame::ExecuteSql(sql.text(), "").
void ExecuteSql(const BoundSql& sql);
// As frame::InsertAndGetIdentity(sql.text(), ""): the new row's identity, false when the insert
// failed (any failure reads as "no identity").
Variant InsertAndGetIdentity(const BoundSql& sql);

}  // namespace tarnbeck::contacts

#endif  // TARNBECK_CONTACTS_SQL_PIECES_H_
