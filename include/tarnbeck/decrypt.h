// decrypt: the string cipher under the library's key, the setting StringCipherKey (default
// "PurpleLanterns"; set by TARNBECK_STRING_CIPHER_KEY or the settings file, see settings.h).
// Enciphering adds to each character's code the code of the key character at the same position, the
// key used cyclically; deciphering subtracts it. Codes are those of the ANSI code page
// (Windows-1252); a character without one counts as '?' (63). Only a text enciphered under the same
// key deciphers to what it was, so texts stored under the default need the default.
//
// Errors of both members: 5 when StringCipherKey is configured empty, 6 for a text over 32,767
// characters, 5 when a shifted code leaves 0 to 255. Error texts name positions, never characters.
//
// Thread rules: used on the thread that created it; it keeps no state. Ownership: the host holds it.
#ifndef TARNBECK_DECRYPT_H_
#define TARNBECK_DECRYPT_H_

#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

class TARNBECK_EXPORT decrypt final : public BoundObject {
 public:
  // The deciphered text (a String), or the Boolean false for an empty `sCrypt`.
  Variant fDecryptString(const std::u16string& sCrypt);

  // The enciphered text (a String), or Empty for an empty `sCrypt`.
  Variant fEncryptString(const std::u16string& sCrypt);

  const frame::MemberTable& Members() const override;
};

}  // namespace tarnbeck

#endif  // TARNBECK_DECRYPT_H_
