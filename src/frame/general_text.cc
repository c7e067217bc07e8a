#include "frame/general_text.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/codepage1252.h"
#include "tarnbeck/error.h"

namespace tarnbeck::frame {
namespace {

constexpr char16_t kCapitalACircumflex = 0x00C2;  // code-page code 194
constexpr char16_t kNoBreakSpace = 0x00A0;        // code-page code 160
constexpr size_t kMaxEncodedLength = 32767;       // positions are counted in a signed 16-bit integer

// For code-page codes below 128: 0 when the character stays, else the entity that replaces it.
struct AsciiEntities {
  std::array<std::u16string_view, 128> entity{};
  AsciiEntities() {
    static constexpr std::array<std::u16string_view, 32> kControls = {
        u"&#0;",  u"&#1;",  u"&#2;",  u"&#3;",  u"&#4;",  u"&#5;",  u"&#6;",  u"&#7;",
        u"&#8;",  u"&#9;",  u"&#10;", u"&#11;", u"&#12;", u"&#13;", u"&#14;", u"&#15;",
        u"&#16;", u"&#17;", u"&#18;", u"&#19;", u"&#20;", u"&#21;", u"&#22;", u"&#23;",
        u"&#24;", u"&#25;", u"&#26;", u"&#27;", u"&#28;", u"&#29;", u"&#30;", u"&#31;"};
    for (size_t i = 0; i < kControls.size(); ++i) {
      entity[i] = kControls[i];
    }
    entity['"'] = u"&quot;";
    entity['&'] = u"&amp;";
    entity['<'] = u"&lt;";
    entity['>'] = u"&gt;";
  }
};

const AsciiEntities& Entities() {
  static const AsciiEntities entities;
  return entities;
}

// The length of the leading run of characters that stay as they are and need no look-up: codes 32
// to 127 other than " & < >. Eight characters at a time where SSE2 is there.
size_t PlainRun(const char16_t* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  const __m128i low = _mm_set1_epi16(static_cast<int16_t>(0x8000 + 32));    // c < 32, biased
  const __m128i high = _mm_set1_epi16(static_cast<int16_t>(0x8000 + 127));  // c > 127, biased
  const __m128i quote = _mm_set1_epi16(u'"');
  const __m128i amp = _mm_set1_epi16(u'&');
  const __m128i lt = _mm_set1_epi16(u'<');
  const __m128i gt = _mm_set1_epi16(u'>');
  for (; i + 8 <= n; i += 8) {
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i biased = _mm_xor_si128(c, bias);  // unsigned order as signed
    __m128i bad = _mm_or_si128(_mm_cmplt_epi16(biased, low), _mm_cmpgt_epi16(biased, high));
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi16(c, quote), _mm_cmpeq_epi16(c, amp)));
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi16(c, lt), _mm_cmpeq_epi16(c, gt)));
    int mask = _mm_movemask_epi8(bad);
    if (mask != 0) {
      return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    }
  }
#endif
  for (; i < n; ++i) {
    char16_t c = p[i];
    if (c < 32 || c > 127 || c == u'"' || c == u'&' || c == u'<' || c == u'>') {
      break;
    }
  }
  return i;
}

void AppendCodeEntity(std::u16string& out, unsigned code) {
  // code is 128..255: "&#" three digits ";"
  out += u"&#";
  out += static_cast<char16_t>(u'0' + code / 100);
  out += static_cast<char16_t>(u'0' + code / 10 % 10);
  out += static_cast<char16_t>(u'0' + code % 10);
  out += u';';
}

}  // namespace

std::u16string HtmlEncode(const std::u16string& text) {
  // Step 1: a UTF-8 no-break space read as single bytes becomes one space.
  std::u16string source;
  const std::u16string* input = &text;
  if (text.find(kCapitalACircumflex) != std::u16string::npos) {
    source.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == kCapitalACircumflex && i + 1 < text.size() && text[i + 1] == kNoBreakSpace) {
        source += u' ';
        ++i;
      } else {
        source += text[i];
      }
    }
    input = &source;
  }
  if (input->size() > kMaxEncodedLength) {
    Raise(err::kOverflow, u"HtmlEncode takes at most 32767 characters");
  }

  // Step 2: each character by its code-page code. Entities never interact with their neighbours, so
  // one forward pass gives what the walk from the end gives.
  const AsciiEntities& entities = Entities();
  std::u16string out;
  out.reserve(input->size() + input->size() / 8);
  const char16_t* begin = input->data();
  const char16_t* end = begin + input->size();
  const char16_t* run = begin;  // start of the characters that stay
  for (const char16_t* p = begin; p != end; ++p) {
    p += PlainRun(p, static_cast<size_t>(end - p));
    if (p == end) {
      break;
    }
    char16_t c = *p;
    if (c < 128) {
      if (entities.entity[c].empty()) {
        continue;
      }
      out.append(run, p);
      out += entities.entity[c];
    } else {
      unsigned code = platform::AnsiCode(c);
      if (code < 128) {  // not in the code page: counts as "?", which stays
        continue;
      }
      out.append(run, p);
      AppendCodeEntity(out, code);
    }
    run = p + 1;
  }
  out.append(run, end);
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
