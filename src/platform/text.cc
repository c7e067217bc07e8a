/*
 * Converts text between UTF-16 and UTF-8 and compares it without regard to ASCII case. ToUtf8 puts
 * U+FFFD in place of a surrogate that lacks its partner. The way back runs through DecodeUtf8,
 * leniently for FromUtf8 and strictly for TryFromUtf8, so both agree on what is malformed and
 * differ in what happens then.
 */
#include "tarnbeck/text.h"

#include <cstdint>

namespace tarnbeck {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Does not check `c`: surrogates and values above U+10FFFF must be ruled out by the caller. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // The 20 bits left are split ten and ten: U+1F600 leaves 0xF600, which gives D83D and DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c < 0x80) {
      // A run of ASCII is copied in one step.
      size_t end = i + 1;
      while (end < text.size() && text[end] < 0x80) {
        ++end;
      }
      const size_t at = out.size();
      out.resize(at + (end - i));
      for (size_t k = i; k < end; ++k) {
        out[at + (k - i)] = static_cast<char>(text[k]);
      }
      // The loop's own ++i then moves on to `end`, the first unit not copied.
      i = end - 1;
    } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      AppendUtf8(out, cp);
      // Steps over the low surrogate, which would otherwise be met again as a lone one.
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

namespace {

// Decodes by the rules of the Unicode standard (overlong forms, surrogates and values above U+10FFFF
// are malformed). Each maximal ill-formed subpart becomes one U+FFFD, or, when `strict`, ends the
// decoding with false.
bool DecodeUtf8(std::string_view text, bool strict, std::u16string& out) {
  out.clear();
  // Enough for the whole result, since no sequence gives more UTF-16 units than it has bytes.
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    int length = 0;
    char32_t cp = 0;
    // Range allowed for the next byte, narrowed for the first continuation byte alone: after E0
    // and F0 to shut out overlong forms, after ED surrogates, after F4 values above U+10FFFF.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      cp = b & 0x0F;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      cp = b & 0x07;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      if (strict) {
        return false;
      }
      out += static_cast<char16_t>(kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 1; k < length; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      uint8_t c = static_cast<uint8_t>(text[j]);
      if (c < low || c > high) {
        ok = false;
        break;
      }
      low = 0x80;
      high = 0xBF;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      if (strict) {
        return false;
      }
      out += static_cast<char16_t>(kReplacement);
      // `j` stands on the byte that did not fit, which is decoded afresh: E2 82 41 gives one
      // U+FFFD and then the letter A.
      i = j;
      continue;
    }
    AppendUtf16(out, cp);
    i = j;
  }
  return true;
}

}  // namespace

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  DecodeUtf8(text, false, out);
  return out;
}

// On false, `out` holds what was decoded before the malformed sequence; its earlier content is
// gone.
bool TryFromUtf8(std::string_view text, std::u16string& out) { return DecodeUtf8(text, true, out); }

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace tarnbeck
