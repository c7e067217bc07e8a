// The regular-expression engine: the platform's syntax and behaviour where PCRE2 has options for
// them, the platform's error numbers for invalid patterns, the match limit, and the pattern cache.
#include "platform/regex_engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tarnbeck/error.h"
#include "tarnbeck/settings.h"
#include "tarnbeck/text.h"

namespace tarnbeck::platform {
namespace {

TEST(RegexTest, SyntaxAndBehaviour) {
  struct Case {
    std::u16string pattern, text;
    bool ignore_case, multi_line, expected;
  };
  const Case cases[] = {
      {u"ab", u"xxABxx", true, false, true},
      {u"ab", u"xxABxx", false, false, false},
      {u"^ab$", u"xxABxx", true, false, false},
      {u"", u"", false, false, true},
      {u"\\d", u"\u0663", false, false, false},  // digits and word characters are ASCII
      {u"\\w", u"\u00E9", false, false, false},
      {u"\\s", u"\v\f", false, false, true},
      {u"\\u0041\\x42", u"AB", false, false, true},
      {u"\\u00e9", u"\u00C9", true, false, true},
      {u"[]", u"anything", false, false, false},  // the empty class matches nothing
      {u"^[^]$", u"\n", false, false, true},      // and its complement anything
      {u"(a)?\\1b", u"b", false, false, true},    // an unset group matches the empty text
      {u"^.$", u"\n", false, false, false},       // "." stops at a line feed only
      {u"^.$", u"\r", false, false, true},
      {u"a$", u"a\n", false, false, false},  // "$" is the very end
      {u"a$", u"a\nb", false, true, true},   // or each line's end when multi-line
      {u"^b", u"a\nb", false, true, true},
      {u"caf\u00C9", u"CAF\u00E9", true, false, true},  // Latin-1 letters fold
      {u"[\u00E0-\u00E9]", u"\u00C8", true, false, true},
      {u"\u03C9", u"\u03A9", true, false, false},       // other letters do not (a known difference)
      {u"\\ud83d", u"\U0001F600", false, false, true},  // a surrogate pair is two units
      {u"a{", u"a{", false, false, true},               // a brace that opens no count is a letter
      {u"^\\y\\q\\j$", u"yqj", false, false, true},     // an escaped letter without a meaning is the letter
      {u"^[\\w.\\-]+\\@[\\w\\-]+$", u"a.b-c@d-e", false, false, true},  // as is escaped punctuation
      {u"^a\\\\$", u"a\\", false, false, true},                         // an escaped backslash at the end is one
      // Escaped letters that PCRE2 reads as anchors, classes, quoting or control characters are letters.
      {u"^\\A\\z\\Z\\G\\K$", u"AzZGK", false, false, true},
      {u"^\\h\\H\\V\\R\\N\\X\\C$", u"hHVRNXC", false, false, true},
      {u"^\\Qa\\E\\p\\P\\g\\k\\o\\a\\e$", u"QaEpPgkoae", false, false, true},
      {u"^[\\A\\e]+$", u"Ae", false, false, true},
      {u"\\x4\\A", u"x4A", false, false, true},  // no hexadecimal escape runs into the letter
      {u"\\x4\\A", u"J", false, false, false},
      {u"\\\\A", u"\\A", false, false, true},  // an escaped backslash, then the letter
      {u"\\v", u"\v", false, false, true},     // \v is the vertical tab alone
      {u"\\v", u"\n", false, false, false},
      {u"[\\v]", u"\r", false, false, false},
      // Matches that start past the first position, which a search as one anchored match reaches
      // through its prefix: assertions still see the text before the start.
      {u"\\bcat", u"concat cat", false, false, true},
      {u"\\bcat\\b", u"concat", false, false, false},
      {u"a(?=b)", u"acab", false, false, true},
      {u"(?!a)b", u"aab", false, false, true},
      {u"(\\w)\\1", u"abcc", false, false, true},
      {u"x|^b", u"ab", false, false, false},
      {u"x|b$", u"ab", false, false, true},
      {u"^b", u"ab", false, false, false},
      {u"a*", u"bbb", false, false, true},
      {u"(?<=a)b", u"cbab", false, false, true},
      // PCRE2's own verbs act on the start position: searched without the one-search form.
      {u"a+(*SKIP)b|c", u"aac", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.pattern) + " on " + ToUtf8(c.text));
    EXPECT_EQ(RegexTest(c.pattern, c.text, RegexOptions{c.ignore_case, c.multi_line}), c.expected);
    EXPECT_EQ(RegexTestAsOneSearch(c.pattern, c.text, RegexOptions{c.ignore_case, c.multi_line}), c.expected);
  }
}

TEST(RegexTest, InvalidPatternsRaiseThePlatformsNumbers) {
  struct Case {
    std::u16string pattern;
    int32_t number;
    std::u16string title;
  };
  const Case cases[] = {
      {u"(ab", kRegexExpectedParen, u"Expected ')' in regular expression"},
      {u"[ab", kRegexExpectedBracket, u"Expected ']' in regular expression"},
      {u"[z-a]", kRegexInvalidRange, u"Invalid range in character set"},
      {u"*a", kRegexUnexpectedQuantifier, u"Unexpected quantifier"},
      {u"a{3,1}", kRegexUnexpectedQuantifier, u"Unexpected quantifier"},
      {u"ab)", kRegexSyntaxError, u"Syntax error in regular expression"},
      {u"a\\", kRegexSyntaxError, u"Syntax error in regular expression"},
      {u"\\", kRegexSyntaxError, u"Syntax error in regular expression"},
      {u"a\\\\\\", kRegexSyntaxError, u"Syntax error in regular expression"},  // an escaped backslash, then a lone one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.pattern));
    try {
      RegexTest(c.pattern, u"ab");
      ADD_FAILURE() << "compiled";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), c.number);
      EXPECT_EQ(error.description().rfind(c.title + u": ", 0), 0u) << ToUtf8(error.description());
      EXPECT_NE(error.description().find(u" at offset "), std::u16string::npos);
    }
  }
}

