/*
 * Trims by narrowing a view: TrimSpaces copies the result into a new string, while TrimLineBlanks
 * returns a part of the caller's text, which must outlive it.
 */
#include "platform/trim_spaces.h"

namespace tarnbeck::platform {

std::u16string TrimSpaces(std::u16string_view text) {
  size_t begin = text.find_first_not_of(u' ');
  // Text of spaces alone ends here, so the search from the back surely finds a character.
  if (begin == std::u16string_view::npos) {
    return std::u16string();
  }
  size_t end = text.find_last_not_of(u' ');
  return std::u16string(text.substr(begin, end - begin + 1));
}

namespace {

template <typename Char>
std::basic_string_view<Char> TrimLine(std::basic_string_view<Char> text) {
  auto blank = [](Char c) { return c == Char(' ') || c == Char('\t'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (blank(text.back()) || text.back() == Char('\r'))) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string_view TrimLineBlanks(std::string_view text) { return TrimLine(text); }

std::u16string_view TrimLineBlanks(std::u16string_view text) { return TrimLine(text); }

}  // namespace tarnbeck::platform
