// The errors of the cipher classes: number and whole message for each failure, and no secret (the
// password, plain or enciphered, or the cipher key) in any message or source.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crypto/cipher_key.h"
#include "crypto/late_bound.h"
#include "tarnbeck/decrypt.h"
#include "tarnbeck/encoder.h"
#include "tarnbeck/oledb.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

// What a call raised, copied out of the Error so that it can be compared after the handler has
// ended. A number of 0 means that nothing was raised.
struct Raised {
  int number = 0;
  std::u16string description;
  std::u16string source;
};

// Catches only Error: an exception of another type passes through and fails the test.
Raised RaisedBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& error) {
    return {error.number(), error.description(), error.source()};
  }
  return {};
}

using ErrorTextTest = testing::CipherKeyTest;

TEST_F(ErrorTextTest, WholeMessages) {
  Encoder encoder;
  decrypt cipher;
  OleDB oledb;
  struct Case {
    const char* what;
    std::function<void()> call;
    int number;
    std::u16string description;
  };
  // Each encoder call that takes a key makes its own variable, because a doubled key is written
  // back into it. Positions in the messages count characters from 1: in 4142G1 the third pair
  // starts at 5. The cipher cases use the default key: when deciphering, 255 - 80 and 255 - 117
  // are codes, and 'A', 65 - 114, fails at position 3.
  std::vector<Case> cases = {
      {"fGetKeyMod at 0",
       [&] {
         std::u16string key = u"abc";
         encoder.fGetKeyMod(0, key);
       },
       err::kInvalidArgument, u"Invalid procedure call or argument: the key position must be 1 or more"},
      {"fGetKeyMod on an empty key",
       [&] {
         std::u16string key;
         encoder.fGetKeyMod(3, key);
       },
       err::kInvalidArgument,
       u"Invalid procedure call or argument: the key is empty: no number of doublings reaches position 3"},
      {"fMakeStr on a pair that is not hexadecimal",
       [&] {
         std::u16string key = u"A";
         encoder.fMakeStr(u"4142G1", key);
       },
       err::kTypeMismatch, u"Type mismatch: the pair at position 5 is not hexadecimal"},
      {"fMakeStr below code 0",
       [&] {
         std::u16string key = u"A";
         encoder.fMakeStr(u"4110", key);
       },
       err::kInvalidArgument,
       u"Invalid procedure call or argument: the pair at position 3 less its key code is not a code from 0 to 255"},
      {"fSplitInfo past 16 bits", [&] { encoder.fSplitInfo(std::u16string(32768, u'a')); }, err::kOverflow,
       u"Overflow: a text of 32768 characters is longer than 32767"},
      {"fEncrypt past 16 bits of hexadecimal",
       [&] {
         // 97 + 98 = 195 is C3, two digits a character, so 16384 characters make 32768 digits. The
         // message gives the length of the hexadecimal text, not of the input.
         std::u16string key = u"b";
         encoder.fEncrypt(std::u16string(16384, u'a'), key);
       },
       err::kOverflow, u"Overflow: a text of 32768 characters is longer than 32767"},
      {"fEncryptString past 255", [&] { cipher.fEncryptString(u"ab\u00FF"); }, err::kInvalidArgument,
       u"Invalid procedure call or argument: the character at position 3 cannot be enciphered: its code plus the "
       u"key code exceeds 255"},
      {"fDecryptString below 0", [&] { cipher.fDecryptString(u"\u00FF\u00FFA"); }, err::kInvalidArgument,
       u"Invalid procedure call or argument: the character at position 3 cannot be deciphered: its code is below "
       u"the key code"},
      {"fDecryptString past 16 bits", [&] { cipher.fDecryptString(std::u16string(40000, u'z')); }, err::kOverflow,
       u"Overflow: a text of 40000 characters is longer than 32767"},
      {"fAssembleString with a NUL",
       [&] {
         // The length 3 is given because a plain literal would end at the NUL.
         std::u16string password = u"pw";
         oledb.fAssembleString(u"srv", std::u16string(u"a\0b", 3), password, u"db", false);
       },
       err::kInvalidArgument, u"Invalid procedure call or argument: the uid value holds a NUL character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Raised raised = RaisedBy(c.call);
    EXPECT_EQ(raised.number, c.number);
    EXPECT_EQ(raised.description, c.description);
    EXPECT_EQ(raised.source, u"tarnbeck");
  }

  // This comes after the table because the cipher cases there count on the default key.
  SetKey("");
  const Raised empty_key = RaisedBy([&] { cipher.fEncryptString(u"abc"); });
  EXPECT_EQ(empty_key.number, err::kInvalidArgument);
  EXPECT_EQ(empty_key.description,
            u"Invalid procedure call or argument: the setting StringCipherKey is configured empty; set it to the key "
            u"the texts were enciphered under, or remove it to use the default");
}

// Every way fAssembleString, fDecryptString and fEncryptString can fail on a password, directly and by
// name: neither the password nor the key shows in the error.
TEST_F(ErrorTextTest, NoSecretInAnyMessage) {
  const std::string key = "Quartz9Harbour";
  SetKey(key);
  decrypt cipher;
  const std::u16string plain = u"Tr0ub4dor";
  const std::u16string enciphered = cipher.fEncryptString(plain).string();

  // Passwords that fail to decipher: below the key codes after the secret part, too long, with a NUL.
  const std::vector<std::u16string> bad_passwords = {
      enciphered + u"Tr0ub4dor",
      plain,
      enciphered + std::u16string(32767, u'\u00FF'),
      enciphered + std::u16string(1, u'\0'),
  };
  std::shared_ptr<Object> oledb = CreateObject(u"tarnbeck.OleDB");
  std::shared_ptr<Object> by_name = CreateObject(u"tarnbeck.decrypt");
  OleDB direct;
  std::vector<Raised> raised;
  // Deciphering fails for each password: the first and the last at position 10, where the key code
  // is 'r' 114 and the codes are 84 and 0; the plain one at position 2, 114 - 117; the third on
  // its length, 9 + 32767.
  for (const std::u16string& password : bad_passwords) {
    // Not deciphered, only the password with a NUL is refused.
    const bool nul = password.find(u'\0') != std::u16string::npos;
    for (bool encrypt : {true, false}) {
      // Each call gets its own copy, so nothing it does to the password reaches the next one.
      std::u16string variable = password;
      raised.push_back(RaisedBy([&] { direct.fAssembleString(u"srv", u"usr", variable, u"db", encrypt); }));
      std::vector<Variant> args{Variant(u"srv"), Variant(u"usr"), Variant(password), Variant(u"db"), Variant(encrypt)};
      raised.push_back(RaisedBy([&] { testing::CallMethod(oledb, u"fAssembleString", args); }));
      if (!encrypt && !nul) {
        // The last two entries are those of the direct call and the call by name just made. Both
        // succeeded, and they are dropped because the loop at the end expects an error in each
        // entry.
        EXPECT_EQ(raised.end()[-2].number, 0);
        EXPECT_EQ(raised.end()[-1].number, 0);
        raised.resize(raised.size() - 2);
      }
    }
    std::vector<Variant> one{Variant(password)};
    raised.push_back(RaisedBy([&] { testing::CallMethod(by_name, u"fDecryptString", one); }));
    // The added U+00FF makes a failure certain even where the password alone would fit: 255 plus a
    // key code is past 255.
    raised.push_back(RaisedBy([&] { cipher.fEncryptString(password + u"\u00FF"); }));
  }
  // The enciphered password is good under the key above, so what fails now is the empty setting.
  // It comes last because the calls before it need that key.
  SetKey("");
  std::u16string variable = enciphered;
  raised.push_back(RaisedBy([&] { direct.fAssembleString(u"srv", u"usr", variable, u"db", true); }));

  for (const Raised& r : raised) {
    // A call that raised nothing would let the search below pass without proving anything.
    EXPECT_NE(r.number, 0);
    SCOPED_TRACE(ToUtf8(r.description));
    for (const std::u16string& secret : {plain, enciphered, FromUtf8(key)}) {
      // Any piece of four characters would give a secret away.
      for (size_t at = 0; at + 4 <= secret.size(); ++at) {
        // The pieces overlap, so no run of four is missed: "Tr0ub4dor" gives six, from "Tr0u" to
        // "4dor".
        const std::u16string piece = secret.substr(at, 4);
        EXPECT_EQ(r.description.find(piece), std::u16string::npos);
        EXPECT_EQ(r.source.find(piece), std::u16string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace tarnbeck
