// Random names for temporary files, as the scripting runtime's GetTempName gives them, and atomic
// replacement of a file through a sibling temporary file.
#ifndef TARNBECK_PLATFORM_TEMP_NAMES_H_
#define TARNBECK_PLATFORM_TEMP_NAMES_H_

#include <string>
#include <string_view>

namespace tarnbeck::platform {

// "rad" + five upper-case hexadecimal digits + ".tmp" ("radB93C4.tmp"). The five digits of
// successive names in one process run through all 2^20 values before one repeats; their order is
// unpredictable. Safe to call from any thread.
std::u16string TempName();

// The file a chain of symbolic links at `path` ends in (relative links taken from the link's folder;
// at most 40 links followed); `path` itself when it is no link.
std::string FinalTarget(const std::string& path);

// Replaces the file at `path` by `bytes` so that a crash at any moment leaves either the old file or
// the new one: the bytes go to a sibling temporary file, which is flushed to disk (fsync) and
// renamed onto `path`; then the folder is flushed. A symbolic link at `path` is followed, so the file
// it names is replaced. The new file keeps the old one's permission bits (a new file gets 0666 less
// the umask). Returns 0, or the errno of the step that failed (the old file is then untouched).
int ReplaceFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace tarnbeck::platform

#endif  // TARNBECK_PLATFORM_TEMP_NAMES_H_
