#include "frame/general_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/codepage1252.h"
#include "tarnbeck/error.h"

namespace tarnbeck::frame {
namespace {

constexpr char16_t kCapitalACircumflex = 0x00C2;  // code-page code 194
constexpr char16_t kNoBreakSpace = 0x00A0;        // code-page code 160
constexpr size_t kMaxEncodedLength = 32767;       // positions are counted in a signed 16-bit integer

// What a character below 256 becomes: itself, or its entity. Eight code units each, so that a
// write of the whole slot is one copy and the length says how much of it counts.
struct AsciiForm {
  char16_t text[8];
  uint8_t length;
};

// The code-page code of a character from 128 up; Latin-1 letters and signs are their own code.
inline unsigned HighAnsiCode(char16_t c) { return (c >= 0xA0 && c <= 0xFF) ? c : platform::AnsiCode(c); }

// The entity of a character whose code-page code is `code` (128 to 255).
std::u16string NumericEntity(unsigned code) {
  return {u'&',
          u'#',
          static_cast<char16_t>(u'0' + code / 100),
          static_cast<char16_t>(u'0' + code / 10 % 10),
          static_cast<char16_t>(u'0' + code % 10),
          u';'};
}

struct AsciiForms {
  std::array<AsciiForm, 256> form{};
  AsciiForms() {
    for (unsigned c = 0; c < 256; ++c) {
      std::u16string entity;
      if (c < 32) {
        entity = u"&#" + std::u16string(c >= 10 ? 1 : 0, static_cast<char16_t>(u'0' + c / 10)) +
                 static_cast<char16_t>(u'0' + c % 10) + u";";
      } else if (c == '"') {
        entity = u"&quot;";
      } else if (c == '&') {
        entity = u"&amp;";
      } else if (c == '<') {
        entity = u"&lt;";
      } else if (c == '>') {
        entity = u"&gt;";
      } else if (c >= 128 && HighAnsiCode(static_cast<char16_t>(c)) >= 128) {
        entity = NumericEntity(HighAnsiCode(static_cast<char16_t>(c)));
      } else {  // plain, or not in the code page: counts as "?", which stays
        entity = std::u16string(1, static_cast<char16_t>(c));
      }
      std::copy(entity.begin(), entity.end(), form[c].text);
      form[c].length = static_cast<uint8_t>(entity.size());
    }
  }
};

const AsciiForms kAsciiForms;

// Sixteen code units; compiled to AVX2 or SSE2 by the clones below. No block is passed to or
// returned from a function (clang refuses that for the SSE2 clone, inlined or not): the helpers
// take the text's address and give scalars.
typedef uint16_t Block __attribute__((vector_size(32)));
// A block's lanes narrowed to one byte each: a 128-bit value leaves the vector register without a
// round trip through memory.
typedef uint8_t NarrowBlock __attribute__((vector_size(16)));

struct LaneWords {
  uint64_t low, high;
};

// Lanes (all ones) of characters that are not plain: below 32, above 127, " & < >.
//   c - 32 > 95 (unsigned)  <=>  c < 32 or c > 127;  (c | 4) == '&'  <=>  " or &;  (c | 2) == '>'  <=>  < or >
// Scalars are of the lane type, as clang requires for a vector operand.
#define TARNBECK_NOT_PLAIN(c)                                                                    \
  ((Block)(((c)-uint16_t{32}) > uint16_t{95}) | (Block)(((c) | uint16_t{4}) == uint16_t{u'&'}) | \
   (Block)(((c) | uint16_t{2}) == uint16_t{u'>'}))

// The not-plain lanes of the sixteen characters at `p`, narrowed.
[[gnu::always_inline]] inline LaneWords NotPlainLanes(const char16_t* p) {
  Block c;
  std::memcpy(&c, p, sizeof c);
  NarrowBlock narrow = __builtin_convertvector(TARNBECK_NOT_PLAIN(c), NarrowBlock);
  LaneWords words;
  std::memcpy(&words, &narrow, sizeof words);
  return words;
}

// Whether any of the thirty-two characters at `p` is not plain.
[[gnu::always_inline]] inline bool AnyNotPlainIn32(const char16_t* p) {
  Block a, b;
  std::memcpy(&a, p, sizeof a);
  std::memcpy(&b, p + 16, sizeof b);
  NarrowBlock narrow = __builtin_convertvector(TARNBECK_NOT_PLAIN(a) | TARNBECK_NOT_PLAIN(b), NarrowBlock);
  LaneWords words;
  std::memcpy(&words, &narrow, sizeof words);
  return (words.low | words.high) != 0;
}

#undef TARNBECK_NOT_PLAIN

inline bool IsPlain(char16_t c) { return static_cast<char16_t>(c - 32) <= 95 && (c | 4) != u'&' && (c | 2) != u'>'; }

[[gnu::always_inline]] inline bool AnyLane(LaneWords words) { return (words.low | words.high) != 0; }

// Sixteen code units from `p` to `w`.
[[gnu::always_inline]] inline void CopyBlock(char16_t* w, const char16_t* p) { std::memcpy(w, p, sizeof(Block)); }

// The position of the first set lane. REQUIRES: AnyLane(words).
[[gnu::always_inline]] inline size_t FirstLane(LaneWords words) {
  return words.low ? static_cast<size_t>(__builtin_ctzll(words.low)) / 8
                   : 8 + static_cast<size_t>(__builtin_ctzll(words.high)) / 8;
}

// An AVX2 copy beside the default one, chosen at load time. Not under ThreadSanitizer, whose
// runtime is not ready when the resolver runs at load.
#if defined(__SANITIZE_THREAD__)
#define TARNBECK_AVX2_CLONES
#else
#define TARNBECK_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

// The length of the run of plain characters at the start of [p, end).
TARNBECK_AVX2_CLONES size_t PlainPrefix(const char16_t* p, const char16_t* end) {
  const char16_t* start = p;
  // Two blocks a step while the text is plain; the block that is not is then found below.
  while (end - p >= 32 && !AnyNotPlainIn32(p)) p += 32;
  for (; end - p >= 16; p += 16) {
    LaneWords lanes = NotPlainLanes(p);
    if (AnyLane(lanes)) return static_cast<size_t>(p - start) + FirstLane(lanes);
  }
  while (p < end && IsPlain(*p)) ++p;
  return static_cast<size_t>(p - start);
}

// Writes what the character at `p` becomes; returns past what it consumed (two for the pair).
inline const char16_t* EncodeOne(const char16_t* p, const char16_t* end, char16_t*& w) {
  char16_t c = *p;
  if (c == kCapitalACircumflex && p + 1 != end && p[1] == kNoBreakSpace) {
    *w++ = u' ';
    return p + 2;
  }
  if (c < 256) {
    const AsciiForm& form = kAsciiForms.form[c];
    std::memcpy(w, form.text, sizeof form.text);
    w += form.length;
    return p + 1;
  }
  unsigned code = HighAnsiCode(c);
  if (code < 128) {  // not in the code page: counts as "?", which stays
    *w++ = c;
  } else {
    std::u16string entity = NumericEntity(code);
    std::memcpy(w, entity.data(), entity.size() * sizeof(char16_t));
    w += entity.size();
  }
  return p + 1;
}

// One bit a lane, lane i at bit i.
[[gnu::always_inline]] inline uint32_t LaneBits(LaneWords words) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kGather = 0x0102040810204080ULL;  // byte i of a 0/1 word lands on bit 56 + i
  return static_cast<uint32_t>(((words.low & kOnes) * kGather) >> 56) |
         static_cast<uint32_t>(((words.high & kOnes) * kGather) >> 56) << 8;
}

// Encodes [p, end) into `w`, which has room for the result plus sixteen code units; returns the end
// of what it wrote. A run of plain characters is one store of a whole block, of which only the run
// counts; the characters to encode in a block are found from its lane bits without reloading it, so
// that one run does not wait on the last. While two blocks remain every such store reads inside
// the text; the rest goes one character at a time.
TARNBECK_AVX2_CLONES char16_t* EncodeAll(const char16_t* p, const char16_t* end, char16_t* w) {
  while (end - p >= 32) {
    LaneWords lanes = NotPlainLanes(p);
    if (!AnyLane(lanes)) {
      CopyBlock(w, p);
      w += 16;
      p += 16;
      continue;
    }
    const char16_t* run = p;  // start of the plain run not yet written
    for (uint32_t bits = LaneBits(lanes); bits != 0; bits &= bits - 1) {
      const char16_t* special = p + __builtin_ctz(bits);
      if (special < run) continue;  // the second of a pair already taken
      CopyBlock(w, run);
      w += special - run;
      run = EncodeOne(special, end, w);
    }
    const char16_t* stop = p + 16;
    if (run < stop) {
      CopyBlock(w, run);
      w += stop - run;
      run = stop;
    }
    p = run;
  }
  while (p < end) {
    p = EncodeOne(p, end, w);
  }
  return w;
}

}  // namespace

