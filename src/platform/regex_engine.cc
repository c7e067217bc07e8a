#include "platform/regex_engine.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <locale.h>
#include <pcre2.h>

#include <algorithm>
#include <list>
#include <unordered_map>

#include "platform/settings_internal.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::platform {
namespace {

constexpr size_t kCacheEntries = 64;
constexpr uint32_t kDefaultMatchLimit = 10'000'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 8 * 1024 * 1024;

static_assert(sizeof(PCRE2_UCHAR16) == sizeof(char16_t));

PCRE2_SPTR16 Units(std::u16string_view text) { return reinterpret_cast<PCRE2_SPTR16>(text.data()); }

std::u16string PcreMessage(int code) {
  PCRE2_UCHAR16 buffer[256];
  int length = pcre2_get_error_message(code, buffer, sizeof(buffer) / sizeof(buffer[0]));
  if (length < 0) return u"error " + FromUtf8(std::to_string(code));
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(length));
}

int32_t PatternErrorNumber(int code) {
  switch (code) {
    case PCRE2_ERROR_MISSING_SQUARE_BRACKET:
      return kRegexExpectedBracket;
    case PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS:
      return kRegexExpectedParen;
    case PCRE2_ERROR_CLASS_RANGE_ORDER:
    case PCRE2_ERROR_CLASS_INVALID_RANGE:
      return kRegexInvalidRange;
    case PCRE2_ERROR_QUANTIFIER_OUT_OF_ORDER:
    case PCRE2_ERROR_QUANTIFIER_TOO_BIG:
    case PCRE2_ERROR_QUANTIFIER_INVALID:
      return kRegexUnexpectedQuantifier;
    default:
      return kRegexSyntaxError;
  }
}

std::u16string_view PatternErrorTitle(int32_t number) {
  switch (number) {
    case kRegexExpectedBracket:
      return u"Expected ']' in regular expression";
    case kRegexExpectedParen:
      return u"Expected ')' in regular expression";
    case kRegexInvalidRange:
      return u"Invalid range in character set";
    case kRegexUnexpectedQuantifier:
      return u"Unexpected quantifier";
    default:
      return u"Syntax error in regular expression";
  }
}

// Character tables of the "C" locale with the Latin-1 letters (U+00C0 to U+00DE, less U+00D7, and
// their lower-case forms) added to the case pairs, so that caseless matching folds them as the
// platform does; the character classes (\w, \d, \s, POSIX) stay ASCII. Built once, kept for the life
// of the process (compiled patterns refer to them). Null (PCRE2's built-in tables) if they cannot be
// built.
const uint8_t* CaseTables() {
  static const uint8_t* const tables = [] {
    // The tables are made from the calling thread's ctype locale: make it "C" for the call.
    locale_t c_locale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    if (c_locale == static_cast<locale_t>(0)) return static_cast<const uint8_t*>(nullptr);
    locale_t previous = uselocale(c_locale);
    uint8_t* made = const_cast<uint8_t*>(pcre2_maketables_16(nullptr));
    uselocale(previous);
    freelocale(c_locale);
    // The first 256 bytes map to lower case, the next 256 to the other case.
    constexpr size_t kLower = 0;
    constexpr size_t kFlip = 256;
    if (made == nullptr || made[kLower + 'A'] != 'a' || made[kFlip + 'a'] != 'A' || made[kFlip + 'A'] != 'a') {
      return static_cast<const uint8_t*>(made);
    }
    for (int upper = 0xC0; upper <= 0xDE; ++upper) {
      if (upper == 0xD7) continue;
      const int lower = upper + 0x20;
      made[kLower + upper] = static_cast<uint8_t>(lower);
      made[kFlip + upper] = static_cast<uint8_t>(lower);
      made[kFlip + lower] = static_cast<uint8_t>(upper);
    }
    return static_cast<const uint8_t*>(made);
  }();
  return tables;
}

