// Fuzz entry point for the cipher classes: the key encoder's hexadecimal reader and shuffles, the
// string cipher, and the connection string. Built by scripts/fuzz (libFuzzer) or as a test under
// fuzz/driver.
// Input: a first byte choosing the split, then UTF-16 units (two bytes each) for a text and a key.
// Checks: no crash; errors only 5, 6 or 13; fZipInfo inverts fSplitInfo; a text whose sums stay
// within two hexadecimal digits comes back through fEncrypt/fDecrypt; the string cipher comes back
// whenever it enciphers; the connection string reads back, by the ODBC grammar, as the five
// attributes with the values given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crypto/string_cipher.h"
#include "platform/codepage1252.h"
#include "support/odbc_grammar.h"
#include "tarnbeck/encoder.h"
#include "tarnbeck/error.h"
#include "tarnbeck/oledb.h"

namespace {

using tarnbeck::Error;

void Check(bool condition) {
  if (!condition) std::abort();
}

template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    Check(e.number() == tarnbeck::err::kInvalidArgument || e.number() == tarnbeck::err::kOverflow ||
          e.number() == tarnbeck::err::kTypeMismatch);
  }
}

using Attributes = tarnbeck::testing::OdbcAttributes;
using tarnbeck::testing::ParseOdbc;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::u16string units;
  for (size_t i = 1; i + 1 < size; i += 2) {
    units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  }
  const size_t split = units.empty() ? 0 : data[0] % (units.size() + 1);
  const std::u16string text = units.substr(0, split);
  const std::u16string key = units.substr(split);
  tarnbeck::Encoder encoder;

  Check(encoder.fZipInfo(encoder.fSplitInfo(text)) == text);
  Guarded([&] {
    std::u16string k = key;
    encoder.fDecrypt(text, k);
  });
  Guarded([&] {
    std::u16string k = key;
    std::u16string position_key = key;
    encoder.fMakeStr(text, k);
    if (!text.empty()) encoder.fGetKeyMod(static_cast<int16_t>(text.size() % 32768), position_key);
  });
  Guarded([&] {
    std::u16string k = key;
    const std::u16string cipher = encoder.fEncrypt(text, k);
    bool two_digits = !key.empty();
    for (size_t i = 0; i < text.size() && two_digits; ++i) {
      const unsigned sum = tarnbeck::platform::AnsiCode(text[i]) + tarnbeck::platform::AnsiCode(key[i % key.size()]);
      two_digits = sum >= 16 && sum <= 255;
    }
    if (two_digits) {
      k = key;
      const std::u16string back = encoder.fDecrypt(cipher, k).string();
      Check(back == tarnbeck::platform::FromAnsi(tarnbeck::platform::ToAnsi(text)));
    }
  });

  if (!key.empty()) {
    Guarded([&] {
      const std::u16string enciphered = tarnbeck::crypto::EncipherString(text, key);
      Check(tarnbeck::crypto::DecipherString(enciphered, key) ==
            tarnbeck::platform::FromAnsi(tarnbeck::platform::ToAnsi(text)));
    });
    Guarded([&] { tarnbeck::crypto::DecipherString(text, key); });
  }

  Guarded([&] {
    const std::u16string third = key.substr(0, key.size() / 2);
    const std::u16string fourth = key.substr(key.size() / 2);
    std::u16string password = key;
    tarnbeck::OleDB oledb;
    const std::u16string assembled = oledb.fAssembleString(text, third, password, fourth, false).string();
    const std::optional<Attributes> attributes = ParseOdbc(assembled);
    Check(attributes.has_value());
    const Attributes expected = {
        {u"Driver", u"SQL Server"}, {u"server", text}, {u"uid", third}, {u"pwd", key}, {u"database", fourth}};
    Check(*attributes == expected);
  });
  return 0;
}
