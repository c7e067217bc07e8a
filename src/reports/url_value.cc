/*
 * Encodes values for the render URL in code page 1252, decodes them again and computes the keyed
 * check sum of a value. SentValue makes the same trip through the code page as encoding and
 * decoding do, so a sum taken of its result matches the decoded text. The functions keep no state
 * between calls, and the Append forms write to the end of the caller's string.
 */
#include "reports/url_value.h"

#include "platform/codepage1252.h"
#include "platform/md5.h"

namespace tarnbeck::reports {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

bool IsAsciiAlphanumeric(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

std::u16string UrlEncodeValue(std::u16string_view text) {
  std::u16string encoded;
  // Three units for each character is the most that can be needed, as in "%E9".
  encoded.reserve(text.size() * 3);
  AppendUrlEncoded(encoded, text);
  return encoded;
}

void AppendUrlEncoded(std::u16string& encoded, std::u16string_view text) {
  for (char16_t c : text) {
    if (IsAsciiAlphanumeric(c)) {
      encoded += c;
    } else if (c == u' ') {
      encoded += u'+';
    } else {
      uint8_t code = platform::AnsiCode(c);
      encoded += u'%';
      encoded += kHexDigits[code >> 4];
      encoded += kHexDigits[code & 0x0F];
    }
  }
}

bool SentUnchanged(std::u16string_view text) {
  for (char16_t c : text) {
    // Below 0x80 the code page agrees with ASCII, so only higher characters need the round trip.
    if (c >= 0x80 && platform::AnsiChar(platform::AnsiCode(c)) != c) return false;
  }
  return true;
}

std::u16string SentValue(std::u16string_view text) {
  std::u16string sent(text);
  for (char16_t& c : sent) {
    if (c >= 0x80) c = platform::AnsiChar(platform::AnsiCode(c));
  }
  return sent;
}

std::optional<std::u16string> UrlDecodeValue(std::u16string_view text) {
  std::u16string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'+') {
      decoded += u' ';
    } else if (c == u'%') {
      // Both digits must lie inside the text: "%4" has size 2, so at i = 0 the test 2 >= 2 refuses
      // it.
      if (i + 2 >= text.size()) {
        return std::nullopt;
      }
      int high = HexValue(text[i + 1]);
      int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) {
        return std::nullopt;
      }
      // "%E9" gives 14 * 16 + 9 = 233, the code of "é"; the loop's own step then passes the last
      // of the three characters.
      decoded += platform::AnsiChar(static_cast<uint8_t>(high * 16 + low));
      i += 2;
    } else {
      decoded += c;
    }
  }
  return decoded;
}

std::u16string CheckSum(std::u16string_view value, std::u16string_view key) {
  std::u16string sum;
  AppendCheckSum(sum, value, key);
  return sum;
}

void AppendCheckSum(std::u16string& out, std::u16string_view value, std::u16string_view key) {
  static constexpr char16_t kLowerHex[] = u"0123456789abcdef";
  platform::Md5 md5;
  // Feeding the parts in turn gives the digest of value and key joined, without building that
  // text.
  md5.UpdateLowBytes(value);
  md5.UpdateLowBytes(key);
  // 16 digest bytes make 32 digits with no terminator, hence the append by length.
  char16_t hex[32];
  size_t at = 0;
  for (uint8_t byte : md5.Final()) {
    hex[at++] = kLowerHex[byte >> 4];
    hex[at++] = kLowerHex[byte & 0x0F];
  }
  out.append(hex, at);
}

}  // namespace tarnbeck::reports
