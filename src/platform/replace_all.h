// Replacement of every occurrence of a text, as the platform's Replace does it.
#ifndef TARNBECK_PLATFORM_REPLACE_ALL_H_
#define TARNBECK_PLATFORM_REPLACE_ALL_H_

#include <string>
#include <string_view>

namespace tarnbeck::platform {

// Every non-overlapping occurrence of `find`, left to right, replaced by `replacement` (which is not
// searched again). An empty `find` changes nothing.
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view find, std::u16string_view replacement);

}  // namespace tarnbeck::platform

#endif  // TARNBECK_PLATFORM_REPLACE_ALL_H_
