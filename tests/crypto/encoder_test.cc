// The key encoder: its four steps, the two whole operations, the key written back, the 16-bit limits
// and the late-bound interface.
#include "tarnbeck/encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/late_bound.h"

namespace tarnbeck {
namespace {

using testing::CallMethod;
using testing::ErrorNumberOf;

TEST(EncoderShuffle, SplitAndZip) {
  struct Case {
    std::u16string plain;
    std::u16string shuffled;
  } cases[] = {
      {u"", u""}, {u"A", u"A"}, {u"AB", u"AB"}, {u"ABC", u"ACB"}, {u"ABCDE", u"ACEBD"}, {u"ABCDEF", u"ACEBDF"},
  };
  Encoder encoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plain.begin(), c.plain.end()));
    EXPECT_EQ(encoder.fSplitInfo(c.plain), c.shuffled);
    EXPECT_EQ(encoder.fZipInfo(c.shuffled), c.plain);
  }
  // Odd and even lengths up to a few hundred come back.
  std::u16string text;
  for (int i = 0; i < 301; ++i) {
    text += static_cast<char16_t>(0x100 + i);
    ASSERT_EQ(encoder.fZipInfo(encoder.fSplitInfo(text)), text) << text.size();
  }
}

TEST(EncoderKeyMod, DoublesTheKeyUntilItReachesThePosition) {
  struct Case {
    int16_t position;
    std::u16string key;
    std::u16string result;
    std::u16string key_after;
  } cases[] = {
      {1, u"abc", u"97", u"abc"},
      {3, u"abc", u"99", u"abc"},
      {4, u"abc", u"97", u"abcabc"},  // cyclic: position 4 is the first character
      {5, u"abc", u"98", u"abcabc"},
      {7, u"abc", u"97", u"abcabcabcabc"},
      {13, u"abc", u"97", u"abcabcabcabcabcabcabcabc"},
      {1, u"\u20AC", u"128", u"\u20AC"},  // the code-page code of the euro sign
      {1, u"\u0416", u"63", u"\u0416"},   // no code in the code page: '?'
  };
  Encoder encoder;
  for (Case c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(encoder.fGetKeyMod(c.position, c.key), c.result);
    EXPECT_EQ(c.key, c.key_after);
  }
}

TEST(EncoderKeyMod, Errors) {
  Encoder encoder;
  std::u16string key = u"abc";
  EXPECT_EQ(ErrorNumberOf([&] { encoder.fGetKeyMod(0, key); }), err::kInvalidArgument);
  EXPECT_EQ(ErrorNumberOf([&] { encoder.fGetKeyMod(-3, key); }), err::kInvalidArgument);
  EXPECT_EQ(key, u"abc");
  std::u16string empty;
  EXPECT_EQ(ErrorNumberOf([&] { encoder.fGetKeyMod(1, empty); }), err::kInvalidArgument);
  // The largest position works on a short key.
  std::u16string one = u"z";
  EXPECT_EQ(encoder.fGetKeyMod(32767, one), u"122");
  EXPECT_EQ(one.size(), 32768u);
}

TEST(EncoderHex, SumsInHexadecimal) {
  struct Case {
    std::u16string text;
    std::u16string key;
    std::u16string hex;
    std::u16string key_after;
  } cases[] = {
      {u"AB", u"k", u"ACAD", u"kk"},                  // 65+107, 66+107
      {u"AB", u"kx", u"ACBA", u"kx"},                 // 66+120 = 186
      {u"\u00FF", u"A", u"140", u"A"},                // 255+65 = 320: three digits
      {u"\u0001", u"\u0001", u"2", u"\u0001"},        // a sum below 16: one digit
      {u"\u0416", u"A", u"80", u"A"},                 // '?' + 65 = 128
      {u"\u20AC", u"A", u"C1", u"A"},                 // 128 + 65
      {u"", u"key", u"", u"key"},                     // nothing to encode: the key stays
      {u"abcd", u"", u"", u""},                       // an empty key gives ""
      {u"ABCDE", u"ab", u"A2A4A4A6A6", u"abababab"},  // the key doubled to 8 >= 5
  };
  Encoder encoder;
  for (Case c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(encoder.fMakeHex(c.text, c.key), c.hex);
    EXPECT_EQ(c.key, c.key_after);
  }
  // Long runs of three-digit sums, after two-digit ones.
  std::u16string key = u"A";
  std::u16string expected = u"82";
  for (int i = 0; i < 1000; ++i) expected += u"140";
  EXPECT_EQ(encoder.fMakeHex(u"A" + std::u16string(1000, u'\u00FF'), key), expected);
}

