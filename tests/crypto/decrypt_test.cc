// The string cipher under StringCipherKey, RepeatKey, and the late-bound interface of decrypt.
#include "tarnbeck/decrypt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "crypto/cipher_key.h"
#include "crypto/late_bound.h"
#include "frame/repeat_key.h"

namespace tarnbeck {
namespace {

using testing::CallMethod;
using testing::ErrorNumberOf;

// RepeatKey appends whole copies of the key, one at a time, until the result is longer than the
// text: eight characters under "ab" give ten, where doubling would give sixteen. The key is there
// at least once, even for an empty text. An empty key is an error, since no number of copies would
// outgrow "abc".
TEST(RepeatKey, LongerThanTheText) {
  struct Case {
    std::u16string text;
    std::u16string key;
    std::u16string stretched;
  } cases[] = {
      {u"", u"key", u"key"},
      {u"ab", u"key", u"key"},
      {u"abc", u"key", u"keykey"},  // equal length is not longer: once more
      {u"abcdefg", u"ab", u"abababab"},
      {u"abcdefgh", u"ab", u"ababababab"},
      {u"x", u"k", u"kk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(frame::RepeatKey(c.text, c.key), c.stretched);
  }
  EXPECT_EQ(ErrorNumberOf([] { frame::RepeatKey(u"abc", u""); }), err::kInvalidArgument);
}

using DecryptTest = testing::CipherKeyTest;

// The code-page code of a character is added to that of the key character at its position, and the
// sum is turned back into a character through the same code page: 'b' in second place gives 98 +
// 117 = 215, U+00D7. A character the code page lacks goes in as '?', so the original cannot be
// recovered.
TEST_F(DecryptTest, DefaultKey) {
  decrypt cipher;
  struct Case {
    std::u16string plain;
    std::u16string enciphered;
  } cases[] = {
      {u"A", u"\u2018"},                 // 65 + 'P' 80 = 145, a left single quotation mark
      {u"abc", u"\u00B1\u00D7\u00D5"},   // + 'P', 'u', 'r'
      {u"\u20AC", u"\u00D0"},            // 128 + 80: codes are code-page codes
      {u"\u0416", u"\u008F"},            // no code in the code page: '?' 63 + 80
      {std::u16string(1, u'\0'), u"P"},  // 0 + 80
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.plain[0]));
    Variant enciphered = cipher.fEncryptString(c.plain);
    ASSERT_TRUE(enciphered.IsString());
    EXPECT_EQ(enciphered.string(), c.enciphered);
  }
  // Past the 14 characters of the key it starts again: character 14 takes 's', 15 takes 'P'.
  const std::u16string fifteen = cipher.fEncryptString(std::u16string(15, u'A')).string();
  EXPECT_EQ(fifteen[13], u'\u00B4');  // 65 + 115
  EXPECT_EQ(fifteen[14], u'\u2018');  // 65 + 80
  EXPECT_EQ(fifteen[0], u'\u2018');
  // A character without a code deciphers to '?'.
  EXPECT_EQ(cipher.fDecryptString(u"\u008F").string(), u"?");
}

// Unset, the key is PurpleLanterns: the same as configuring it, unlike any other key.
TEST_F(DecryptTest, DefaultKeyIsTheStatedOne) {
  // The cipher is made before the key is changed, and its results still follow each SetKey: the
  // key is not fixed at construction.
  decrypt cipher;
  const std::u16string text = u"A text of more than twice fourteen characters.";
  const std::u16string under_default = cipher.fEncryptString(text).string();
  SetKey("PurpleLanterns");
  EXPECT_EQ(cipher.fEncryptString(text).string(), under_default);
  // One letter short, the key starts again at character 14, which then takes 'P' instead of 's';
  // one letter long, character 15 takes 'X' instead of 'P'. The text has to run past both places
  // for the difference to show.
  SetKey("PurpleLantern");
  EXPECT_NE(cipher.fEncryptString(text).string(), under_default);
  SetKey("PurpleLanternsX");
  EXPECT_NE(cipher.fEncryptString(text).string(), under_default);
}

// Neither direction gives a string for an empty text, so a caller has to look at the type before
// it reads the result as text.
TEST_F(DecryptTest, EmptyText) {
  decrypt cipher;
  Variant deciphered = cipher.fDecryptString(u"");
  ASSERT_TRUE(deciphered.IsBoolean());
  EXPECT_FALSE(deciphered.boolean());
  EXPECT_TRUE(cipher.fEncryptString(u"").IsEmpty());
}

// No sum can pass 255 here: the highest printable code is 126 and the highest in the default key
// is 'u' 117, which makes 243. The length starts at 1 because an empty text does not come back as
// a string.
TEST_F(DecryptTest, RoundTripOfPrintableText) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> printable(32, 126);
  std::uniform_int_distribution<int> length(1, 100);
  decrypt cipher;
  for (int round = 0; round < 200; ++round) {
    std::u16string text(length(random), u' ');
    for (char16_t& c : text) c = static_cast<char16_t>(printable(random));
    const Variant enciphered = cipher.fEncryptString(text);
    ASSERT_EQ(enciphered.string().size(), text.size());
    ASSERT_EQ(cipher.fDecryptString(enciphered.string()).string(), text) << round;
  }
}

