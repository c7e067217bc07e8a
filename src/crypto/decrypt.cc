/*
 * Offers the string cipher as two members that share the configured key and hold no state of their
 * own. Each reads the key afresh on every call and treats an empty text apart from the cipher.
 */
#include "tarnbeck/decrypt.h"

#include "crypto/string_cipher.h"
#include "frame/binder.h"
#include "frame/catalogue_registry.h"

namespace tarnbeck {

Variant decrypt::fDecryptString(const std::u16string& sCrypt) {
  // Read before the empty test, so a key setting that raises does so even for an empty text.
  const std::u16string key = crypto::StringCipherKey();
  if (sCrypt.empty()) {
    return Variant(false);
  }
  return Variant(crypto::DecipherString(sCrypt, key));
}

Variant decrypt::fEncryptString(const std::u16string& sCrypt) {
  const std::u16string key = crypto::StringCipherKey();
  // An empty text gives a default Variant here, where fDecryptString gives false.
  if (sCrypt.empty()) {
    return Variant();
  }
  return Variant(crypto::EncipherString(sCrypt, key));
}

const frame::MemberTable& decrypt::Members() const {
  using frame::Arg;
  using frame::Method;
  static const frame::MemberTable table(u"decrypt",
                                        {
                                            Method<&decrypt::fDecryptString>(u"fDecryptString", {Arg(u"sCrypt")}),
                                            Method<&decrypt::fEncryptString>(u"fEncryptString", {Arg(u"sCrypt")}),
                                        });
  return table;
}

TARNBECK_REGISTER_CLASS(decrypt)

}  // namespace tarnbeck