TEST(EncoderHex, FromHexadecimal) {
  struct Case {
    std::u16string hex;
    std::u16string key;
    std::u16string text;
  } cases[] = {
      {u"ACAD", u"k", u"AB"},
      {u"acad", u"k", u"AB"},  // lower-case digits too
      {u"C1", u"A", u"\u20AC"},
      {u"F", u"\u0001", u"\u000E"},  // a last lone digit on its own
      {u"41", u"A", std::u16string(1, u'\0')},
      {u"", u"A", u""},
      {u"4142", u"", u""},  // an empty key gives ""
      {u"zz", u"", u""},    // not even read
  };
  Encoder encoder;
  for (Case c : cases) {
    SCOPED_TRACE(std::string(c.hex.begin(), c.hex.end()));
    EXPECT_EQ(encoder.fMakeStr(c.hex, c.key), c.text);
  }
}

TEST(EncoderHex, FromHexadecimalErrors) {
  struct Case {
    std::u16string hex;
    int error;
  } cases[] = {
      {u"G1", err::kTypeMismatch},        {u"1 ", err::kTypeMismatch},    {u"4142-1", err::kTypeMismatch},
      {u"&H", err::kTypeMismatch},        {u"10", err::kInvalidArgument},  // 16 - 65 is below 0
      {u"ACAD00", err::kInvalidArgument}, {u"4142G", err::kTypeMismatch},  // a last lone digit that is not one
      {u" 1", err::kTypeMismatch},        {u"+1", err::kTypeMismatch},    {u"\uFF11\uFF11", err::kTypeMismatch},
  };
  Encoder encoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hex.begin(), c.hex.end()));
    std::u16string key = u"A";
    EXPECT_EQ(ErrorNumberOf([&] { encoder.fMakeStr(c.hex, key); }), c.error);
  }
}

// The key is doubled pair by pair, so a failing pair leaves it doubled only as far as the pairs
// before it needed.
TEST(EncoderHex, KeyAfterAFailingPair) {
  Encoder encoder;
  std::u16string key = u"A";
  EXPECT_EQ(testing::ErrorNumberOf([&] { encoder.fMakeStr(u"4142G0", key); }), err::kTypeMismatch);
  EXPECT_EQ(key, u"AA");
  key = u"A";
  EXPECT_EQ(testing::ErrorNumberOf([&] { encoder.fMakeStr(u"41424310", key); }), err::kInvalidArgument);
  EXPECT_EQ(key, u"AAAA");
}

TEST(Encoder, EncryptAndDecrypt) {
  Encoder encoder;
  std::u16string key = u"k";
  EXPECT_EQ(encoder.fEncrypt(u"AB", key), u"AACD");
  EXPECT_EQ(key, u"kk");
  Variant plain = encoder.fDecrypt(u"AACD", key);
  ASSERT_TRUE(plain.IsString());
  EXPECT_EQ(plain.string(), u"AB");

  // An empty key gives the empty string both ways.
  std::u16string empty;
  EXPECT_EQ(encoder.fEncrypt(u"secret", empty), u"");
  Variant nothing = encoder.fDecrypt(u"ACAD", empty);
  ASSERT_TRUE(nothing.IsString());
  EXPECT_EQ(nothing.string(), u"");
}

// Printable text under a printable key always comes back: every sum has two digits.
TEST(Encoder, RoundTripOfPrintableText) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> printable(32, 126);
  std::uniform_int_distribution<int> length(0, 200);
  Encoder encoder;
  for (int round = 0; round < 200; ++round) {
    std::u16string text(length(random), u' ');
    std::u16string key(1 + length(random) % 20, u' ');
    for (char16_t& c : text) c = static_cast<char16_t>(printable(random));
    for (char16_t& c : key) c = static_cast<char16_t>(printable(random));
    std::u16string encrypt_key = key;
    std::u16string decrypt_key = key;
    const std::u16string cipher = encoder.fEncrypt(text, encrypt_key);
    ASSERT_EQ(cipher.size(), 2 * text.size());
    ASSERT_EQ(encoder.fDecrypt(cipher, decrypt_key).string(), text) << round;
  }
}

// A sum of three digits puts the pairs out of step: the text does not come back.
TEST(Encoder, SumsOutsideTwoDigitsDoNotComeBack) {
  Encoder encoder;
  std::u16string key = u"A";
  const std::u16string cipher = encoder.fEncrypt(u"\u00FF", key);  // "140" shuffled
  EXPECT_EQ(cipher, u"104");
  EXPECT_EQ(ErrorNumberOf([&] { encoder.fDecrypt(cipher, key); }), err::kInvalidArgument);
}

