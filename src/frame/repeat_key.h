// The `general` module's key stretching for the string cipher.
#ifndef TARNBECK_FRAME_REPEAT_KEY_H_
#define TARNBECK_FRAME_REPEAT_KEY_H_

#include <string>
#include <string_view>

namespace tarnbeck::frame {

// `key` repeated the fewest whole times that make it longer than `text`: at least once, and character
// i (from 0) is key[i mod key length]. The result is built in one allocation.
// Errors: 5 for an empty key, which no number of repeats can stretch.
std::u16string RepeatKey(std::u16string_view text, std::u16string_view key);

}  // namespace tarnbeck::frame

#endif  // TARNBECK_FRAME_REPEAT_KEY_H_
