// Regular expressions with the syntax and behaviour of the platform's script regular-expression
// object (close to ECMAScript 3), on PCRE2's 16-bit library: patterns and texts are UTF-16 code units,
// as the platform's strings are.
//
// Options that give the platform's behaviour:
//   - no UTF mode: a surrogate pair is two units, as the platform sees it; \w, \d, \s and \b are
//     ASCII classes (\s also matches \v and \f);
//   - "." matches anything but a line feed; "$" matches only at the very end unless multi-line;
//     "^" and "$" at each line feed when multi-line;
//   - \uhhhh and \xhh escapes (PCRE2_ALT_BSUX), a "\u" or "\x" without its digits is the letter;
//   - "[]" matches nothing and "[^]" any character (PCRE2_ALLOW_EMPTY_CLASS);
//   - a back-reference to a group that took no part matches the empty text
//     (PCRE2_MATCH_UNSET_BACKREF);
//   - an escaped letter without a meaning on the platform, such as \y, \q, or \A, \z, \e, \h, \Q, \p
//     that PCRE2 would read as anchors, classes or quoting, is the letter
//     (PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL, and the pattern rewritten for the escapes PCRE2 knows);
//     \v is the vertical tab alone.
// Remaining differences from the platform's engine:
//   - PCRE2 accepts syntax the platform refuses (look-behind, named and atomic groups, possessive
//     quantifiers, inline options such as (?i)); patterns the platform accepts mean the same here,
//     except:
//   - a back-reference number above the group count, such as \8 with no 8th group, is an octal or a
//     literal digit escape on the platform and an error here (octal escapes \0..\377 otherwise agree);
//   - a quantifier on a look-ahead, such as (?=a)*, is accepted by both but may repeat differently;
//   - case-insensitive matching folds the ASCII letters and the Latin-1 letters U+00C0 to U+00DE
//     (less U+00D7) with their lower-case forms; the platform folds all letters, so other letters
//     (U+00FF with U+0178, Greek, Cyrillic, ...) match only in their own case here;
//   - the platform's Test and Execute differ only in what they return, so a test runs one match;
//   - the offset in an invalid pattern's message counts in the pattern as rewritten above (each
//     rewritten escape is four units long).
// Matching is bounded: a search that needs more than the match limit (setting RegExMatchLimit,
// default 10,000,000 backtracking steps, for the whole search of one call over every start position,
// plus a step for each position of the text) or more than 64 MiB of backtracking memory stops with
// error 28 instead of running on. A pattern with PCRE2's own backtracking verbs ("(*PRUNE)" and the
// like) or a recursion into the whole pattern gets the same total shared evenly among the start
// positions.
#ifndef TARNBECK_PLATFORM_REGEX_ENGINE_H_
#define TARNBECK_PLATFORM_REGEX_ENGINE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnbeck::platform {

struct RegexOptions {
  bool ignore_case = false;
  bool multi_line = false;
  friend bool operator==(const RegexOptions&, const RegexOptions&) = default;
};

// Error numbers of the platform's regular-expression object.
inline constexpr int32_t kRegexSyntaxError = 5017;           // Syntax error in regular expression
inline constexpr int32_t kRegexUnexpectedQuantifier = 5018;  // Unexpected quantifier
inline constexpr int32_t kRegexExpectedBracket = 5019;       // Expected ']' in regular expression
inline constexpr int32_t kRegexExpectedParen = 5020;         // Expected ')' in regular expression
inline constexpr int32_t kRegexInvalidRange = 5021;          // Invalid range in character set
inline constexpr int32_t kRegexTooComplex = 28;              // Out of stack space

// True when `pattern` matches somewhere in `text`. Compiled patterns are cached per thread (the 64
// most recently used pattern and option pairs).
// Errors (tarnbeck::Error): 5017 to 5021 for an invalid pattern, with PCRE2's message and the
// offset; 28 when the match limit or the memory limit is reached; 7 when memory runs out.
bool RegexTest(std::u16string_view pattern, std::u16string_view text, RegexOptions options = {});

// RegexTest's answer, always by the search that RegexTest falls back to when a start position needs
// more than its share of the budget: one anchored match that moves over the start positions itself.
// For tests, which hold both searches to the same answers.
bool RegexTestAsOneSearch(std::u16string_view pattern, std::u16string_view text, RegexOptions options = {});

// Forgets this thread's compiled patterns (tests and benchmarks measure the compile cost with it).
void ClearRegexCache();

// The match limit in force (the setting RegExMatchLimit, read again after ReloadSettings).
uint32_t RegexMatchLimit();

}  // namespace tarnbeck::platform

#endif  // TARNBECK_PLATFORM_REGEX_ENGINE_H_