// The pattern with the escapes that PCRE2 reads otherwise than the platform rewritten to the
// platform's meaning: \v is the vertical tab alone, and an escaped letter that the platform does not
// know (\A, \z, \e, \h, \Q, \p, ...) is the letter. Both become two-digit hexadecimal escapes, which
// cannot run into what follows. Other escapes are kept as they are.
std::u16string PlatformEscapes(std::u16string_view pattern) {
  static constexpr std::u16string_view kPlainLetters = u"aeAzZGKhHVRNXgkoQEpPC";
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(pattern.size() + 8);
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    if (c != u'\\' || i + 1 == pattern.size()) {
      out += c;
      continue;
    }
    const char16_t next = pattern[++i];
    const char16_t code = next == u'v' ? u'\x0B' : next;
    if (next == u'v' || kPlainLetters.find(next) != std::u16string_view::npos) {
      out += u"\\x";
      out += kHex[code >> 4];
      out += kHex[code & 0xF];
    } else {
      out += c;
      out += next;
    }
  }
  return out;
}

struct Compiled {
  pcre2_code_16* code = nullptr;
  bool jit = false;
  // The one-search form "[^]*?(?:PATTERN)", anchored, made when a search first needs it; null until
  // then, and when the pattern cannot take that form (whole_tried).
  pcre2_code_16* whole = nullptr;
  bool whole_jit = false;
  bool whole_tried = false;
};

// Whether "[^]*?(?:PATTERN)" anchored finds what PATTERN unanchored finds, start position by start
// position in the same order. Not so with PCRE2's own syntax for backtracking verbs ("(*PRUNE)",
// "(*SKIP)" act on the start position) or a recursion into the whole pattern, which would take the
// prefix in; checked by text, so a literal "(*" in a class is turned away too, which costs only speed.
bool TakesTheOneSearchForm(std::u16string_view translated) {
  for (std::u16string_view marker : {u"(*", u"(?R", u"(?0", u"\\g<0>", u"\\g'0'", u"\\g0", u"\\g{0}"}) {
    if (translated.find(marker) != std::u16string_view::npos) return false;
  }
  return true;
}

// One thread's compiled patterns, most recently used first, and its match resources.
class Cache {
 public:
  Cache() {
    compile_context_ = pcre2_compile_context_create_16(nullptr);
    match_context_ = pcre2_match_context_create_16(nullptr);
    match_data_ = pcre2_match_data_create_16(1, nullptr);
    if (compile_context_ == nullptr || match_context_ == nullptr || match_data_ == nullptr) Free();
    if (compile_context_ != nullptr) {
      pcre2_set_newline_16(compile_context_, PCRE2_NEWLINE_LF);
      // An escaped letter or digit without a meaning (\y, \q) is that character, as on the platform.
      pcre2_set_compile_extra_options_16(compile_context_, PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL);
      pcre2_set_character_tables_16(compile_context_, CaseTables());
    }
    if (match_context_ != nullptr) pcre2_set_heap_limit_16(match_context_, kHeapLimitKiB);
  }
  ~Cache() {
    Clear();
    Free();
  }
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  Compiled& Get(std::u16string_view pattern, RegexOptions options) {
    if (match_data_ == nullptr) Raise(err::kOutOfMemory, u"no memory for a regular expression");
    // The key is built in a buffer kept for the thread, so that a cached pattern costs no allocation.
    key_.assign(1, static_cast<char16_t>(u'0' + (options.ignore_case ? 1 : 0) + (options.multi_line ? 2 : 0)));
    key_ += pattern;
    if (auto found = index_.find(key_); found != index_.end()) {
      entries_.splice(entries_.begin(), entries_, found->second);
      return found->second->second;
    }
    Compiled compiled = Compile(pattern, options);
    if (entries_.size() >= kCacheEntries) {
      index_.erase(entries_.back().first);
      Release(entries_.back().second);
      entries_.pop_back();
    }
    entries_.emplace_front(key_, compiled);
    index_.emplace(entries_.front().first, entries_.begin());
    return entries_.front().second;
  }

  // One budget covers the whole search: PCRE2 spends its match limit afresh at every start position,
  // so an unanchored search is given a share of the budget per start position small enough that all
  // of them together stay within half of it. Most searches end there, with PCRE2's start-of-match
  // optimisations. A search that runs out of its share at some start is run again as one anchored
  // match of "[^]*?(?:PATTERN)", whose single limit counts every start position: the rest of the
  // budget, plus one step for each position the lazy prefix moves over.
  bool Search(Compiled& compiled, std::u16string_view pattern, RegexOptions options, std::u16string_view text) {
    const uint64_t budget = RegexMatchLimit();
    const uint64_t starts = static_cast<uint64_t>(text.size()) + 1;
    const uint64_t share = std::max<uint64_t>(1, budget / (2 * starts));
    const int rc = Run(compiled.code, compiled.jit, text, share);
    if (rc != PCRE2_ERROR_MATCHLIMIT) return Outcome(rc);
    const uint64_t spent = std::min(budget / 2, share * starts);
    return SearchAsOne(compiled, pattern, options, text, budget - spent + starts);
  }