TEST_F(DecryptTest, CodesOutOfRange) {
  decrypt cipher;
  EXPECT_EQ(ErrorNumberOf([&] { cipher.fEncryptString(u"ab\u00FF"); }), err::kInvalidArgument);  // 255 + 'r'
  EXPECT_EQ(ErrorNumberOf([&] { cipher.fDecryptString(u"A"); }), err::kInvalidArgument);         // 65 - 80
  // The message names the position, never the text.
  try {
    cipher.fEncryptString(u"ab\u00FFsecret");
    FAIL();
  } catch (const Error& error) {
    // Positions count from 1, so the character at index 2 is reported as 3.
    EXPECT_NE(error.description().find(u"position 3"), std::u16string::npos);
    EXPECT_EQ(error.description().find(u"secret"), std::u16string::npos);
  }
  // Highest that still fits: 255 - 80 = 175 enciphers to 255 and back.
  EXPECT_EQ(cipher.fEncryptString(u"\u00AF").string(), u"\u00FF");
  EXPECT_EQ(cipher.fDecryptString(u"\u00FF").string(), u"\u00AF");
}

TEST_F(DecryptTest, SixteenBitLimit) {
  decrypt cipher;
  const std::u16string longest(32767, u'A');
  EXPECT_EQ(cipher.fDecryptString(cipher.fEncryptString(longest).string()).string(), longest);
  const std::u16string too_long(32768, u'A');
  EXPECT_EQ(ErrorNumberOf([&] { cipher.fEncryptString(too_long); }), err::kOverflow);
  // The length is checked before the codes: 'A' 65 is below the first key code 80 and would
  // otherwise give kInvalidArgument.
  EXPECT_EQ(ErrorNumberOf([&] { cipher.fDecryptString(too_long); }), err::kOverflow);
}

TEST_F(DecryptTest, ConfiguredKey) {
  decrypt cipher;
  SetKey("K");
  EXPECT_EQ(cipher.fEncryptString(u"AB").string(), u"\u0152\u008D");  // 65 + 75 = 140, 141
  EXPECT_EQ(cipher.fDecryptString(u"\u0152\u008D").string(), u"AB");
  // The setting is decoded from UTF-8 to one character before its code is taken: 22 + 233 = 255.
  // Its first byte alone, 195, would give 217.
  SetKey("\xC3\xA9");  // U+00E9, code 233
  EXPECT_EQ(cipher.fEncryptString(u"\u0016").string(), u"\u00FF");

  // A text enciphered under one key does not decipher under another.
  SetKey("Alpha");
  const std::u16string under_alpha = cipher.fEncryptString(u"password").string();
  SetKey("Bravo");
  // The other key raises no error here, it only gives other text: 'p' is enciphered to 112 + 65 =
  // 177 and comes back as 177 - 66 = 111, 'o'.
  EXPECT_NE(cipher.fDecryptString(under_alpha).string(), u"password");
  SetKey("Alpha");
  EXPECT_EQ(cipher.fDecryptString(under_alpha).string(), u"password");
}

