// The card number check against a fixed date, the class through the late-bound interface, and
// DigitsOnly.
#include "tarnbeck/cccheck.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/digits_only.h"
#include "tarnbeck/date.h"
#include "tarnbeck/text.h"
#include "utilities/card_check.h"
#include "utilities/utility_test_support.h"

namespace tarnbeck {
namespace {

using testing::Call;
using testing::ErrorOf;

// The Luhn check digit appended to `digits` (every second digit from the right doubled).
std::u16string WithCheckDigit(std::u16string digits) {
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    int d = digits[digits.size() - 1 - i] - u'0';
    // i counts from the right of the text without its check digit, so i = 0 will stand next to
    // that digit and is doubled. Taking 9 from a double above 9 gives the sum of its two digits: 7
    // becomes 14, then 5.
    if (i % 2 == 0) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  // The outer % 10 gives 0, not 10, when the sum is already a multiple of 10. For 411111111111111
  // the sum is 29, so a 1 is appended, which makes the number used as `visa` below.
  digits += static_cast<char16_t>(u'0' + (10 - sum % 10) % 10);
  return digits;
}

std::u16string Digits(size_t count, char16_t first) {
  // `count` includes the check digit, so one digit fewer is filled in here; it must be at least 2,
  // or there is no first digit to set.
  std::u16string digits(count - 1, u'7');
  digits[0] = first;
  return WithCheckDigit(digits);
}

// The expiry cases sit around this date: 6/2026, its own month, still passes and 5/2026 does not.
constexpr DateParts kToday{2026, 6, 15};

TEST(CheckCard, CasesAgainstAFixedDate) {
  const std::u16string visa = u"4111 1111 1111 1111";
  struct Case {
    std::u16string number, type, month, year, expected;
  };
  // Several messages are joined with ';' in a fixed order, which the type X case that fails on all
  // five counts pins down. Type O passes whatever the number and expiry. Numbers built with Digits
  // or WithCheckDigit have a right check digit, so their cases can fail only on the type or the
  // length. A text without digits gets no checksum message.
  const Case cases[] = {
      {u"not a number", u"O", u"", u"", u"True"},
      {u"", u"o", u"", u"", u"True"},  // the code is compared in upper case before anything else
      {visa, u"V", u"12", u"2030", u"True"},
      {visa, u"v", u"12", u"2030", u"True"},
      {u"4111111111111112", u"V", u"12", u"2030", u"Wrong checksum"},
      {visa, u"M", u"12", u"2030", u"Wrong card type"},
      {u"5500-0000-0000-0004", u"M", u"1", u"2027", u"True"},
      {Digits(15, u'6'), u"D", u"1", u"2027", u"Wrong card type;Wrong length"},
      {WithCheckDigit(u"60110777777777"), u"D", u"1", u"2027", u"Wrong length"},
      {visa, u"X", u"12", u"2030", u"Wrong card type;Wrong length;Unknown cardtype"},
      {Digits(16, u'9'), u"SW", u"1", u"2027", u"True"},
      {Digits(17, u'9'), u"SW", u"1", u"2027", u"Wrong length"},
      {Digits(18, u'1'), u"sw", u"1", u"2027", u"True"},
      {Digits(19, u'0'), u"SW", u"1", u"2027", u"True"},
      {Digits(15, u'3'), u"J", u"1", u"2027", u"True"},
      {Digits(14, u'3'), u"J", u"1", u"2027", u"Wrong length"},
      {Digits(13, u'4'), u"DE", u"1", u"2027", u"True"},
      {visa, u"V", u"", u"2030", u"Invalid expiry date"},
      {visa, u"V", u"12", u"", u"Invalid expiry date"},
      {visa, u"V", u"12", u"25", u"Invalid expiry date"},
      {visa, u"V", u"6", u"2026", u"True"},
      {visa, u"V", u"5", u"2026", u"Invalid expiry date"},
      {visa, u"V", u"13", u"2026", u"True"},
      {visa, u"V", u"1", u"2025", u"Invalid expiry date"},
      {u"card", u"V", u"12", u"2030", u"Wrong card type;Wrong length"},
      {u"4111111111111112", u"X", u"1", u"2020",
       u"Wrong card type;Wrong length;Wrong checksum;Unknown cardtype;Invalid expiry date"},
      {u"", u"", u"", u"", u"Wrong card type;Wrong length;Unknown cardtype;Invalid expiry date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.type + u" " + c.number + u" " + c.month + u"/" + c.year));
    EXPECT_EQ(ToUtf8(utilities::CheckCard(c.number, c.type, c.month, c.year, kToday)), ToUtf8(c.expected));
  }
}

TEST(CheckCard, ExpiryThatIsNoNumberRaisesWithoutTheNumber) {
  const std::u16string number = u"4111111111111111";
  struct Case {
    std::u16string month, year;
    int32_t error;
  };
  // Text that is no number is a type mismatch, while a number too large is an overflow; 99999
  // already counts as one, so the accepted range is narrower than 32 bits.
  const Case cases[] = {
      {u"ab", u"2030", err::kTypeMismatch},
      {u"12", u"twenty", err::kTypeMismatch},
      {u"12", u"99999", err::kOverflow},
      // A caller that put the card number in the wrong field does not see it in the error.
      {number, u"2030", err::kOverflow},
      {u"12", number, err::kOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.month + u"/" + c.year));
    std::optional<Error> error = ErrorOf([&] { utilities::CheckCard(number, u"V", c.month, c.year, kToday); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), c.error);
    // Looks for the first four digits only, so that an error quoting just part of the number is
    // caught too.
    EXPECT_EQ(error->description().find(u"4111"), std::u16string::npos) << ToUtf8(error->description());
    EXPECT_EQ(std::string(error->what()).find("4111"), std::string::npos);
  }
  // Only when both texts are given are they converted.
  EXPECT_EQ(utilities::CheckCard(number, u"V", u"ab", u"", kToday), u"Invalid expiry date");
}

TEST(CccheckClass, ByNameWithTheCurrentDate) {
  std::shared_ptr<Object> check = CreateObject(u"tarnbeck.cccheck");
  const DateParts today = SplitDate(Now());
  // The class takes the date from the clock, so the years are relative to it. January of next year
  // holds in whichever month the test runs, even if the year turns in between, since it is then
  // the current month.
  const std::u16string next_year = FromUtf8(std::to_string(today.year + 1));
  std::vector<Variant> args = {Variant(u"4111 1111 1111 1111"), Variant(u"v"), Variant(u"1"), Variant(next_year)};
  EXPECT_EQ(Call(check, u"fCheckCC", args).string(), u"True");
  // The caller's arguments must come back unchanged, with the blanks and the lower-case code still
  // there.
  EXPECT_EQ(args[0].string(), u"4111 1111 1111 1111");
  EXPECT_EQ(args[1].string(), u"v");
  std::vector<Variant> past = {Variant(u"4111111111111111"), Variant(u"V"), Variant(int16_t{1}),
                               Variant(int16_t{static_cast<int16_t>(today.year - 1)})};
  // The member name in lower case must find the same method, and the month and year are passed as
  // Integers here instead of text.
  EXPECT_EQ(Call(check, u"fcheckcc", past).string(), u"Invalid expiry date");
}

TEST(DigitsOnly, KeepsOnlyTheDigitsZeroToNine) {
  struct Case {
    std::u16string text, expected;
  };
  const Case cases[] = {
      {u"", u""},
      {u"4111 1111-1111.1111", u"4111111111111111"},
      {u"a1b2c3", u"123"},
      // Superscript two (0xB2 in the code page), a full-width one and Arabic-Indic digits are no digits.
      {u"\u00B2\uFF11\u0661x9", u"9"},
      {u"0123456789", u"0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    Variant digits = frame::DigitsOnly(c.text);
    // The result is a Variant, and even for an empty text it must hold a String, not Empty or
    // Null.
    ASSERT_TRUE(digits.IsString());
    EXPECT_EQ(digits.string(), c.expected);
  }
}

}  // namespace
}  // namespace tarnbeck