  // The whole search as one anchored match with `limit` steps; a pattern that cannot take that form
  // is searched unanchored with the limit shared out evenly among the start positions.
  bool SearchAsOne(Compiled& compiled, std::u16string_view pattern, RegexOptions options, std::u16string_view text,
                   uint64_t limit) {
    if (!compiled.whole_tried) {
      compiled.whole_tried = true;
      const std::u16string translated = PlatformEscapes(pattern);
      if (TakesTheOneSearchForm(translated)) {
        compiled.whole = CompileWhole(translated, options, compiled.code);
        compiled.whole_jit = compiled.whole != nullptr && pcre2_jit_compile_16(compiled.whole, PCRE2_JIT_COMPLETE) == 0;
      }
    }
    if (compiled.whole == nullptr) {
      const uint64_t starts = static_cast<uint64_t>(text.size()) + 1;
      return Outcome(Run(compiled.code, compiled.jit, text, std::max<uint64_t>(1, limit / starts)));
    }
    return Outcome(Run(compiled.whole, compiled.whole_jit, text, limit));
  }

  void Clear() {
    for (auto& entry : entries_) Release(entry.second);
    entries_.clear();
    index_.clear();
  }

 private:
  Compiled Compile(std::u16string_view pattern, RegexOptions options) {
    const uint32_t flags = Flags(options);
    // A lone "\" at the end escapes nothing: an error, as on the platform (the literal-escape option
    // would take it as a backslash).
    const size_t trailing = pattern.size() - std::min(pattern.size(), pattern.find_last_not_of(u'\\') + 1);
    if (trailing % 2 == 1) {
      throw Error(kRegexSyntaxError, std::u16string(PatternErrorTitle(kRegexSyntaxError)) +
                                         u": \\ at end of pattern at offset " +
                                         FromUtf8(std::to_string(pattern.size())));
    }
    int error = 0;
    PCRE2_SIZE offset = 0;
    Compiled compiled;
    const std::u16string translated = PlatformEscapes(pattern);
    compiled.code = pcre2_compile_16(Units(translated), translated.size(), flags, &error, &offset, compile_context_);
    if (compiled.code == nullptr) {
      if (error == PCRE2_ERROR_NOMEMORY || error == PCRE2_ERROR_HEAP_FAILED) {
        Raise(err::kOutOfMemory, u"compiling a regular expression");
      }
      const int32_t number = PatternErrorNumber(error);
      throw Error(number, std::u16string(PatternErrorTitle(number)) + u": " + PcreMessage(error) + u" at offset " +
                              FromUtf8(std::to_string(offset)));
    }
    compiled.jit = pcre2_jit_compile_16(compiled.code, PCRE2_JIT_COMPLETE) == 0;
    return compiled;
  }

  // "[^]*?(?:PATTERN)" compiled anchored with the options of `plain`, or null when it does not compile
  // or does not have the same groups.
  pcre2_code_16* CompileWhole(const std::u16string& translated, RegexOptions options, const pcre2_code_16* plain) {
    const std::u16string whole = u"[^]*?(?:" + translated + u")";
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code_16* code = pcre2_compile_16(Units(whole), whole.size(), Flags(options) | PCRE2_ANCHORED, &error,
                                           &offset, compile_context_);
    uint32_t groups = 0;
    uint32_t plain_groups = 0;
    if (code != nullptr && (pcre2_pattern_info_16(code, PCRE2_INFO_CAPTURECOUNT, &groups) != 0 ||
                            pcre2_pattern_info_16(plain, PCRE2_INFO_CAPTURECOUNT, &plain_groups) != 0 ||
                            groups != plain_groups)) {
      pcre2_code_free_16(code);
      code = nullptr;
    }
    return code;
  }

