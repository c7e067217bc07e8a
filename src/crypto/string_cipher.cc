/*
 * Shifts each character's ANSI code by the key code at the same position, up to encipher and down
 * to decipher, through one shared loop. The key comes from the settings or the default.
 */
#include "crypto/string_cipher.h"

#include <optional>
#include <string>

#include "crypto/text_limits.h"
#include "frame/repeat_key.h"
#include "platform/codepage1252.h"
#include "tarnbeck/error.h"
#include "tarnbeck/settings.h"

namespace tarnbeck::crypto {
namespace {

// +1 to encipher, -1 to decipher.
std::u16string Shift(std::u16string_view text, std::u16string_view key, int direction) {
  CheckPositions(text);  // before the working key is built, so a huge text costs nothing
  const std::string key_codes = platform::ToAnsi(frame::RepeatKey(text, key));
  const std::string codes = platform::ToAnsi(text);
  std::u16string shifted(text.size(), u'\0');
  // One index serves text, key and result, so the stretched key must be at least as long as the
  // text.
  for (size_t i = 0; i < codes.size(); ++i) {
    const int code = static_cast<uint8_t>(codes[i]) + direction * static_cast<uint8_t>(key_codes[i]);
    // Sums do not wrap round at 256: code 65 with key code 66 gives 131, and 131 deciphers to 65,
    // but 200 with 66 makes 266 and raises.
    if (code < 0 || code > 255) {
      Raise(err::kInvalidArgument, u"the character at position " + Decimal(i + 1) +
                                       (direction > 0 ? u" cannot be enciphered: its code plus the key code exceeds 255"
                                                      : u" cannot be deciphered: its code is below the key code"));
    }
    shifted[i] = platform::AnsiChar(static_cast<uint8_t>(code));
  }
  return shifted;
}

}  // namespace

std::u16string StringCipherKey() {
  std::optional<std::u16string> key = GetSetting("StringCipherKey");
  if (!key) {
    return std::u16string(kDefaultStringCipherKey);
  }
  // Set but empty is kept apart from not set: using the default here would hide the wrong setting
  // and encipher under another key.
  if (key->empty()) {
    Raise(err::kInvalidArgument,
          u"the setting StringCipherKey is configured empty; set it to the key the texts were enciphered under, or "
          u"remove it to use the default");
  }
  return *std::move(key);
}

std::u16string EncipherString(std::u16string_view text, std::u16string_view key) { return Shift(text, key, 1); }

std::u16string DecipherString(std::u16string_view text, std::u16string_view key) { return Shift(text, key, -1); }

}  // namespace tarnbeck::crypto