std::u16string HtmlEncode(const std::u16string& text) {
  // Step 1 (a UTF-8 no-break space read as single bytes becomes one space) and step 2 (each
  // character by its code-page code) in one forward pass: the pairs of step 1 do not overlap and
  // are taken left to right, and no entity interacts with its neighbours, so this gives what the
  // replacement followed by the walk from the end gives.
  const char16_t* begin = text.data();
  const char16_t* end = begin + text.size();
  if (text.size() > kMaxEncodedLength) {
    size_t pairs = 0;
    for (const char16_t* p = begin; p + 1 < end; ++p) {
      if (p[0] == kCapitalACircumflex && p[1] == kNoBreakSpace) {
        ++pairs;
        ++p;
      }
    }
    if (text.size() - pairs > kMaxEncodedLength) {
      Raise(err::kOverflow, u"HtmlEncode takes at most 32767 characters");
    }
  }

  // Plain text is its own encoding.
  const size_t plain = PlainPrefix(begin, end);
  if (plain == text.size()) return text;

  // The worst case is six code units a character; the scratch space grows once per thread.
  thread_local std::u16string scratch;
  const size_t room = (text.size() - plain) * 6 + 16;
  if (scratch.size() < room) scratch.resize(room);
  char16_t* written_end = EncodeAll(begin + plain, end, scratch.data());
  std::u16string out;
  out.reserve(plain + static_cast<size_t>(written_end - scratch.data()));
  out.append(begin, plain);
  out.append(scratch.data(), written_end);
  return out;
}

bool BitIsSet(int16_t value, int16_t mask) { return (value & mask) != 0; }

bool IsValidEmail(const std::u16string& address) {
  if (address.empty()) {
    return false;
  }
  size_t at = address.find(u'@');
  if (at == std::u16string::npos || at < 1) {  // 0-based: position 2 or later
    return false;
  }
  if (address.find(u'.', at) == std::u16string::npos) {
    return false;
  }
  size_t last_dot = address.rfind(u'.');
  size_t after = address.size() - (last_dot + 1);  // n - p with 1-based p
  return after == 2 || after == 3;
}

}  // namespace tarnbeck::frame
