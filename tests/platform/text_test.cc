/*
 * Checks the conversions between UTF-16 and UTF-8 and the ASCII-only case helpers. ToUtf8 and
 * FromUtf8 accept malformed input and put U+FFFD in its place, while TryFromUtf8 reports it by
 * returning false. The malformed cases go through both decoders, so the two must agree on what is
 * well formed.
 */
#include "tarnbeck/text.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnbeck {
namespace {

TEST(Utf8, RoundTripsEveryPlane) {
  const std::u16string text = u"A\u00E9\u20AC\U0001F600z\u0000end";
  const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  std::u16string with_nul = text;
  // The first six units are A, U+00E9, U+20AC, the two surrogates of U+1F600, and z.
  EXPECT_EQ(ToUtf8(std::u16string_view(text.data(), 6)), utf8);
  EXPECT_EQ(FromUtf8(utf8), std::u16string_view(text.data(), 6));
  // The explicit length carries the zero through; a plain literal would end at it.
  EXPECT_EQ(FromUtf8(ToUtf8(std::u16string_view(u"x\0y", 3))), std::u16string(u"x\0y", 3));
  EXPECT_EQ(ToUtf8(u""), "");
  EXPECT_EQ(FromUtf8(""), u"");
  EXPECT_EQ(ToUtf8(u"\uFFFF\U0010FFFF"), "\xEF\xBF\xBF\xF4\x8F\xBF\xBF");
}

// A lone surrogate costs only itself: the "a" after D800 is kept, and a pair in the wrong order
// gives two replacements.
TEST(Utf8, UnpairedSurrogatesBecomeReplacement) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
      {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
      {std::u16string({char16_t(0xD800), u'a'}),
       "\xEF\xBF\xBD"
       "a"},
      {std::u16string({char16_t(0xDC00), char16_t(0xD800)}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::u16string({u'a', char16_t(0xDBFF)}), "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(ToUtf8(c.in), c.out);
  }
}

// A sequence that is cut short but valid so far gives one replacement, as E2 82 does. Where the
// second byte is already outside the range its lead allows, each byte gives its own: E0 80 80
// becomes three.
TEST(Utf8, MalformedInputBecomesReplacement) {
  const std::u16string r = u"\uFFFD";
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\x80", r},          // lone continuation
      {"\xC3", r},          // truncated
      {"a\xC3", u"a" + r},  //
      {"\xC3"
       "a",
       r + u"a"},                           // bad continuation is read again
      {"\xC0\x80", r + r},                  // overlong
      {"\xE0\x80\x80", r + r + r},          // overlong three bytes
      {"\xED\xA0\x80", r + r + r},          // encoded surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF5", r},
      {"\xFF", r},
      {"\xE2\x82", r},  // truncated three-byte form: one replacement
      {"\xE2\x82"
       "x",
       r + u"x"},
      {"\xF0\x9F\x98", r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(FromUtf8(c.in), c.out);
    std::u16string strict;
    EXPECT_FALSE(TryFromUtf8(c.in, strict));  // the strict decoder refuses every one of them
  }
}

TEST(Utf8, StrictDecoderTakesWellFormedText) {
  std::u16string out = u"old";
  ASSERT_TRUE(TryFromUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", out));
  // The earlier content is replaced, not appended to.
  EXPECT_EQ(out, u"a\u00E9\u20AC\U0001F600");
  ASSERT_TRUE(TryFromUtf8(std::string_view("x\0y", 3), out));
  EXPECT_EQ(out, std::u16string(u"x\0y", 3));
  ASSERT_TRUE(TryFromUtf8("", out));
  // Empty input counts as well formed and empties the output.
  EXPECT_EQ(out, u"");
}

TEST(AsciiCase, LowerAndCompare) {
  EXPECT_EQ(AsciiLower(u'A'), u'a');
  EXPECT_EQ(AsciiLower(u'Z'), u'z');
  EXPECT_EQ(AsciiLower(u'a'), u'a');
  // "@" and "[" are the neighbours of A and Z, where a range check that is off by one would show.
  EXPECT_EQ(AsciiLower(u'@'), u'@');
  EXPECT_EQ(AsciiLower(u'['), u'[');
  EXPECT_EQ(AsciiLower(u'\u00C9'), u'\u00C9');  // ASCII only
  EXPECT_TRUE(EqualsIgnoreAsciiCase(u"LastSql", u"LASTSQL"));
  EXPECT_TRUE(EqualsIgnoreAsciiCase(u"", u""));
  EXPECT_FALSE(EqualsIgnoreAsciiCase(u"LastSql", u"LastSq"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase(u"\u00C9", u"\u00E9"));
}

}  // namespace
}  // namespace tarnbeck
