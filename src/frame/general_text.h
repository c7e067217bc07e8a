// The `general` module's text helpers.
#ifndef TARNBECK_FRAME_GENERAL_TEXT_H_
#define TARNBECK_FRAME_GENERAL_TEXT_H_

#include <cstdint>
#include <string>

namespace tarnbeck::frame {

// `text` safe inside HTML text or an attribute value: the pair 194,160 (a UTF-8 no-break space read
// as single bytes) becomes a space, then " & < > become entities and every code-page code below 32
// or above 127 becomes "&#code;". Single quotes stay. Errors: 6 for a text over 32,767 characters.
std::u16string HtmlEncode(const std::u16string& text);

// True when value AND mask is not zero.
bool BitIsSet(int16_t value, int16_t mask);

// A quick syntactic check: an "@" at position 2 or later, a "." after it, and two or three
// characters after the last ".".
bool IsValidEmail(const std::u16string& address);

}  // namespace tarnbeck::frame

#endif  // TARNBECK_FRAME_GENERAL_TEXT_H_
