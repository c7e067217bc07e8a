// The MD5 digest: the RFC 1321 suite, an independent implementation (libcrypto) over random texts,
// the low-byte rule for code units, and the late-bound interface of cMD5.
#include "platform/md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/late_bound.h"
#include "tarnbeck/cmd5.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

using testing::CallMethod;
using testing::ErrorNumberOf;

// libcrypto's MD5 of the low bytes of `text`, in lower-case hexadecimal.
std::u16string OracleMd5(std::u16string_view text) {
  std::vector<unsigned char> bytes;
  bytes.reserve(text.size());
  for (char16_t unit : text) {
    bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr), 1);
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}

TEST(Md5, Rfc1321Suite) {
  struct Case {
    const char* message;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  cMD5 md5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::u16string message = FromUtf8(c.message);
    EXPECT_EQ(md5.md5(message), FromUtf8(c.digest));
    EXPECT_EQ(platform::Md5ToHex(platform::Md5Bytes(c.message, std::char_traits<char>::length(c.message))),
              FromUtf8(c.digest));
  }
}

// Every length from 0 to five blocks, to cover each position of the padding against block ends,
// with units from the whole 16-bit range.
TEST(Md5, AgreesWithLibcryptoOverRandomTexts) {
  std::mt19937 random(20240305);
  std::uniform_int_distribution<int> any_unit(0, 0xFFFF);
  std::uniform_int_distribution<int> latin(0, 0xFF);
  cMD5 md5;
  for (size_t length = 0; length <= 320; ++length) {
    for (int round = 0; round < 3; ++round) {
      std::u16string text(length, u'\0');
      for (char16_t& unit : text) {
        unit = static_cast<char16_t>(round == 0 ? latin(random) : any_unit(random));
      }
      SCOPED_TRACE(::testing::Message() << "length " << length << " round " << round);
      ASSERT_EQ(md5.md5(text), OracleMd5(text));
    }
  }
  // Longer texts, not a whole number of blocks.
  for (size_t length : {4095u, 65537u, 1000003u}) {
    std::u16string text(length, u'\0');
    for (char16_t& unit : text) {
      unit = static_cast<char16_t>(any_unit(random));
    }
    SCOPED_TRACE(length);
    ASSERT_EQ(md5.md5(text), OracleMd5(text));
  }
}

// The incremental digest gives the same result however the input is cut, in bytes or in units.
TEST(Md5, IncrementalPiecesMatchOneShot) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> any_unit(0, 0xFFFF);
  std::u16string text(300, u'\0');
  for (char16_t& unit : text) {
    unit = static_cast<char16_t>(any_unit(random));
  }
  const std::u16string expected = OracleMd5(text);
  for (size_t cut : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 128u, 299u, 300u}) {
    SCOPED_TRACE(cut);
    platform::Md5 units;
    units.UpdateLowBytes(std::u16string_view(text).substr(0, cut));
    units.UpdateLowBytes(std::u16string_view(text).substr(cut));
    EXPECT_EQ(platform::Md5ToHex(units.Final()), expected);

    // The first part as bytes, the rest as units.
    std::string head;
    for (size_t i = 0; i < cut; ++i) head += static_cast<char>(text[i] & 0xFF);
    platform::Md5 mixed;
    mixed.Update(head.data(), head.size());
    mixed.UpdateLowBytes(std::u16string_view(text).substr(cut));
    EXPECT_EQ(platform::Md5ToHex(mixed.Final()), expected);
  }
}