// A pattern that backtracks exponentially ends with error 28 instead of running on.
TEST(RegexTest, RunawayPatternsStopAtTheMatchLimit) {
  const std::u16string text = std::u16string(40, u'a') + u"!";
  for (const std::u16string& pattern :
       {std::u16string(u"^(a+)+$"), std::u16string(u"^(a|aa)*$"), std::u16string(u"^(\\w+\\s?)*$")}) {
    SCOPED_TRACE(ToUtf8(pattern));
    try {
      RegexTest(pattern, text, RegexOptions{true, false});
      ADD_FAILURE() << "matched or failed without reaching the limit";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), kRegexTooComplex);
      EXPECT_NE(error.description().find(u"Out of stack space"), std::u16string::npos);
    }
  }
  // A well-behaved pattern on a long text is not stopped.
  EXPECT_TRUE(RegexTest(u"b$", std::u16string(200000, u'a') + u"b"));
}

// The match limit covers the whole search of one call, not each start position afresh: patterns that
// backtrack a little less than the limit at every start position end with error 28 too.
TEST(RegexTest, OneBudgetCoversEveryStartPosition) {
  ::setenv("TARNBECK_REG_EX_MATCH_LIMIT", "100000", 1);
  ReloadSettings();
  const std::u16string runs[][2] = {
      {u"(?:a|b)*(?:a|b)*c", std::u16string(400, u'a') + u"bxc"},  // about 80,000 steps at each start
      {u"(?:a|b)*c", std::u16string(3000, u'a') + u"xc"},          // about 6,000 at each start
  };
  for (const auto& [pattern, text] : runs) {
    SCOPED_TRACE(ToUtf8(pattern));
    try {
      RegexTest(pattern, text);
      ADD_FAILURE() << "the search ran to its end";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), kRegexTooComplex);
    }
  }
  ::unsetenv("TARNBECK_REG_EX_MATCH_LIMIT");
  ReloadSettings();
  // One start position may take most of the budget; the other positions cost a step or so each.
  EXPECT_TRUE(RegexTest(u"^(?:a|b)*c", std::u16string(100000, u'a') + u"bc"));
  EXPECT_FALSE(RegexTest(u"^(?:a|b)*c", std::u16string(100000, u'a') + u"!c"));
  EXPECT_TRUE(RegexTest(u"(?:a|b)*c", std::u16string(1000, u'a') + u"xc"));
}

TEST(RegexTest, MatchLimitSetting) {
  ::setenv("TARNBECK_REG_EX_MATCH_LIMIT", "50", 1);
  ReloadSettings();
  EXPECT_EQ(RegexMatchLimit(), 50u);
  ClearRegexCache();
  try {
    RegexTest(u"^(a|b)*$", std::u16string(200, u'a') + u"!");
    ADD_FAILURE() << "no limit";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), kRegexTooComplex);
  }
  for (const char* bad : {"0", "-5", "many", "4000000001"}) {
    SCOPED_TRACE(bad);
    ::setenv("TARNBECK_REG_EX_MATCH_LIMIT", bad, 1);
    ReloadSettings();
    try {
      RegexMatchLimit();
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), err::kInvalidArgument);
      EXPECT_NE(error.description().find(u"RegExMatchLimit"), std::u16string::npos);
    }
  }
  ::unsetenv("TARNBECK_REG_EX_MATCH_LIMIT");
  ReloadSettings();
  EXPECT_EQ(RegexMatchLimit(), 10'000'000u);
}

// The cache keeps answers right when patterns are evicted and when options differ.
TEST(RegexTest, CachedPatternsKeepTheirOptions) {
  ClearRegexCache();
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 150; ++i) {
      const std::u16string pattern = u"^p" + FromUtf8(std::to_string(i)) + u"$";
      const std::u16string text = u"P" + FromUtf8(std::to_string(i));
      ASSERT_TRUE(RegexTest(pattern, text, RegexOptions{true, false}));
      ASSERT_FALSE(RegexTest(pattern, text, RegexOptions{false, false}));
    }
  }
  // A failed compile is not cached as a pattern.
  EXPECT_THROW(RegexTest(u"(", u""), Error);
  EXPECT_THROW(RegexTest(u"(", u""), Error);
}

}  // namespace
}  // namespace tarnbeck::platform
