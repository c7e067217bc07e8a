// Trimming: of the space character, as the platform's Trim does it, and of the lines of the text
// files the platform reads (settings, profile and registry files).
#ifndef TARNBECK_PLATFORM_TRIM_SPACES_H_
#define TARNBECK_PLATFORM_TRIM_SPACES_H_

#include <string>
#include <string_view>

namespace tarnbeck::platform {

// `text` without leading and trailing spaces (only U+0020; tabs and line ends stay).
std::u16string TrimSpaces(std::u16string_view text);

// A line of a text file, or a part of one, without the blanks (spaces and tabs) at its start and the
// blanks and CRs (of a CR LF line end) at its end.
std::string_view TrimLineBlanks(std::string_view text);
std::u16string_view TrimLineBlanks(std::u16string_view text);

}  // namespace tarnbeck::platform

#endif  // TARNBECK_PLATFORM_TRIM_SPACES_H_
