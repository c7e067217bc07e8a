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

// What a character below 128 becomes: itself, or its entity. Eight code units each, so that a
// write of the whole slot is one copy and the length says how much of it counts.
struct AsciiForm {
  char16_t text[8];
  uint8_t length;
};

struct AsciiForms {
  std::array<AsciiForm, 128> form{};
  AsciiForms() {
    for (unsigned c = 0; c < 128; ++c) {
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
      } else {
        entity = std::u16string(1, static_cast<char16_t>(c));
      }
      std::copy(entity.begin(), entity.end(), form[c].text);
      form[c].length = static_cast<uint8_t>(entity.size());
    }
  }
};

const AsciiForms kAsciiForms;

// Sixteen code units; compiled to AVX2 or SSE2 by the clones below. The helpers taking blocks are
// always inlined, so the note about the vector calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef uint16_t Block __attribute__((vector_size(32)));

// Lanes (all ones) of characters that are not plain: below 32, above 127, " & < >.
//   c - 32 > 95 (unsigned)  <=>  c < 32 or c > 127;  (c | 4) == '&'  <=>  " or &;  (c | 2) == '>'  <=>  < or >
[[gnu::always_inline]] inline Block NotPlain(Block c) {
  return (Block)((c - 32) > 95) | (Block)((c | 4) == u'&') | (Block)((c | 2) == u'>');
}

inline bool IsPlain(char16_t c) { return static_cast<char16_t>(c - 32) <= 95 && (c | 4) != u'&' && (c | 2) != u'>'; }

[[gnu::always_inline]] inline Block LoadBlock(const char16_t* p) {
  Block block;
  std::memcpy(&block, p, sizeof block);
  return block;
}

[[gnu::always_inline]] inline bool AnyLane(Block lanes) {
  uint64_t words[4];
  std::memcpy(words, &lanes, sizeof words);
  return (words[0] | words[1] | words[2] | words[3]) != 0;
}

[[gnu::always_inline]] inline size_t CountLanes(Block lanes) {
  uint64_t words[4];
  std::memcpy(words, &lanes, sizeof words);
  return static_cast<size_t>(__builtin_popcountll(words[0]) + __builtin_popcountll(words[1]) +
                             __builtin_popcountll(words[2]) + __builtin_popcountll(words[3])) /
         16;
}

// How many characters are not plain: each grows by at most five code units.
[[gnu::target_clones("avx2", "default")]] size_t CountNotPlain(const char16_t* p, size_t n) {
  size_t count = 0;
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    count += CountLanes(NotPlain(LoadBlock(p + i)));
  }
  for (; i < n; ++i) {
    count += IsPlain(p[i]) ? 0 : 1;
  }
  return count;
}

// The code-page code of a character from 128 up; Latin-1 letters and signs are their own code.
inline unsigned HighAnsiCode(char16_t c) { return (c >= 0xA0 && c <= 0xFF) ? c : platform::AnsiCode(c); }

// Writes what the character at `p` becomes; returns past what it consumed (two for the pair).
inline const char16_t* EncodeOne(const char16_t* p, const char16_t* end, char16_t*& w) {
  char16_t c = *p;
  if (c < 128) {
    const AsciiForm& form = kAsciiForms.form[c];
    std::memcpy(w, form.text, sizeof form.text);
    w += form.length;
    return p + 1;
  }
  if (c == kCapitalACircumflex && p + 1 != end && p[1] == kNoBreakSpace) {
    *w++ = u' ';
    return p + 2;
  }
  unsigned code = HighAnsiCode(c);
  if (code < 128) {  // not in the code page: counts as "?", which stays
    *w++ = c;
  } else {
    w[0] = u'&';
    w[1] = u'#';
    w[2] = static_cast<char16_t>(u'0' + code / 100);
    w[3] = static_cast<char16_t>(u'0' + code / 10 % 10);
    w[4] = static_cast<char16_t>(u'0' + code % 10);
    w[5] = u';';
    w += 6;
  }
  return p + 1;
}

// Encodes [p, end) into `w`, which has room for the result plus eight code units; returns the end
// of what it wrote. Plain blocks of sixteen are copied whole.
[[gnu::target_clones("avx2", "default")]] char16_t* EncodeAll(const char16_t* p, const char16_t* end, char16_t* w) {
  while (end - p >= 16) {
    Block block = LoadBlock(p);
    if (!AnyLane(NotPlain(block))) {
      std::memcpy(w, &block, sizeof block);
      w += 16;
      p += 16;
      continue;
    }
    const char16_t* stop = p + 16;
    while (p < stop) {
      p = EncodeOne(p, end, w);
    }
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

  // Room for the worst case of every character that is not plain, and a slot's slack at the end.
  std::u16string out(text.size() + 5 * CountNotPlain(begin, text.size()) + 8, u'\0');
  char16_t* written_end = EncodeAll(begin, end, out.data());
  out.resize(static_cast<size_t>(written_end - out.data()));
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
