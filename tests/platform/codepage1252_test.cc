/*
 * Checks the Windows-1252 table in both directions, one character at a time and then over whole
 * strings, and the case folding built on it. The single-character tests pin the mapping, including
 * what has no byte, and the string calls must agree with it. Folding is checked on characters
 * first, so the byte version can be compared against it.
 */
#include "platform/codepage1252.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tarnbeck::platform {
namespace {

TEST(CodePage1252, EveryByteRoundTrips) {
  std::string all;
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(AnsiCode(AnsiChar(static_cast<uint8_t>(code))), code);
    all += static_cast<char>(code);
  }
  // The string holds a zero byte at index 0, so a conversion that stopped at a terminator would
  // lose everything.
  EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
}

TEST(CodePage1252, Characters) {
  struct Case {
    uint8_t code;
    char16_t c;
  } cases[] = {
      {0x00, u'\0'},  {0x41, u'A'},   {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D},
      {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}, {0x82, 0x201A}, {0x83, 0x0192}, {0x8A, 0x0160},
      {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x96, 0x2013}, {0x97, 0x2014}, {0x99, 0x2122},
      {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xC2, 0x00C2}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(AnsiChar(c.code), c.c);
    EXPECT_EQ(AnsiCode(c.c), c.code);
  }
}

TEST(CodePage1252, UnrepresentableIsQuestionMark) {
  // U+0080 has no byte because 0x80 is the euro sign. 0x01AC and 0x21AC share the euro's low byte,
  // so comparing low bytes alone would wrongly match them.
  const char16_t cases[] = {0x0080, 0x0084, 0x009F, 0x0100, 0x0153 + 1, 0x20AD, 0x2122 + 1,
                            0x4E2D, 0xD800, 0xFFFD, 0xFFFF, 0x01AC,     0x21AC};
  for (char16_t c : cases) {
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_EQ(AnsiCode(c), '?');
  }
  EXPECT_EQ(ToAnsi(u"a\u0100\u20AC"), std::string("a?\x80"));
  EXPECT_EQ(FromAnsi("\x80\xE9"), u"\u20AC\u00E9");
  EXPECT_EQ(ToAnsi(u""), "");
}

// The letters fold to their lower case, on characters and on codes alike; nothing else changes.
TEST(CodePage1252, FoldLetters) {
  const std::pair<char16_t, char16_t> cases[] = {
      {u'A', u'a'},     {u'Z', u'z'},     {u'a', u'a'},     {u'[', u'['},     {0x00C0, 0x00E0},
      {0x00DE, 0x00FE}, {0x00D7, 0x00D7}, {0x00DF, 0x00DF}, {0x0160, 0x0161}, {0x0152, 0x0153},
      {0x017D, 0x017E}, {0x0178, 0x00FF}, {0x20AC, 0x20AC}, {0x0100, 0x0100},
  };
  for (const auto& [c, folded] : cases) {
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_EQ(FoldAnsiLetter(c), folded);
  }
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const uint8_t byte = static_cast<uint8_t>(code);
    // For example 0x9F is U+0178, which folds to U+00FF, so the byte must fold to 0xFF.
    EXPECT_EQ(FoldAnsiCode(byte), AnsiCode(FoldAnsiLetter(AnsiChar(byte))));
  }
}

}  // namespace
}  // namespace tarnbeck::platform
