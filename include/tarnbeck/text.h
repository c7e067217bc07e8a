// Text at the library's edges: the library keeps text as UTF-16 (std::u16string); files, the command
// line and the web site speak UTF-8.
#ifndef TARNBECK_TEXT_H_
#define TARNBECK_TEXT_H_

#include <string>
#include <string_view>

#include "tarnbeck/export.h"

namespace tarnbeck {

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
TARNBECK_EXPORT std::string ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16. A malformed sequence becomes U+FFFD.
TARNBECK_EXPORT std::u16string FromUtf8(std::string_view text);
// UTF-8 to UTF-16, refusing malformed text: false (with `out` unspecified) at the first malformed
// sequence, an encoded surrogate included.
TARNBECK_EXPORT bool TryFromUtf8(std::string_view text, std::u16string& out);

// ASCII-only letter case, for names of members, settings and identifiers.
TARNBECK_EXPORT char16_t AsciiLower(char16_t c);
TARNBECK_EXPORT bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);

}  // namespace tarnbeck

#endif  // TARNBECK_TEXT_H_
