#include "contacts/text_ops.h"

namespace tarnbeck::contacts {

namespace {

// Latin Extended-A pairs the letters as (upper, lower) at (even, odd) code points, except in
// U+0139..U+0148 and U+0179..U+017E where the upper case is odd.
bool ExtendedAUpperIsOdd(char16_t c) { return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E); }

bool ExtendedAPaired(char16_t c) {
  return c >= 0x100 && c <= 0x17E && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x178;
}

}  // namespace

char16_t UpperChar(char16_t c) {
  if (c < 0x80) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  }
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
    return static_cast<char16_t>(c - 32);
  }
  if (c == 0xFF) {
    return 0x178;
  }
  if (ExtendedAPaired(c)) {
    bool odd = (c & 1) != 0;
    bool is_lower = ExtendedAUpperIsOdd(c) ? !odd : odd;
    return is_lower ? static_cast<char16_t>(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9) {
    return c == 0x3C2 ? char16_t{0x3A3} : static_cast<char16_t>(c - 32);
  }
  if (c >= 0x430 && c <= 0x44F) {
    return static_cast<char16_t>(c - 32);
  }
  if (c >= 0x450 && c <= 0x45F) {
    return static_cast<char16_t>(c - 80);
  }
  return c;
}

std::u16string UpperCase(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    c = UpperChar(c);
  }
  return out;
}

}  // namespace tarnbeck::contacts
