/*
 * Carries lone surrogates past the JSON library in both directions. On the way in,
 * MarkLoneSurrogates rewrites the raw script before parsing, ScriptOffset takes a position in that
 * result back to the script, and FromScriptText decodes the strings. On the way out, ToScriptText
 * marks a text before it is printed as JSON and UnmarkPrinted turns the marks into escapes
 * afterwards. Both directions share the mark and base constants below, so a change to the encoding
 * must reach every one of these functions.
 */
#include "host/script_text.h"

#include <algorithm>

#include "tarnbeck/text.h"

namespace tarnbeck::host {
namespace {

constexpr char16_t kMark = 0xFDD0;
constexpr char16_t kUnitBase = 0xE000;  // U+E000 + (unit - 0xD800) follows a mark
// The UTF-8 bytes of kMark; the two must change together.
constexpr std::string_view kMarkUtf8 = "\xEF\xB7\x90";
constexpr std::string_view kHexDigits = "0123456789abcdef";

bool IsSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The value of the four hexadecimal digits at `at`, or -1.
int32_t Hex4(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return -1;
  int32_t value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

std::string Escape(uint32_t unit) {
  std::string out = "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(unit >> shift) & 0xF];
  return out;
}

}  // namespace

std::string MarkLoneSurrogates(std::string_view script, std::vector<std::pair<size_t, size_t>>& shifts) {
  shifts.clear();
  std::string out;
  out.reserve(script.size());
  size_t grown = 0;
  // Call this after appending a rewrite: it records the end of the output so far, with the growth
  // summed over the rewrites up to there.
  auto note = [&](size_t extra) {
    grown += extra;
    shifts.emplace_back(out.size(), grown);
  };
  bool in_string = false;
  for (size_t i = 0; i < script.size();) {
    const char c = script[i];
    if (!in_string) {
      in_string = c == '"';
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      ++i;
    } else if (script.compare(i, kMarkUtf8.size(), kMarkUtf8) == 0) {
      out += kMarkUtf8;
      out += kMarkUtf8;
      i += kMarkUtf8.size();
      note(kMarkUtf8.size());
    } else if (c != '\\' || i + 1 == script.size()) {
      out += c;
      ++i;
    } else if (script[i + 1] != 'u' || Hex4(script, i + 2) < 0) {
      out.append(script, i, 2);  // another escape, or a broken one the parser reports
      i += 2;
    } else {
      const auto unit = static_cast<uint32_t>(Hex4(script, i + 2));
      // Hex4 has found four digits, so i + 6 is at most the script's size and compare cannot
      // throw.
      const bool pair = unit >= 0xD800 && unit <= 0xDBFF && script.compare(i + 6, 2, "\\u") == 0 &&
                        Hex4(script, i + 8) >= 0xDC00 && Hex4(script, i + 8) <= 0xDFFF;
      if (pair) {
        out.append(script, i, 12);
        i += 12;
      } else if (IsSurrogate(unit)) {
        out += Escape(kMark);
        out += Escape(kUnitBase + (unit - 0xD800));
        i += 6;
        note(6);
      } else if (unit == kMark) {
        out.append(script, i, 6);
        out.append(script, i, 6);
        i += 6;
        note(6);
      } else {
        out.append(script, i, 6);
        i += 6;
      }
    }
  }
  return out;
}

size_t ScriptOffset(size_t offset, const std::vector<std::pair<size_t, size_t>>& shifts) {
  // The last rewrite that ends at or before `offset`.
  auto after = std::upper_bound(shifts.begin(), shifts.end(), offset,
                                [](size_t value, const std::pair<size_t, size_t>& shift) { return value < shift.first; });
  if (after == shifts.begin()) return offset;
  return offset - std::prev(after)->second;
}

std::u16string FromScriptText(std::string_view marked) {
  std::u16string text = FromUtf8(marked);
  if (text.find(kMark) == std::u16string::npos) return text;
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == kMark && i + 1 < text.size()) {
      const char16_t next = text[i + 1];
      // Marks are consumed in twos from the left, so U+FDD0 U+FDD0 U+E000 gives U+FDD0 U+E000 and
      // no surrogate.
      if (next == kMark) {
        out += kMark;
        ++i;
        continue;
      }
      if (next >= kUnitBase && next < kUnitBase + 0x800) {
        out += static_cast<char16_t>(0xD800 + (next - kUnitBase));
        ++i;
        continue;
      }
    }
    // A mark followed by neither form stays as it is.
    out += c;
  }
  return out;
}

std::string ToScriptText(std::u16string_view text) {
  std::u16string marked;
  marked.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Only a high unit directly followed by a low one is a pair; it is copied whole, and any other
    // surrogate gets marked.
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (pair) {
      marked += c;
      marked += text[++i];
    } else if (IsSurrogate(c)) {
      marked += kMark;
      marked += static_cast<char16_t>(kUnitBase + (c - 0xD800));
    } else if (c == kMark) {
      marked += kMark;
      marked += kMark;
    } else {
      marked += c;
    }
  }
  return ToUtf8(marked);
}

std::string UnmarkPrinted(std::string_view printed) {
  if (printed.find(kMarkUtf8) == std::string_view::npos) return std::string(printed);
  std::string out;
  out.reserve(printed.size());
  for (size_t i = 0; i < printed.size();) {
    if (printed.compare(i, kMarkUtf8.size(), kMarkUtf8) != 0) {
      out += printed[i++];
      continue;
    }
    // This may equal the size of the text, which compare still accepts as a position.
    const size_t next = i + kMarkUtf8.size();
    if (printed.compare(next, kMarkUtf8.size(), kMarkUtf8) == 0) {
      out += kMarkUtf8;
      i = next + kMarkUtf8.size();
      continue;
    }
    // U+E000 to U+E7FF: EE 80 80 to EE 9F BF.
    if (next + 3 <= printed.size() && static_cast<uint8_t>(printed[next]) == 0xEE &&
        static_cast<uint8_t>(printed[next + 1]) >= 0x80 && static_cast<uint8_t>(printed[next + 1]) <= 0x9F) {
      const uint32_t code = ((0xEEu & 0x0F) << 12) | ((static_cast<uint8_t>(printed[next + 1]) & 0x3Fu) << 6) |
                            (static_cast<uint8_t>(printed[next + 2]) & 0x3Fu);
      out += Escape(0xD800 + (code - kUnitBase));
      i = next + 3;
      continue;
    }
    out += kMarkUtf8;
    i = next;
  }
  return out;
}

}  // namespace tarnbeck::host
