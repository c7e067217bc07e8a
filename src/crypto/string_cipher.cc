#include "crypto/string_cipher.h"

#include <optional>

#include "crypto/text_limits.h"
#include "frame/repeat_key.h"
#include "platform/codepage1252.h"
#include "tarnbeck/error.h"
#include "tarnbeck/settings.h"

namespace tarnbeck::crypto {
namespace {

// +1 to encipher, -1 to decipher.
std::u16string Shift(std::u16string_view text, std::u16string_view key, int direction) {
  const std::u16string working_key = frame::RepeatKey(text, key);
  CheckPositions(text);
  std::u16string shifted;
  shifted.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int code = platform::AnsiCode(text[i]) + direction * platform::AnsiCode(working_key[i]);
    if (code < 0 || code > 255) {
      Raise(err::kInvalidArgument, u"the character at position " + Decimal(i + 1) +
                                       (direction > 0 ? u" cannot be enciphered: its code plus the key code exceeds 255"
                                                      : u" cannot be deciphered: its code is below the key code"));
    }
    shifted += platform::AnsiChar(static_cast<uint8_t>(code));
  }
  return shifted;
}

}  // namespace

std::u16string StringCipherKey() {
  std::optional<std::u16string> key = GetSetting("StringCipherKey");
  if (!key) {
    return std::u16string(kDefaultStringCipherKey);
  }
  if (key->empty()) {
    Raise(err::kInvalidArgument, u"the setting StringCipherKey is empty; set a key or remove the setting");
  }
  return *std::move(key);
}

std::u16string EncipherString(std::u16string_view text, std::u16string_view key) { return Shift(text, key, 1); }

std::u16string DecipherString(std::u16string_view text, std::u16string_view key) { return Shift(text, key, -1); }

}  // namespace tarnbeck::crypto
