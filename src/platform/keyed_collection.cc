#include "tarnbeck/keyed_collection.h"

namespace tarnbeck::internal {

std::u16string FoldKey(std::u16string_view key) {
  std::u16string folded(key);
  for (char16_t& c : folded) {
    // A-Z, and the Latin-1 capitals U+00C0..U+00DE except the multiplication sign U+00D7.
    if ((c >= u'A' && c <= u'Z') || (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7)) {
      c = static_cast<char16_t>(c + 0x20);
    }
  }
  return folded;
}

}  // namespace tarnbeck::internal
