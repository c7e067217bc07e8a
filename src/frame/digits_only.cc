/*
 * Keeps, in order, the characters whose AnsiCode is 48 to 57; an empty text gives an empty string.
 */
#include "frame/digits_only.h"

#include "platform/codepage1252.h"

namespace tarnbeck::frame {

Variant DigitsOnly(const std::u16string& text) {
  std::u16string digits;
  digits.reserve(text.size());
  for (char16_t c : text) {
    const uint8_t code = platform::AnsiCode(c);
    if (code >= 48 && code <= 57) digits += c;
  }
  return Variant(std::move(digits));
}

}  // namespace tarnbeck::frame