// A key configured empty is not the same as an unset one, which falls back to the default. The key
// is checked before the text, so even an empty text raises the error.
TEST_F(DecryptTest, EmptyConfiguredKeyIsRefused) {
  decrypt cipher;
  SetKey("");
  for (const std::u16string& text : {std::u16string(u"abc"), std::u16string()}) {
    try {
      cipher.fEncryptString(text);
      FAIL();
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), err::kInvalidArgument);
      EXPECT_NE(error.description().find(u"StringCipherKey"), std::u16string::npos);
    }
    EXPECT_EQ(ErrorNumberOf([&] { cipher.fDecryptString(text); }), err::kInvalidArgument);
  }
}

TEST_F(DecryptTest, KeyFromTheSettingsFile) {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("tarnbeck_cipher_" + std::to_string(::getpid()) + ".conf");
  decrypt cipher;
  // The temporary stream is closed at the end of the statement, so the file is written out before
  // the reload. SetUp has unset the key's environment variable, which leaves the file to supply
  // it.
  std::ofstream(path) << "# cipher\nStringCipherKey = K\n";
  ::setenv("TARNBECK_SETTINGS_FILE", path.c_str(), 1);
  ReloadSettings();
  EXPECT_EQ(cipher.fEncryptString(u"A").string(), u"\u0152");
  // Opening the stream again truncates the file, so the line with K is gone. A name with nothing
  // after the equals sign counts as a key configured empty, not as an unset one.
  std::ofstream(path) << "StringCipherKey =\n";
  ReloadSettings();
  EXPECT_EQ(ErrorNumberOf([&] { cipher.fEncryptString(u"A"); }), err::kInvalidArgument);
  fs::remove(path);
}

TEST_F(DecryptTest, ByName) {
  std::shared_ptr<Object> cipher = CreateObject(u"tarnbeck.decrypt");
  ASSERT_NE(cipher, nullptr);
  EXPECT_EQ(cipher->ClassName(), u"decrypt");

  std::vector<Variant> args{Variant(u"abc")};
  Variant enciphered = CallMethod(cipher, u"fEncryptString", args);
  EXPECT_EQ(enciphered.string(), u"\u00B1\u00D7\u00D5");
  EXPECT_EQ(args[0].string(), u"abc");  // unchanged

  std::vector<Variant> back{enciphered};
  // Method names are matched without regard to case.
  EXPECT_EQ(CallMethod(cipher, u"fdecryptstring", back).string(), u"abc");
  EXPECT_EQ(back[0].string(), u"\u00B1\u00D7\u00D5");

  std::vector<Variant> empty{Variant(u"")};
  Variant deciphered_empty = CallMethod(cipher, u"fDecryptString", empty);
  EXPECT_EQ(deciphered_empty.type(), VarType::kBoolean);
  EXPECT_FALSE(deciphered_empty.boolean());
  EXPECT_TRUE(CallMethod(cipher, u"fEncryptString", empty).IsEmpty());

  auto error_of = [&](std::u16string_view name, std::vector<Variant> call_args) {
    return ErrorNumberOf([&] { CallMethod(cipher, name, call_args); });
  };
  EXPECT_EQ(error_of(u"fEncryptString", {}), err::kWrongArgumentCount);
  EXPECT_EQ(error_of(u"fDecryptString", {Variant(u"a"), Variant(u"b")}), err::kWrongArgumentCount);
  EXPECT_EQ(error_of(u"fDecrypt", {Variant(u"a")}), err::kNotSupported);
  EXPECT_EQ(error_of(u"fEncryptString", {Variant::Null()}), err::kInvalidUseOfNull);
  // An object in place of the text is a type mismatch, while Null has an error of its own.
  EXPECT_EQ(error_of(u"fEncryptString", {Variant(cipher)}), err::kTypeMismatch);
}

}  // namespace
}  // namespace tarnbeck
