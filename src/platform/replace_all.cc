/*
 * Copies the text in one pass, so "aaa" with "aa" replaced by "b" gives "ba".
 */
#include "platform/replace_all.h"

namespace tarnbeck::platform {

std::u16string ReplaceAll(std::u16string_view text, std::u16string_view find, std::u16string_view replacement) {
  // An empty search text matches without moving `from` forward, so the loop would never end.
  if (find.empty()) {
    return std::u16string(text);
  }
  std::u16string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find(find); at != std::u16string_view::npos; at = text.find(find, from)) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
    from = at + find.size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace tarnbeck::platform
