#include "platform/trim_spaces.h"

namespace tarnbeck::platform {

std::u16string TrimSpaces(std::u16string_view text) {
  size_t begin = text.find_first_not_of(u' ');
  if (begin == std::u16string_view::npos) {
    return std::u16string();
  }
  size_t end = text.find_last_not_of(u' ');
  return std::u16string(text.substr(begin, end - begin + 1));
}

}  // namespace tarnbeck::platform