TEST(Md5, EachUnitCountsByItsLowByte) {
  cMD5 md5;
  // U+00E9 is the single byte 0xE9, not the two bytes of UTF-8.
  EXPECT_EQ(md5.md5(u"\u00E9"), OracleMd5(u"\u00E9"));
  EXPECT_NE(md5.md5(u"\u00E9"), platform::Md5ToHex(platform::Md5Bytes("\xC3\xA9", 2)));
  EXPECT_EQ(platform::Md5ToHex(platform::Md5Bytes("\xE9", 1)), md5.md5(u"\u00E9"));
  // U+0141 and U+0041 share the low byte 0x41.
  EXPECT_EQ(md5.md5(u"\u0141"), md5.md5(u"A"));
  EXPECT_EQ(md5.md5(u"\u0141"), u"7fc56270e7a70fa81a5935b72eacbe29");
  // A NUL unit is a zero byte, not the end of the text.
  EXPECT_EQ(md5.md5(std::u16string(u"a\0b", 3)), platform::Md5ToHex(platform::Md5Bytes("a\0b", 3)));
}

TEST(Md5, ResultIsThirtyTwoLowerCaseDigits) {
  cMD5 md5;
  for (const std::u16string& text :
       {std::u16string(), std::u16string(55, u'x'), std::u16string(56, u'x'), std::u16string(u"\uFFFF\u0100")}) {
    const std::u16string digest = md5.md5(text);
    ASSERT_EQ(digest.size(), 32u);
    for (char16_t c : digest) {
      EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) << static_cast<int>(c);
    }
  }
  // 55 units fit one block, 56 need two: both agree with the oracle.
  EXPECT_EQ(md5.md5(std::u16string(55, u'x')), OracleMd5(std::u16string(55, u'x')));
  EXPECT_EQ(md5.md5(std::u16string(56, u'x')), OracleMd5(std::u16string(56, u'x')));
}

TEST(Md5, OneObjectServesManyCalls) {
  cMD5 md5;
  EXPECT_EQ(md5.md5(u"abc"), u"900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5.md5(u""), u"d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5.md5(u"abc"), u"900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, ByName) {
  std::shared_ptr<Object> object = CreateObject(u"tarnbeck.cMD5");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->ClassName(), u"cMD5");
  EXPECT_NE(CreateObject(u"TARNBECK.CMD5"), nullptr);

  std::vector<Variant> args{Variant(u"abc")};
  Variant result = CallMethod(object, u"md5", args);
  ASSERT_TRUE(result.IsString());
  EXPECT_EQ(result.string(), u"900150983cd24fb0d6963f7d28e17f72");
  ASSERT_TRUE(args[0].IsString());
  EXPECT_EQ(args[0].string(), u"abc");  // read, not changed

  // Names are matched without regard to case; a number is digested as its text.
  std::vector<Variant> number{Variant(int32_t{1})};
  EXPECT_EQ(CallMethod(object, u"MD5", number).string(), u"c4ca4238a0b923820dcc509a6f75849b");
  EXPECT_EQ(number[0].type(), VarType::kLong);

  // Empty digests the empty text.
  std::vector<Variant> empty{Variant()};
  EXPECT_EQ(CallMethod(object, u"md5", empty).string(), u"d41d8cd98f00b204e9800998ecf8427e");

  EXPECT_EQ(ErrorNumberOf([&] {
              std::vector<Variant> none;
              CallMethod(object, u"md5", none);
            }),
            err::kWrongArgumentCount);
  EXPECT_EQ(ErrorNumberOf([&] {
              std::vector<Variant> two{Variant(u"a"), Variant(u"b")};
              CallMethod(object, u"md5", two);
            }),
            err::kWrongArgumentCount);
  EXPECT_EQ(ErrorNumberOf([&] {
              std::vector<Variant> one{Variant(u"a")};
              CallMethod(object, u"sha1", one);
            }),
            err::kNotSupported);
  EXPECT_EQ(ErrorNumberOf([&] {
              std::vector<Variant> null{Variant::Null()};
              CallMethod(object, u"md5", null);
            }),
            err::kInvalidUseOfNull);
  EXPECT_EQ(ErrorNumberOf([&] {
              std::vector<Variant> other{Variant(CreateObject(u"tarnbeck.cMD5"))};
              CallMethod(object, u"md5", other);
            }),
            err::kTypeMismatch);
}

}  // namespace
}  // namespace tarnbeck
