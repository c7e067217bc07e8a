// The `general` module's DigitsOnly procedure.
#ifndef TARNBECK_FRAME_DIGITS_ONLY_H_
#define TARNBECK_FRAME_DIGITS_ONLY_H_

#include <string>

#include "tarnbeck/variant.h"

namespace tarnbeck::frame {

// A string variant of the characters of `text` whose ANSI code-page code is 48 to 57 (the digits 0
// to 9), in their order; every other character is dropped.
Variant DigitsOnly(const std::u16string& text);

}  // namespace tarnbeck::frame

#endif  // TARNBECK_FRAME_DIGITS_ONLY_H_
