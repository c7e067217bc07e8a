// Texts of a page script that JSON can carry but UTF-8 cannot: a lone surrogate escape such as
// "\ud800" is valid JSON and stands for one UTF-16 unit, which the library's strings hold, but the
// JSON library refuses it. The reader rewrites such escapes, before parsing, into a marked form the
// library accepts, and the conversions to and from the library's strings undo it:
//
//   lone surrogate escape \udXXX   ->  U+FDD0 followed by U+E000 + (unit - 0xD800)
//   U+FDD0 itself (raw or escaped) ->  U+FDD0 twice
//
// U+FDD0 is a noncharacter, set aside for a program's internal use; doubling it keeps every text
// exact. Only string contents are rewritten; a surrogate pair stays as it is.
#ifndef TARNBECK_HOST_SCRIPT_TEXT_H_
#define TARNBECK_HOST_SCRIPT_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnbeck::host {

// The script text with its string contents in the marked form. `shifts` receives, for each rewrite,
// the offset just after it in the result and how many bytes longer the result is up to there, so that
// an offset in the result can be taken back to the script (ScriptOffset).
std::string MarkLoneSurrogates(std::string_view script, std::vector<std::pair<size_t, size_t>>& shifts);

// The offset in the script of `offset` in the marked text.
size_t ScriptOffset(size_t offset, const std::vector<std::pair<size_t, size_t>>& shifts);

// A marked string from the parsed script as the library's text: the lone surrogates restored.
std::u16string FromScriptText(std::string_view marked);

// The library's text in the marked form, for printing with UnmarkPrinted: UTF-8, with each lone
// surrogate and U+FDD0 marked as above.
std::string ToScriptText(std::u16string_view text);

// JSON printed from marked strings, with each marked lone surrogate written as its escape ("\ud800")
// and each doubled U+FDD0 as one: the text a JSON reader takes back to the same UTF-16 units.
std::string UnmarkPrinted(std::string_view printed);

}  // namespace tarnbeck::host

#endif  // TARNBECK_HOST_SCRIPT_TEXT_H_
