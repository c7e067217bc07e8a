// Trimming of the space character, as the platform's Trim does it.
#ifndef TARNBECK_PLATFORM_TRIM_SPACES_H_
#define TARNBECK_PLATFORM_TRIM_SPACES_H_

#include <string>
#include <string_view>

namespace tarnbeck::platform {

// `text` without leading and trailing spaces (only U+0020; tabs and line ends stay).
std::u16string TrimSpaces(std::u16string_view text);

}  // namespace tarnbeck::platform

#endif  // TARNBECK_PLATFORM_TRIM_SPACES_H_
