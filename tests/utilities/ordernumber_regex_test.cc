// orderNumber (the identifier from a temporary name and the time in the regional formats) and
// RegEx through the late-bound interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "tarnbeck/ordernumber.h"
#include "tarnbeck/regex.h"
#include "tarnbeck/regional.h"
#include "tarnbeck/text.h"
#include "utilities/order_id.h"
#include "utilities/utility_test_support.h"

namespace tarnbeck {
namespace {

using testing::Call;
using testing::ErrorOf;

// Checks order identifiers, first from fixed names and times through MakeOrderId, then from the
// real clock through the late-bound class, and after that RegEx by name. An identifier is what
// remains of a temporary file name followed by the date and time without separators, so its form
// depends on the regional style. That style is a shared override: the tests set it before making
// identifiers and clear it afterwards, ahead of any fatal assertion.
TEST(OrderId, RandomPartThenTheDigitsOfTheDateAndTime) {
  struct Case {
    RegionalStyle style;
    Date when;
    std::u16string expected;
  };
  // In radB93C4.tmp the RAD and .TMP go, leaving B93C4. The UK form pads its fields, so 22/12/2026
  // 14:30:05 gives 22122026143005. The US form does not pad month, day or hour and keeps the AM or
  // PM: 1/2/2026 9:05:00 AM gives 12202690500AM.
  const Case cases[] = {
      {RegionalStyle::kUK, MakeDate(2026, 12, 22, 14, 30, 5), u"B93C422122026143005"},
      {RegionalStyle::kUK, MakeDate(2026, 12, 22), u"B93C422122026"},  // midnight: the date alone
      {RegionalStyle::kUS, MakeDate(2026, 12, 22, 14, 30, 5), u"B93C41222202623005PM"},
      {RegionalStyle::kUS, MakeDate(2026, 1, 2, 9, 5, 0), u"B93C412202690500AM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.expected));
    SetRegionalStyleOverride(c.style);
    EXPECT_EQ(utilities::MakeOrderId(u"radB93C4.tmp", c.when), c.expected);
  }
  ClearRegionalStyleOverride();
  // Only exact upper-case matches go: the name is upper-cased first.
  EXPECT_EQ(utilities::MakeOrderId(u"Rad.tmpXrAd", MakeDate(2026, 12, 22)), u"X22122026");
}

TEST(OrderNumberClass, ByName) {
  SetRegionalStyleOverride(RegionalStyle::kUK);
  std::shared_ptr<Object> order = CreateObject(u"tarnbeck.orderNumber");
  const std::u16string first = Call(order, u"GetOrderId", {}).string();
  const std::u16string second = Call(order, u"getorderid", {}).string();
  ClearRegionalStyleOverride();
  // Five hexadecimal digits, eight for the date and six for the time; the last group is optional
  // because midnight has no time part.
  const std::regex form("[0-9A-F]{5}[0-9]{8}([0-9]{6})?");
  EXPECT_TRUE(std::regex_match(ToUtf8(first), form)) << ToUtf8(first);
  EXPECT_TRUE(std::regex_match(ToUtf8(second), form)) << ToUtf8(second);
  EXPECT_NE(first.substr(0, 5), second.substr(0, 5));
}

// Two identifiers made in one second share the date and time part, which holds the digits of the
// local date and time in the regional formats (UK: day, month, year, hours, minutes, seconds; the
// date alone at midnight).
TEST(OrderNumberClass, TwoCallsInOneSecondDifferOnlyInTheRandomPart) {
  SetRegionalStyleOverride(RegionalStyle::kUK);
  std::shared_ptr<Object> order = CreateObject(u"tarnbeck.orderNumber");
  std::u16string first;
  std::u16string second;
  Date before;
  Date after;
  // Equal clock readings on either side mean that both calls fell within one second. A tick in
  // between spoils the attempt, so it is repeated, up to ten times.
  for (int attempt = 0; attempt < 10; ++attempt) {
    before = Now();
    first = Call(order, u"GetOrderId", {}).string();
    second = Call(order, u"GetOrderId", {}).string();
    after = Now();
    if (before == after) break;
  }
  ClearRegionalStyleOverride();
  ASSERT_TRUE(before == after) << "the clock ticked during every attempt";
  const DateParts p = SplitDate(before);
  char digits[32];
  // Mirrors the midnight rule, so the expected digits are right at whatever time the test runs.
  if (p.hour == 0 && p.minute == 0 && p.second == 0) {
    std::snprintf(digits, sizeof(digits), "%02d%02d%04d", p.day, p.month, p.year);
  } else {
    std::snprintf(digits, sizeof(digits), "%02d%02d%04d%02d%02d%02d", p.day, p.month, p.year, p.hour, p.minute,
                  p.second);
  }
  // substr(5) throws on a shorter text, so the lengths are asserted first.
  ASSERT_GE(first.size(), 5u);
  ASSERT_GE(second.size(), 5u);
  EXPECT_EQ(ToUtf8(first.substr(5)), digits);
  EXPECT_EQ(ToUtf8(second.substr(5)), digits);
  EXPECT_NE(first.substr(0, 5), second.substr(0, 5));
}

TEST(RegExClass, TestRegExpByName) {
  std::shared_ptr<Object> regex = CreateObject(u"tarnbeck.RegEx");
  struct Case {
    std::u16string pattern, text, expected;
  };
  // The pattern may match anywhere in the text and ignores case, also for accented letters;
  // anchors restrict it. An empty pattern matches any text, even an empty one. The result is the
  // text 1 or 0, not a Boolean.
  const Case cases[] = {
      {u"ab", u"xxABxx", u"1"},
      {u"^ab$", u"xxABxx", u"0"},
      {u"", u"anything", u"1"},
      {u"", u"", u"1"},
      {u"^[\\w.+-]+@[\\w-]+\\.[\\w.-]+$", u"Someone.Else@Example.org", u"1"},
      {u"^[\\w.+-]+@[\\w-]+\\.[\\w.-]+$", u"not an address", u"0"},
      {u"caf\u00C9", u"CAF\u00E9", u"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.pattern + u" / " + c.text));
    // A named vector, so the check after the call can see that the pattern was not altered.
    std::vector<Variant> args = {Variant(c.pattern), Variant(c.text)};
    Variant result = Call(regex, u"TestRegExp", args);
    ASSERT_TRUE(result.IsString());
    EXPECT_EQ(result.string(), c.expected);
    EXPECT_EQ(args[0].string(), c.pattern);
  }
  std::optional<Error> error = ErrorOf([&] { Call(regex, u"TestRegExp", {Variant(u"(ab"), Variant(u"ab")}); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number(), 5020);
  // rfind with position 0 tests for a prefix, so the description may go on after the fixed
  // message.
  EXPECT_EQ(error->description().rfind(u"Expected ')' in regular expression", 0), 0u) << ToUtf8(error->description());
}

}  // namespace
}  // namespace tarnbeck
