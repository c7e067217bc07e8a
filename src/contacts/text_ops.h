// Text operations of the contact records: trimming of spaces, letter case and replacement, as the
// platform's Trim, UCase and Replace do them.
#ifndef TARNBECK_CONTACTS_TEXT_OPS_H_
#define TARNBECK_CONTACTS_TEXT_OPS_H_

#include <string>
#include <string_view>

#include "platform/replace_all.h"
#include "platform/trim_spaces.h"

namespace tarnbeck::contacts {

// Spaces are trimmed as everywhere in the library (platform/trim_spaces.h).
using platform::TrimSpaces;

// Upper case, one code unit for one: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters
// change; every other code unit stays.
char16_t UpperChar(char16_t c);
std::u16string UpperCase(std::u16string_view text);

// Replacement as everywhere in the library (platform/replace_all.h).
using platform::ReplaceAll;

}  // namespace tarnbeck::contacts

#endif  // TARNBECK_CONTACTS_TEXT_OPS_H_
