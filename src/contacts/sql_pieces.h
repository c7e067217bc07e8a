// Pieces of the SQL texts that the contact records build by concatenation. Numbers are written in
// decimal without quotes; a text reaches SQL only through Quoted, between single quotes with its own
// single quotes doubled, so no posted value can end the literal.
#ifndef TARNBECK_CONTACTS_SQL_PIECES_H_
#define TARNBECK_CONTACTS_SQL_PIECES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/decimal.h"

namespace tarnbeck::contacts {

inline constexpr std::u16string_view kCrLf = u"\r\n";

// "'" + `text` with every single quote doubled + "'".
std::u16string Quoted(const std::u16string& text);

// True for "getdate()" in any letter case: the value asks for the database's current date.
bool IsGetDate(std::u16string_view value);

// The number a LookupValue of a count or a reference gives: its text as a 32-bit integer, 0 when
// nothing was found (false). Errors: 13 when the text is not a number, 6 when out of range.
int32_t LookupNumber(const std::u16string& sql);

}  // namespace tarnbeck::contacts

#endif  // TARNBECK_CONTACTS_SQL_PIECES_H_