TEST(Encoder, SixteenBitLimits) {
  Encoder encoder;
  const std::u16string longest(32767, u'a');
  const std::u16string too_long(32768, u'a');
  std::u16string key = u"b";
  EXPECT_EQ(encoder.fSplitInfo(longest).size(), 32767u);
  EXPECT_EQ(encoder.fZipInfo(longest).size(), 32767u);
  EXPECT_EQ(encoder.fMakeHex(longest, key).size(), 2 * 32767u);
  for (auto member : {&Encoder::fSplitInfo, &Encoder::fZipInfo}) {
    EXPECT_EQ(ErrorNumberOf([&] { (encoder.*member)(too_long); }), err::kOverflow);
  }
  key = u"b";
  EXPECT_EQ(ErrorNumberOf([&] { encoder.fMakeHex(too_long, key); }), err::kOverflow);
  EXPECT_EQ(ErrorNumberOf([&] { encoder.fMakeStr(too_long, key); }), err::kOverflow);
  EXPECT_EQ(ErrorNumberOf([&] { encoder.fDecrypt(too_long, key); }), err::kOverflow);

  // fEncrypt is bounded by its hexadecimal text: 16383 characters of two digits fit, 16384 do not,
  // and 16384 characters of one digit each do.
  key = u"b";
  EXPECT_EQ(encoder.fEncrypt(std::u16string(16383, u'a'), key).size(), 32766u);
  key = u"b";
  EXPECT_EQ(ErrorNumberOf([&] { encoder.fEncrypt(std::u16string(16384, u'a'), key); }), err::kOverflow);
  key = u"\u0001";
  EXPECT_EQ(encoder.fEncrypt(std::u16string(16384, u'\u0001'), key), std::u16string(16384, u'2'));
}

TEST(Encoder, ByName) {
  std::shared_ptr<Object> encoder = CreateObject(u"tarnbeck.Encoder");
  ASSERT_NE(encoder, nullptr);
  EXPECT_EQ(encoder->ClassName(), u"Encoder");

  // The key comes back doubled; the text keeps its kind.
  std::vector<Variant> args{Variant(u"AB"), Variant(u"k")};
  Variant cipher = CallMethod(encoder, u"fEncrypt", args);
  EXPECT_EQ(cipher.string(), u"AACD");
  EXPECT_EQ(args[0].string(), u"AB");
  ASSERT_TRUE(args[1].IsString());
  EXPECT_EQ(args[1].string(), u"kk");

  // A key that was long enough is not written back: a number stays a number.
  std::vector<Variant> numeric{Variant(u"1"), Variant(int32_t{7})};
  EXPECT_EQ(CallMethod(encoder, u"fMakeHex", numeric).string(), u"68");  // 49 + 55
  EXPECT_EQ(numeric[1].type(), VarType::kLong);

  std::vector<Variant> decrypt{Variant(u"AACD"), Variant(u"k")};
  Variant plain = CallMethod(encoder, u"FDECRYPT", decrypt);
  ASSERT_TRUE(plain.IsString());
  EXPECT_EQ(plain.string(), u"AB");
  EXPECT_EQ(decrypt[1].string(), u"kk");

  std::vector<Variant> key_mod{Variant(u"5"), Variant(u"abc")};
  EXPECT_EQ(CallMethod(encoder, u"fGetKeyMod", key_mod).string(), u"98");
  EXPECT_EQ(key_mod[0].string(), u"5");
  EXPECT_EQ(key_mod[1].string(), u"abcabc");

  std::vector<Variant> split{Variant(u"ABCDE")};
  EXPECT_EQ(CallMethod(encoder, u"fSplitInfo", split).string(), u"ACEBD");
  std::vector<Variant> zip{Variant(u"ACEBD")};
  EXPECT_EQ(CallMethod(encoder, u"fZipInfo", zip).string(), u"ABCDE");

  auto error_of = [&](std::u16string_view name, std::vector<Variant> call_args) {
    return ErrorNumberOf([&] { CallMethod(encoder, name, call_args); });
  };
  EXPECT_EQ(error_of(u"fEncrypt", {Variant(u"AB")}), err::kWrongArgumentCount);
  EXPECT_EQ(error_of(u"fSplitInfo", {Variant(u"A"), Variant(u"B")}), err::kWrongArgumentCount);
  EXPECT_EQ(error_of(u"fEncode", {Variant(u"A"), Variant(u"B")}), err::kNotSupported);
  EXPECT_EQ(error_of(u"fGetKeyMod", {Variant(u"one"), Variant(u"abc")}), err::kTypeMismatch);
  EXPECT_EQ(error_of(u"fGetKeyMod", {Variant(int32_t{40000}), Variant(u"abc")}), err::kOverflow);
  EXPECT_EQ(error_of(u"fGetKeyMod", {Variant(int16_t{0}), Variant(u"abc")}), err::kInvalidArgument);
  EXPECT_EQ(error_of(u"fMakeStr", {Variant(u"XY"), Variant(u"k")}), err::kTypeMismatch);
  EXPECT_EQ(error_of(u"fDecrypt", {Variant::Null(), Variant(u"k")}), err::kInvalidUseOfNull);
}

}  // namespace
}  // namespace tarnbeck
