#include "frame/repeat_key.h"

#include "tarnbeck/error.h"

namespace tarnbeck::frame {

std::u16string RepeatKey(std::u16string_view text, std::u16string_view key) {
  if (key.empty()) {
    Raise(err::kInvalidArgument, u"the key to repeat is empty");
  }
  // The key is appended while the result is not longer than the text.
  const size_t copies = text.size() / key.size() + 1;
  std::u16string stretched;
  stretched.reserve(copies * key.size());
  for (size_t i = 0; i < copies; ++i) {
    stretched.append(key);
  }
  return stretched;
}

}  // namespace tarnbeck::frame
