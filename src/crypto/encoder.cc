#include "tarnbeck/encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "crypto/text_limits.h"
#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "platform/codepage1252.h"

namespace tarnbeck {
namespace {

// Doubles `key` until it has at least `position` characters. Doubling a key of length k leaves
// character p at key[(p - 1) mod k]. REQUIRES: position >= 1. Errors: 5 for an empty key, which
// doubling cannot lengthen.
void DoubleKeyTo(std::u16string& key, size_t position) {
  if (key.size() >= position) return;
  if (key.empty()) {
    Raise(err::kInvalidArgument, u"the key is empty: no number of doublings reaches position " + Decimal(position));
  }
  do {
    const size_t size = key.size();
    key.resize(2 * size);
    std::copy_n(key.data(), size, key.data() + size);
  } while (key.size() < position);
}

// The key codes of rising positions 1, 2, 3, ... as fGetKeyMod gives them, with the key variable
// doubled no further than the last position asked for (as position-by-position calls leave it).
class KeyCodes {
 public:
  // REQUIRES: `key` is not empty.
  explicit KeyCodes(std::u16string& key) : key_(key), codes_(platform::ToAnsi(key)) {}

  // REQUIRES: `position` is one more than the previous call's, starting at 1.
  unsigned Next(size_t position) {
    if (position > key_.size()) DoubleKeyTo(key_, position);
    const unsigned code = static_cast<uint8_t>(codes_[cycle_]);
    if (++cycle_ == codes_.size()) cycle_ = 0;
    return code;
  }

 private:
  std::u16string& key_;
  const std::string codes_;  // of the key as given
  size_t cycle_ = 0;
};

// The value of each hexadecimal digit, -1 for every other code below 256. A table, not comparisons:
// the digits of enciphered text alternate between numerals and letters at random.
constexpr std::array<int8_t, 256> kHexValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<int8_t>(c);
  for (int c = 0; c < 6; ++c) {
    values['A' + c] = static_cast<int8_t>(10 + c);
    values['a' + c] = static_cast<int8_t>(10 + c);
  }
  return values;
}();

int HexDigitValue(char16_t c) { return c < kHexValues.size() ? kHexValues[c] : -1; }

}  // namespace

std::u16string Encoder::fGetKeyMod(int16_t position, std::u16string& key) {
  if (position <= 0) {
    Raise(err::kInvalidArgument, u"the key position must be 1 or more");
  }
  DoubleKeyTo(key, static_cast<size_t>(position));
  return Decimal(platform::AnsiCode(key[static_cast<size_t>(position) - 1]));
}

std::u16string Encoder::fMakeHex(const std::u16string& str, std::u16string& sKey) {
  crypto::CheckPositions(str);
  if (sKey.empty()) {
    return std::u16string();
  }
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  const std::string codes = platform::ToAnsi(str);
  KeyCodes key(sKey);
  // Two digits a character is the common case; a sum of three digits grows the text.
  std::u16string hex(2 * codes.size(), u'\0');
  size_t out = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    const unsigned sum = static_cast<uint8_t>(codes[i]) + key.Next(i + 1);  // 0 to 510
    const size_t digits = 1 + (sum >= 0x10) + (sum >= 0x100);
    if (out + digits > hex.size()) hex.resize(hex.size() + std::max<size_t>(3, hex.size() / 2));
    if (sum >= 0x100) hex[out++] = kDigits[sum >> 8];
    if (sum >= 0x10) hex[out++] = kDigits[(sum >> 4) & 0xF];
    hex[out++] = kDigits[sum & 0xF];
  }
  hex.resize(out);
  return hex;
}

std::u16string Encoder::fMakeStr(const std::u16string& str, std::u16string& sKey) {
  crypto::CheckPositions(str);
  if (sKey.empty()) {
    return std::u16string();
  }
  KeyCodes key(sKey);
  std::u16string text((str.size() + 1) / 2, u'\0');
  for (size_t i = 0; i < str.size(); i += 2) {
    int value = 0;
    for (size_t j = i; j < std::min(i + 2, str.size()); ++j) {
      const int digit = HexDigitValue(str[j]);
      if (digit < 0) {
        Raise(err::kTypeMismatch, u"the pair at position " + Decimal(i + 1) + u" is not hexadecimal");
      }
      value = value * 16 + digit;
    }
    const int code = value - static_cast<int>(key.Next(i / 2 + 1));
    if (code < 0 || code > 255) {
      Raise(err::kInvalidArgument,
            u"the pair at position " + Decimal(i + 1) + u" less its key code is not a code from 0 to 255");
    }
    text[i / 2] = platform::AnsiChar(static_cast<uint8_t>(code));
  }
  return text;
}

std::u16string Encoder::fSplitInfo(const std::u16string& str) {
  crypto::CheckPositions(str);
  std::u16string shuffled(str.size(), u'\0');
  size_t out = 0;
  for (size_t i = 0; i < str.size(); i += 2) shuffled[out++] = str[i];
  for (size_t i = 1; i < str.size(); i += 2) shuffled[out++] = str[i];
  return shuffled;
}

std::u16string Encoder::fZipInfo(const std::u16string& str) {
  crypto::CheckPositions(str);
  const size_t first = (str.size() + 1) / 2;  // the odd positions, n / 2 rounded up
  std::u16string text(str.size(), u'\0');
  for (size_t i = 0; i < str.size(); ++i) {
    text[i] = i % 2 == 0 ? str[i / 2] : str[first + i / 2];
  }
  return text;
}

std::u16string Encoder::fEncrypt(const std::u16string& str, std::u16string& sKey) {
  return fSplitInfo(fMakeHex(str, sKey));
}

Variant Encoder::fDecrypt(const std::u16string& str, std::u16string& sKey) {
  return Variant(fMakeStr(fZipInfo(str), sKey));
}

const frame::MemberTable& Encoder::Members() const {
  using frame::Arg;
  using frame::Method;
  static const frame::MemberTable table(
      u"Encoder", {
                      Method<&Encoder::fGetKeyMod>(u"fGetKeyMod", {Arg(u"position"), Arg(u"key")}),
                      Method<&Encoder::fMakeHex>(u"fMakeHex", {Arg(u"str"), Arg(u"sKey")}),
                      Method<&Encoder::fMakeStr>(u"fMakeStr", {Arg(u"str"), Arg(u"sKey")}),
                      Method<&Encoder::fSplitInfo>(u"fSplitInfo", {Arg(u"str")}),
                      Method<&Encoder::fZipInfo>(u"fZipInfo", {Arg(u"str")}),
                      Method<&Encoder::fEncrypt>(u"fEncrypt", {Arg(u"str"), Arg(u"sKey")}),
                      Method<&Encoder::fDecrypt>(u"fDecrypt", {Arg(u"str"), Arg(u"sKey")}),
                  });
  return table;
}

TARNBECK_REGISTER_CLASS(Encoder)

}  // namespace tarnbeck