  // pcre2_match over the whole text with `limit` steps (saturated at PCRE2's largest); its return code.
  int Run(const pcre2_code_16* code, bool jit, std::u16string_view text, uint64_t limit) {
    pcre2_set_match_limit_16(match_context_, static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX)));
    if (jit && jit_stack_ == nullptr) {
      jit_stack_ = pcre2_jit_stack_create_16(kJitStackStart, kJitStackMax, nullptr);
      if (jit_stack_ == nullptr) Raise(err::kOutOfMemory, u"no memory for a regular expression");
      pcre2_jit_stack_assign_16(match_context_, nullptr, jit_stack_);
    }
    return pcre2_match_16(code, Units(text), text.size(), 0, 0, match_data_, match_context_);
  }

  // The answer a return code of pcre2_match gives. Errors: 28 for a limit reached, 7 for no memory.
  static bool Outcome(int rc) {
    if (rc >= 0) return true;
    switch (rc) {
      case PCRE2_ERROR_NOMATCH:
        return false;
      case PCRE2_ERROR_MATCHLIMIT:
      case PCRE2_ERROR_DEPTHLIMIT:
      case PCRE2_ERROR_HEAPLIMIT:
      case PCRE2_ERROR_JIT_STACKLIMIT:
        throw Error(kRegexTooComplex,
                    u"Out of stack space: the regular expression needs more backtracking on this text than the "
                    u"limit allows (" +
                        PcreMessage(rc) + u")");
      case PCRE2_ERROR_NOMEMORY:
        Raise(err::kOutOfMemory, u"matching a regular expression");
      default:
        Raise(err::kInternal, u"matching a regular expression: " + PcreMessage(rc));
    }
  }

  static uint32_t Flags(RegexOptions options) {
    uint32_t flags = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_UTF |
                     PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C;
    if (options.ignore_case) flags |= PCRE2_CASELESS;
    flags |= options.multi_line ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
    return flags;
  }

  static void Release(Compiled& compiled) {
    pcre2_code_free_16(compiled.code);
    pcre2_code_free_16(compiled.whole);
    compiled.code = nullptr;
    compiled.whole = nullptr;
  }

  void Free() {
    pcre2_jit_stack_free_16(jit_stack_);
    pcre2_match_data_free_16(match_data_);
    pcre2_match_context_free_16(match_context_);
    pcre2_compile_context_free_16(compile_context_);
    jit_stack_ = nullptr;
    match_data_ = nullptr;
    match_context_ = nullptr;
    compile_context_ = nullptr;
  }

  std::u16string key_;  // the options and the pattern of the latest Get
  std::list<std::pair<std::u16string, Compiled>> entries_;
  std::unordered_map<std::u16string_view, std::list<std::pair<std::u16string, Compiled>>::iterator> index_;
  pcre2_compile_context_16* compile_context_ = nullptr;
  pcre2_match_context_16* match_context_ = nullptr;
  pcre2_match_data_16* match_data_ = nullptr;
  pcre2_jit_stack_16* jit_stack_ = nullptr;
};

Cache& ThreadCache() {
  thread_local Cache cache;
  return cache;
}

struct CachedLimit {
  uint64_t generation = 0;
  uint32_t limit = kDefaultMatchLimit;
};

}  // namespace

uint32_t RegexMatchLimit() {
  thread_local CachedLimit cached;
  const uint64_t generation = SettingsGeneration();
  if (cached.generation != generation) {
    // RegExMatchLimit: backtracking steps one match may take, 1 to 4,000,000,000; default 10,000,000.
    cached.limit = static_cast<uint32_t>(WholeNumberSetting("RegExMatchLimit", kDefaultMatchLimit, 1, 4'000'000'000));
    cached.generation = generation;
  }
  return cached.limit;
}

bool RegexTest(std::u16string_view pattern, std::u16string_view text, RegexOptions options) {
  Cache& cache = ThreadCache();
  return cache.Search(cache.Get(pattern, options), pattern, options, text);
}

bool RegexTestAsOneSearch(std::u16string_view pattern, std::u16string_view text, RegexOptions options) {
  Cache& cache = ThreadCache();
  const uint64_t limit = RegexMatchLimit();
  return cache.SearchAsOne(cache.Get(pattern, options), pattern, options, text, limit + text.size() + 1);
}

void ClearRegexCache() { ThreadCache().Clear(); }

}  // namespace tarnbeck::platform
