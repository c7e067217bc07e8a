// Profile (INI) files: the stand-in for the Windows private profile functions. Texts are single-byte
// text of the ANSI code page (Windows-1252), as the "A" functions take them; each text ends at its
// first zero byte, as a C string does.
//
// File format and lookup rules:
//   - lines end in CR LF or LF; a line "[name]" opens a section (text after the "]" is ignored), a
//     line "key=value" is an entry of the section above it, a line starting with ";" is a comment;
//     leading and trailing blanks of names and values do not count;
//   - section and key names match without regard to case (Windows-1252 letters); the first section
//     and the first key of a name win;
//   - a value read is stripped of one pair of enclosing double or single quotes;
//   - a relative file name is taken in the folder named by the setting ProfileFolder (default: the
//     working directory); the name's characters are the code page's, stored as UTF-8 on disk.
// Writes read the file, change only the lines concerned and replace the file atomically (a crash
// leaves the old file or the new one); comments, blank lines, unknown lines, line endings and the
// order of everything else are kept. A new file is written with CR LF line ends. Calls are
// serialised within the process; writers in other processes are locked out for the time of a
// write by an advisory lock (flock) on the folder of the file (of the file a link names).
//
// Errors (tarnbeck::Error): 5 for an empty file name and for a section name, key or value that
// could not be read back as written (a line break anywhere, "]" in a section name, "=" in a key, a
// key starting with "[" or ";"); 75 when the file cannot be read or written, is not a regular file,
// or is larger than kMaxProfileFileBytes.
#ifndef TARNBECK_PLATFORM_PROFILE_FILE_H_
#define TARNBECK_PLATFORM_PROFILE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnbeck::platform {

inline constexpr size_t kMaxProfileFileBytes = size_t{64} << 20;

// GetPrivateProfileStringA for one key: copies the value of `key` in `section` of `file`, or
// `default_value` less its trailing spaces when there is no such entry, into `buffer`, truncated to
// `size` - 1 bytes and ended by a zero; returns the number of bytes copied before the zero. A
// missing file has no entries.
uint32_t GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view default_value,
                                 char* buffer, uint32_t size, std::string_view file);

// WritePrivateProfileStringA: with a key and a value, sets the entry (file and section created as
// needed); with a key and no value, removes every entry of that key from the section; with no key,
// removes the section with all its entries. Removing from a missing file does nothing.
void WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, std::string_view file);

// The path on disk of a profile file name (relative names resolved as above), in UTF-8.
std::string ProfilePath(std::string_view file);

}  // namespace tarnbeck::platform

#endif  // TARNBECK_PLATFORM_PROFILE_FILE_H_
