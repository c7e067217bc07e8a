// The library's string cipher: each character's code shifted by the code of the key character at the
// same position, the key stretched by RepeatKey. Used by decrypt and by OleDB for passwords.
#ifndef TARNBECK_CRYPTO_STRING_CIPHER_H_
#define TARNBECK_CRYPTO_STRING_CIPHER_H_

#include <string>
#include <string_view>

namespace tarnbeck::crypto {

// The default of the StringCipherKey setting; texts already stored were enciphered under it.
inline constexpr std::u16string_view kDefaultStringCipherKey = u"PurpleLanterns";

// The setting StringCipherKey, or the default when it is not set.
// Errors: 5 when it is set to the empty text (no text could be enciphered under it).
std::u16string StringCipherKey();

// Codes are those of the ANSI code page (a character without one counts as '?'). `text` may be
// empty, giving "".
// Errors: 5 for an empty key; 6 for a text over 32,767 characters; 5 when a code plus (Encipher) or
// less (Decipher) its key code leaves 0 to 255. Messages name the position, never the characters.
std::u16string EncipherString(std::u16string_view text, std::u16string_view key);
std::u16string DecipherString(std::u16string_view text, std::u16string_view key);

}  // namespace tarnbeck::crypto

#endif  // TARNBECK_CRYPTO_STRING_CIPHER_H_
