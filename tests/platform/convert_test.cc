/*
 * Runs the Variant conversions to numbers, Boolean, text and dates through tables that pair an
 * input with its expected value and error number. An error of 0 means the call must succeed;
 * otherwise the number is checked and the value is ignored. The numeric and Boolean tables share
 * one driver, while text and dates use their own loops because they compare strings or serials
 * within a tolerance. Tests whose results depend on the day and month order or the clock form set
 * a regional style for their own scope, so the machine's settings do not decide the outcome.
 */
#include "tarnbeck/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

#include "support/error_of.h"
#include "tarnbeck/error.h"
#include "tarnbeck/regional.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

// Describes a variant for SCOPED_TRACE.
std::string Describe(const Variant& v) {
  std::string out = ToUtf8(TypeName(v.type()));
  if (v.IsString()) out += " \"" + ToUtf8(v.string()) + "\"";
  if (v.IsNumeric() || v.type() == VarType::kDate) out += " " + std::to_string(ToDouble(v));
  return out;
}

using testing::ErrorNumberOf;

// Each case's input through `convert`: the error number it raises (0 for none), and when it raises
// none, the value it gives.
template <typename Case, size_t N, typename Convert>
void ExpectConversions(const Case (&cases)[N], Convert convert) {
  // A failed expectation does not stop the loop, so one run reports all the wrong rows, and the
  // trace tells which input each came from.
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.in));
    // The type follows the conversion's own return type, which may be narrower than the table's
    // `out`. Declaring it outside the lambda keeps the value available after ErrorNumberOf
    // returns.
    decltype(convert(c.in)) got{};
    EXPECT_EQ(ErrorNumberOf([&] { got = convert(c.in); }), c.error);
    // In a row that raises, `out` is only a filler, and `got` still has its initial value, so
    // comparing them would prove nothing.
    if (c.error != 0) continue;
    if constexpr (std::is_floating_point_v<decltype(got)>) {
      // This allows a difference of up to four units in the last place, where the exact comparison
      // below suits integers and Booleans.
      EXPECT_DOUBLE_EQ(got, c.out);
    } else {
      EXPECT_EQ(got, c.out);
    }
  }
}

// Sets the regional style for a block and clears it on the way out, also when the block is left by
// an exception. It clears the override instead of putting back an earlier one, so an inner scope
// would leave the rest of an outer scope without its style. Use scopes one after another, not
// nested.
class RegionalStyleScope {
 public:
  explicit RegionalStyleScope(RegionalStyle style) { SetRegionalStyleOverride(style); }
  ~RegionalStyleScope() { ClearRegionalStyleOverride(); }
};

// Ties go to the even neighbour, so 0.5 gives 0, 1.5 gives 2 and 2.5 also gives 2. The last row is
// the largest double below one half: adding 0.5 and taking the floor would give 1, because the sum
// itself rounds up to 1.
TEST(RoundHalfEven, Cases) {
  struct Case {
    double in, out;
  } cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {2.4, 2},
      {2.6, 3},
      {-2.6, -3},
      {0, 0},
      {1e15, 1e15},
      {0.49999999999999994, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RoundHalfEven(c.in), c.out);
    // The comparison above cannot see this, since -0.0 == 0.0 is true. The row for -0.5 is where a
    // rounding that keeps the sign would give a negative zero.
    EXPECT_FALSE(std::signbit(RoundHalfEven(c.in)) && c.out == 0) << "no negative zero";
  }
}

// Rounding comes before the range check: 32767.4 becomes 32767 and fits, 32767.5 goes to the even
// 32768 and raises 6, while -32768.5 goes to the even -32768 and still fits. Error 6 means out of
// range, 13 text that is not a number or a missing argument, 94 Null and 424 Nothing. Hexadecimal
// text is read as a 16-bit pattern, so &H8000 is -32768 and &H10000 overflows.
TEST(ToInt16, ValuesAndErrors) {
  struct Case {
    Variant in;
    int32_t out;  // expected value when error == 0
    int32_t error;
  } cases[] = {
      {Variant(), 0, 0},
      {Variant(true), -1, 0},
      {Variant(false), 0, 0},
      {Variant(uint8_t{255}), 255, 0},
      {Variant(int16_t{-32768}), -32768, 0},
      {Variant(int32_t{32767}), 32767, 0},
      {Variant(int32_t{-32768}), -32768, 0},
      {Variant(int32_t{32768}), 0, 6},
      {Variant(int32_t{-32769}), 0, 6},
      {Variant(2.5), 2, 0},
      {Variant(3.5), 4, 0},
      {Variant(-2.5), -2, 0},
      {Variant(32767.4), 32767, 0},
      {Variant(32767.5), 0, 6},
      {Variant(-32768.5), -32768, 0},
      {Variant(-32768.6), 0, 6},
      {Variant(std::nan("")), 0, 6},
      {Variant(Date{2.5}), 2, 0},
      {Variant(Date{45000.0}), 0, 6},
      {Variant(u"12"), 12, 0},
      {Variant(u"  -12  "), -12, 0},
      {Variant(u"+7"), 7, 0},
      {Variant(u"2.5"), 2, 0},
      {Variant(u"1,000"), 1000, 0},
      {Variant(u"1e3"), 1000, 0},
      {Variant(u"&HFF"), 255, 0},
      {Variant(u"&HFFFF"), -1, 0},
      {Variant(u"&h7fff"), 32767, 0},
      {Variant(u"&H8000"), -32768, 0},
      {Variant(u"&H10000"), 0, 6},
      {Variant(u"&O17"), 15, 0},
      {Variant(u"-32768"), -32768, 0},
      {Variant(u"32768"), 0, 6},
      {Variant(u""), 0, 13},
      {Variant(u"   "), 0, 13},
      {Variant(u"abc"), 0, 13},
      {Variant(u"12abc"), 0, 13},
      {Variant(u"True"), 0, 13},
      {Variant::Null(), 0, 94},
      {Variant::Missing(), 0, 13},
      {Variant::Nothing(), 0, 424},
  };
  ExpectConversions(cases, [](const Variant& v) { return ToInt16(v); });
}

// A hexadecimal value from &H8000 to &HFFFF is negative here too: &HFFFF is 65535 - 65536 = -1.
// The value decides, not the number of digits, so &H0000FFFF is also -1 and &H10000 is 65536.
// Patterns above &H7FFFFFFF wrap in the same way at 32 bits. Text too large for a double, such as
// 1e400, is an overflow (6) and not a mismatch (13).
TEST(ToInt32, ValuesAndErrors) {
  struct Case {
    Variant in;
    int64_t out;
    int32_t error;
  } cases[] = {
      {Variant(), 0, 0},
      {Variant(true), -1, 0},
      {Variant(int16_t{-5}), -5, 0},
      {Variant(int32_t{-2147483647 - 1}), -2147483648LL, 0},
      {Variant(2147483647.0), 2147483647, 0},
      {Variant(2147483647.5), 0, 6},
      {Variant(-2147483648.5), -2147483648LL, 0},
      {Variant(-2147483649.0), 0, 6},
      {Variant(1e300), 0, 6},
      {Variant(0.5), 0, 0},
      {Variant(1.5), 2, 0},
      {Variant(Date{45283.75}), 45284, 0},
      {Variant(u"45283"), 45283, 0},
      {Variant(u"&HFFFF"), -1, 0},
      {Variant(u"&H0000FFFF"), -1, 0},
      {Variant(u"&H10000"), 65536, 0},
      {Variant(u"&HFFFFFFFF"), -1, 0},
      {Variant(u"&H7FFFFFFF"), 2147483647, 0},
      {Variant(u"&H100000000"), 0, 6},
      {Variant(u"&O37777777777"), -1, 0},
      {Variant(u"&O8"), 0, 13},
      {Variant(u"&HG"), 0, 13},
      {Variant(u"&H"), 0, 13},
      {Variant(u"&X1"), 0, 13},
      {Variant(u"1,234,567"), 1234567, 0},
      {Variant(u"1,234,567.5"), 1234568, 0},
      {Variant(u"1e400"), 0, 6},
      {Variant::Null(), 0, 94},
  };
  ExpectConversions(cases, [](const Variant& v) { return ToInt32(v); });
}

// True gives 255, the low byte of -1, although an Integer of -1 raises 6, so a Boolean cannot
// simply go through the signed range check. Rounding still comes first: -0.5 becomes 0 and fits,
// 255.5 becomes 256 and does not.
TEST(ToByte, Range) {
  struct Case {
    Variant in;
    int out;
    int32_t error;
  } cases[] = {
      {Variant(), 0, 0},
      {Variant(int16_t{255}), 255, 0},
      {Variant(int16_t{256}), 0, 6},
      {Variant(int16_t{-1}), 0, 6},
      {Variant(-0.5), 0, 0},
      {Variant(255.5), 0, 6},
      {Variant(true), 255, 0},
      {Variant(false), 0, 0},
      {Variant(u"200"), 200, 0},
      {Variant(u"x"), 0, 13},
      {Variant::Null(), 0, 94},
  };
  ExpectConversions(cases, [](const Variant& v) { return ToByte(v); });
}

// A comma is accepted only between digits with exactly three digits in each group after it, so
// 12,345.25 parses and 1,00 is a mismatch. Too small a number becomes 0 without an error, unlike
// too large a one. The words inf and nan and the 0x prefix are refused although the C library's
// strtod takes them, and so is a full-width digit.
TEST(ToDouble, ValuesAndErrors) {
  struct Case {
    Variant in;
    double out;
    int32_t error;
  } cases[] = {
      {Variant(), 0, 0},
      {Variant(true), -1, 0},
      {Variant(int32_t{7}), 7, 0},
      {Variant(Date{1.25}), 1.25, 0},
      {Variant(u"1.5"), 1.5, 0},
      {Variant(u".5"), 0.5, 0},
      {Variant(u"5."), 5, 0},
      {Variant(u"-1.5E-3"), -0.0015, 0},
      {Variant(u"1E+2"), 100, 0},
      {Variant(u" 0.1 "), 0.1, 0},
      {Variant(u"1e-400"), 0, 0},
      {Variant(u"1,000"), 1000, 0},
      {Variant(u"12,345.25"), 12345.25, 0},
      {Variant(u"1,00"), 0, 13},
      {Variant(u"1,0000"), 0, 13},
      {Variant(u",100"), 0, 13},
      {Variant(u"1,"), 0, 13},
      {Variant(u"1,,000"), 0, 13},
      {Variant(u"1.000,5"), 0, 13},
      {Variant(u"."), 0, 13},
      {Variant(u"-"), 0, 13},
      {Variant(u"1e"), 0, 13},
      {Variant(u"1e+"), 0, 13},
      {Variant(u"- 1"), 0, 13},
      {Variant(u"1 2"), 0, 13},
      {Variant(u"inf"), 0, 13},
      {Variant(u"nan"), 0, 13},
      {Variant(u"0x10"), 0, 13},
      {Variant(u"\uFF11"), 0, 13},
      {Variant::Null(), 0, 94},
      {Variant::Missing(), 0, 13},
  };
  ExpectConversions(cases, [](const Variant& v) { return ToDouble(v); });
}

TEST(ParseNumber, ReportsFalseWithoutRaising) {
  double out = 42;
  EXPECT_FALSE(ParseNumber(u"abc", out));
  // Overflow and bad syntax both come back as a plain false here, whereas the raising conversions
  // tell them apart as 6 and 13.
  EXPECT_FALSE(ParseNumber(u"1e999", out));
  EXPECT_FALSE(ParseNumber(u"", out));
  EXPECT_TRUE(ParseNumber(u" &HFFFF ", out));
  // The 16-bit reading of hexadecimal text already applies at this level, after the surrounding
  // spaces are dropped.
  EXPECT_EQ(out, -1);
  // Long digit strings do not fit the stack buffer; they still parse.
  std::u16string many(200, u'1');
  EXPECT_TRUE(ParseNumber(many, out));
  // Two hundred ones are about 1.11 times 10 to the power 199, since 199 digits follow the first.
  EXPECT_DOUBLE_EQ(out, 1.1111111111111111e199);
}

// The words True and False match in any letter case with spaces around them; other text must be a
// number. Any value but zero is true, and it is tested unrounded: 0.1 is true although it would
// round to 0. An empty Variant is false, but empty text is a mismatch.
TEST(ToBool, ValuesAndErrors) {
  struct Case {
    Variant in;
    bool out;
    int32_t error;
  } cases[] = {
      {Variant(), false, 0},           {Variant(true), true, 0},       {Variant(int16_t{0}), false, 0},
      {Variant(int16_t{2}), true, 0},  {Variant(-0.0), false, 0},      {Variant(0.1), true, 0},
      {Variant(Date{0}), false, 0},    {Variant(Date{1}), true, 0},    {Variant(u"True"), true, 0},
      {Variant(u"true"), true, 0},     {Variant(u"  TRUE "), true, 0}, {Variant(u"False"), false, 0},
      {Variant(u"fAlSe"), false, 0},   {Variant(u"0"), false, 0},      {Variant(u"-1"), true, 0},
      {Variant(u"0.0"), false, 0},     {Variant(u"5"), true, 0},       {Variant(u"Yes"), false, 13},
      {Variant(u""), false, 13},       {Variant(u"Tru"), false, 13},   {Variant::Null(), false, 94},
      {Variant::Missing(), false, 13},
  };
  ExpectConversions(cases, [](const Variant& v) { return ToBool(v); });
}

// At most fifteen significant digits are kept and trailing zeros dropped, so 0.1 + 0.2, stored as
// 0.30000000000000004, shows as 0.3. Plain notation covers 0.0001 up to fifteen whole digits; 1e15
// and 0.00001 switch to an exponent with a sign and at least two digits. Negative zero prints
// without its sign.
TEST(FormatDouble, ShortestWithFifteenDigits) {
  struct Case {
    double in;
    std::u16string_view out;
  } cases[] = {
      {0, u"0"},
      {-0.0, u"0"},
      {1, u"1"},
      {-1, u"-1"},
      {1.5, u"1.5"},
      {0.1, u"0.1"},
      {0.1 + 0.2, u"0.3"},
      {1.0 / 3, u"0.333333333333333"},
      {2.0 / 3, u"0.666666666666667"},
      {123456789012345.0, u"123456789012345"},
      {999999999999999.0, u"999999999999999"},
      {1e15, u"1E+15"},
      {1234567890123456.0, u"1.23456789012346E+15"},
      {-1234567890123456.0, u"-1.23456789012346E+15"},
      {1e20, u"1E+20"},
      {1e100, u"1E+100"},
      {0.0001, u"0.0001"},
      {0.00012345, u"0.00012345"},
      {0.00001, u"1E-05"},
      {0.000015, u"1.5E-05"},
      {-0.000015, u"-1.5E-05"},
      {1e-300, u"1E-300"},
      {100, u"100"},
      {1234.5678, u"1234.5678"},
      {45283.5, u"45283.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ToUtf8(FormatDouble(c.in)), ToUtf8(c.out));
  }
}

TEST(ToText, EveryKind) {
  // The date row needs this, since its text would be 12/22/2026 in the US style.
  RegionalStyleScope uk(RegionalStyle::kUK);
  struct Case {
    Variant in;
    std::u16string_view out;
    int32_t error;
  } cases[] = {
      {Variant(), u"", 0},
      {Variant(true), u"True", 0},
      {Variant(false), u"False", 0},
      {Variant(uint8_t{200}), u"200", 0},
      {Variant(int16_t{-32768}), u"-32768", 0},
      {Variant(int32_t{-2147483647 - 1}), u"-2147483648", 0},
      {Variant(2.5), u"2.5", 0},
      {Variant(MakeDate(2026, 12, 22)), u"22/12/2026", 0},
      {Variant(u"text"), u"text", 0},
      {Variant(u""), u"", 0},
      {Variant::Null(), u"", 94},
      {Variant::Missing(), u"", 13},
      {Variant::Nothing(), u"", 424},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.in));
    std::u16string got;
    EXPECT_EQ(ErrorNumberOf([&] { got = ToText(c.in); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(ToUtf8(got), ToUtf8(c.out));
    }
  }
  // Null alone is let through as empty text. Other values convert as in ToText, and a missing
  // argument still raises 13.
  EXPECT_EQ(ToTextNullAsEmpty(Variant::Null()), u"");
  EXPECT_EQ(ToTextNullAsEmpty(Variant(int16_t{5})), u"5");
  EXPECT_EQ(ErrorNumberOf([] { ToTextNullAsEmpty(Variant::Missing()); }), 13);
}

// One date with its expected text in both styles, so that a row cannot cover one style and forget
// the other.
struct DateTextCase {
  Date in;
  std::u16string_view uk;
  std::u16string_view us;
};

// A zero time is left out, and so is the date on day 0, 30 December 1899, unless both are zero,
// when the time is shown. In a negative serial the whole part counts days back but the fraction
// still runs forward: -1.25 is one day earlier at 06:00. Times round to the second before the
// parts are split, so 2 - 1e-9 carries into day 2, 1 January 1900, at midnight and shows no time.
TEST(FormatDate, RegionalForms) {
  const DateTextCase cases[] = {
      {MakeDate(2026, 12, 22), u"22/12/2026", u"12/22/2026"},
      {MakeDate(2026, 1, 5), u"05/01/2026", u"1/5/2026"},
      {MakeDate(2026, 12, 22, 14, 30, 5), u"22/12/2026 14:30:05", u"12/22/2026 2:30:05 PM"},
      {MakeDate(2026, 12, 22, 0, 0, 1), u"22/12/2026 00:00:01", u"12/22/2026 12:00:01 AM"},
      {MakeDate(2026, 12, 22, 12, 0, 0), u"22/12/2026 12:00:00", u"12/22/2026 12:00:00 PM"},
      {MakeDate(2026, 12, 22, 9, 5, 0), u"22/12/2026 09:05:00", u"12/22/2026 9:05:00 AM"},
      {Date{0}, u"00:00:00", u"12:00:00 AM"},
      {Date{0.5}, u"12:00:00", u"12:00:00 PM"},
      {Date{0.75}, u"18:00:00", u"6:00:00 PM"},
      {Date{1}, u"31/12/1899", u"12/31/1899"},
      {Date{-1.25}, u"29/12/1899 06:00:00", u"12/29/1899 6:00:00 AM"},
      {Date{-0.5}, u"12:00:00", u"12:00:00 PM"},
      {Date{2.0 - 1e-9}, u"01/01/1900", u"1/1/1900"},  // rounds to the next midnight
      {Date{kMinDateSerial}, u"01/01/0100", u"1/1/0100"},
      {MakeDate(9999, 12, 31, 23, 59, 59), u"31/12/9999 23:59:59", u"12/31/9999 11:59:59 PM"},
  };
  for (const DateTextCase& c : cases) {
    SCOPED_TRACE(c.in.serial);
    {
      // The braces end this style before the US one is set; without them the two scopes would
      // overlap.
      RegionalStyleScope style(RegionalStyle::kUK);
      EXPECT_EQ(ToUtf8(FormatDate(c.in)), ToUtf8(c.uk));
      // Converting a date Variant to text must give the same form as FormatDate.
      EXPECT_EQ(ToUtf8(ToText(Variant(c.in))), ToUtf8(c.uk));
    }
    {
      RegionalStyleScope style(RegionalStyle::kUS);
      EXPECT_EQ(ToUtf8(FormatDate(c.in)), ToUtf8(c.us));
    }
  }
  // A serial outside the date range raises 6, and so does NaN, for which a plain less-than or
  // greater-than test would be false.
  EXPECT_EQ(ErrorNumberOf([] { FormatDate(Date{kMaxDateSerial + 1}); }), 6);
  EXPECT_EQ(ErrorNumberOf([] { FormatDate(Date{std::nan("")}); }), 6);
}

// Numeric dates are read day first with no second try in the other order, so 12/13/2020 is
// refused. Two-digit years up to 29 fall in the 2000s and from 30 in the 1900s. A T before the
// time is accepted after a year-first date but not after 22/12/2026. Fractions of a second round
// and may carry: 23:59:59.9 becomes the next midnight. Text that is a plain number is taken as a
// serial, so 1e10 raises 6 for its range, not 13.
TEST(ToDate, FromTextUk) {
  RegionalStyleScope uk(RegionalStyle::kUK);
  struct Case {
    std::u16string_view in;
    Date out;
    int32_t error;
  } cases[] = {
      {u"22/12/2026", MakeDate(2026, 12, 22), 0},
      {u" 22/12/2026 ", MakeDate(2026, 12, 22), 0},
      {u"1/2/2026", MakeDate(2026, 2, 1), 0},
      {u"22-12-2026", MakeDate(2026, 12, 22), 0},
      {u"22.12.2026", MakeDate(2026, 12, 22), 0},
      {u"22/12/26", MakeDate(2026, 12, 22), 0},
      {u"01/01/00", MakeDate(2000, 1, 1), 0},
      {u"01/01/29", MakeDate(2029, 1, 1), 0},
      {u"01/01/30", MakeDate(1930, 1, 1), 0},
      {u"01/01/99", MakeDate(1999, 1, 1), 0},
      {u"29/02/2024", MakeDate(2024, 2, 29), 0},
      {u"22/12/2026 14:30", MakeDate(2026, 12, 22, 14, 30), 0},
      {u"22/12/2026 14:30:05", MakeDate(2026, 12, 22, 14, 30, 5), 0},
      {u"22/12/2026 2:30 PM", MakeDate(2026, 12, 22, 14, 30), 0},
      {u"22/12/2026 12:00:00 AM", MakeDate(2026, 12, 22), 0},
      {u"22/12/2026 12:15 pm", MakeDate(2026, 12, 22, 12, 15), 0},
      {u"2026-12-22", MakeDate(2026, 12, 22), 0},
      {u"2026-12-22T10:30", MakeDate(2026, 12, 22, 10, 30), 0},
      {u"2026-12-22T10:30:15", MakeDate(2026, 12, 22, 10, 30, 15), 0},
      {u"2026-12-22 10:30:15", MakeDate(2026, 12, 22, 10, 30, 15), 0},
      {u"2026-12-22 10:30:15.000", MakeDate(2026, 12, 22, 10, 30, 15), 0},
      {u"2026-12-22 10:30:15.600", MakeDate(2026, 12, 22, 10, 30, 16), 0},
      {u"2026-12-22 23:59:59.9", MakeDate(2026, 12, 23), 0},
      {u"2026/12/22", MakeDate(2026, 12, 22), 0},
      {u"22 Dec 2026", MakeDate(2026, 12, 22), 0},
      {u"22 December 2026", MakeDate(2026, 12, 22), 0},
      {u"22-Dec-2026", MakeDate(2026, 12, 22), 0},
      {u"22 dec 26", MakeDate(2026, 12, 22), 0},
      {u"Dec 22, 2026", MakeDate(2026, 12, 22), 0},
      {u"December 22 2026", MakeDate(2026, 12, 22), 0},
      {u"5 Sept 2026", MakeDate(2026, 9, 5), 0},
      {u"22 Dec 2026 08:15", MakeDate(2026, 12, 22, 8, 15), 0},
      {u"14:30", MakeDate(1899, 12, 30, 14, 30), 0},
      {u"14:30:05", MakeDate(1899, 12, 30, 14, 30, 5), 0},
      {u"2:30 PM", MakeDate(1899, 12, 30, 14, 30), 0},
      {u"2:30PM", MakeDate(1899, 12, 30, 14, 30), 0},
      {u"3 PM", MakeDate(1899, 12, 30, 15), 0},
      {u"12:00 AM", Date{0}, 0},
      {u"29/12/1899 06:00", Date{-1.25}, 0},
      {u"45283", Date{45283}, 0},  // a number is a serial
      {u"45283.5", Date{45283.5}, 0},
      {u"31/02/2020", Date{}, 13},
      {u"29/02/2023", Date{}, 13},
      {u"32/01/2020", Date{}, 13},
      {u"12/13/2020", Date{}, 13},
      {u"00/01/2020", Date{}, 13},
      {u"01/01/0099", Date{}, 13},
      {u"01/01/10000", Date{}, 13},
      {u"22/12-2026", Date{}, 13},
      {u"22/12", Date{}, 13},
      {u"2026-13-01", Date{}, 13},
      {u"2026-12-22X10:30", Date{}, 13},
      {u"22/12/2026T10:30", Date{}, 13},
      {u"24:00", Date{}, 13},
      {u"12:60", Date{}, 13},
      {u"13:00 PM", Date{}, 13},
      {u"22 Foo 2026", Date{}, 13},
      {u"30 Feb 2026", Date{}, 13},
      {u"22/12/2026 ", MakeDate(2026, 12, 22), 0},
      {u"22/12/2026 x", Date{}, 13},
      {u"", Date{}, 13},
      {u"today", Date{}, 13},
      {u"1e10", Date{}, 6},
      {u"-700000", Date{}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.in));
    Date got;
    EXPECT_EQ(ErrorNumberOf([&] { got = ToDate(Variant(c.in)); }), c.error);
    if (c.error == 0) {
      // The tolerance is in days: 1e-9 is under a tenth of a millisecond, while one second is
      // about 1.2e-5, so an error of a second would still fail.
      EXPECT_NEAR(got.serial, c.out.serial, 1e-9);
    }
  }
}

// Only the all-numeric forms that do not start with the year change their order with the style:
// 1/2/2026 is now 2 January. Year-first dates and dates with a month name read the same as in the
// UK test, and 22/12/2026 is refused because there is no month 22.
TEST(ToDate, FromTextUsOrdersMonthFirst) {
  RegionalStyleScope us(RegionalStyle::kUS);
  struct Case {
    std::u16string_view in;
    Date out;
    int32_t error;
  } cases[] = {
      {u"12/22/2026", MakeDate(2026, 12, 22), 0},
      {u"1/2/2026", MakeDate(2026, 1, 2), 0},
      {u"12/22/2026 2:30:05 PM", MakeDate(2026, 12, 22, 14, 30, 5), 0},
      {u"2026-12-22", MakeDate(2026, 12, 22), 0},
      {u"22 Dec 2026", MakeDate(2026, 12, 22), 0},
      {u"22/12/2026", Date{}, 13},
      {u"02/31/2020", Date{}, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.in));
    Date got;
    EXPECT_EQ(ErrorNumberOf([&] { got = ToDate(Variant(c.in)); }), c.error);
    if (c.error == 0) {
      EXPECT_NEAR(got.serial, c.out.serial, 1e-9);
    }
  }
}

// Both limits are themselves valid, and a value just past either raises 6 even if it is only a
// fraction of a day. True becomes serial -1, the day before day 0.
TEST(ToDate, OtherKinds) {
  struct Case {
    Variant in;
    double out;
    int32_t error;
  } cases[] = {
      {Variant(), 0, 0},
      {Variant(true), -1, 0},
      {Variant(int16_t{2}), 2, 0},
      {Variant(45283.25), 45283.25, 0},
      {Variant(kMinDateSerial), kMinDateSerial, 0},
      {Variant(kMaxDateSerial), kMaxDateSerial, 0},
      {Variant(kMinDateSerial - 1), 0, 6},
      {Variant(kMaxDateSerial + 0.001), 0, 6},
      {Variant(std::nan("")), 0, 6},
      {Variant(Date{3.5}), 3.5, 0},
      {Variant::Null(), 0, 94},
      {Variant::Missing(), 0, 13},
      {Variant::Nothing(), 0, 424},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.in));
    Date got;
    EXPECT_EQ(ErrorNumberOf([&] { got = ToDate(c.in); }), c.error);
    if (c.error == 0) {
      // Exact equality is right here because the number becomes the serial as it is, with no sum
      // of day and time parts to round.
      EXPECT_EQ(got.serial, c.out);
    }
  }
}

// A date's text converts back to the same date in either style.
TEST(ToDate, TextRoundTrip) {
  // The last two dates are the awkward ones: day 0 is written as a time alone and must come back
  // to day 0, and the 1850 date has a negative serial whose fraction must still count forward.
  const Date dates[] = {MakeDate(2026, 12, 22), MakeDate(2026, 12, 22, 14, 30, 5), MakeDate(1999, 1, 31, 0, 0, 1),
                        MakeDate(1899, 12, 30, 23, 59, 59), MakeDate(1850, 6, 1, 6, 0, 0)};
  for (RegionalStyle style : {RegionalStyle::kUK, RegionalStyle::kUS}) {
    // One scope covers both the formatting and the parsing; under different styles 05/01/2026
    // would come back as another day.
    RegionalStyleScope scope(style);
    for (Date d : dates) {
      std::u16string text = FormatDate(d);
      SCOPED_TRACE(ToUtf8(text));
      EXPECT_NEAR(ToDate(Variant(text)).serial, d.serial, 1e-9);
    }
  }
}

// ToDate accepts a bare number as a serial, but ParseDate leaves it to its caller by returning
// false. Two dots make a date where one makes a decimal number. The last input is valid in either
// day and month order, so no style needs to be set.
TEST(ParseDate, NumbersAreNotDates) {
  Date out;
  EXPECT_FALSE(ParseDate(u"12", out));
  EXPECT_FALSE(ParseDate(u"12.5", out));
  EXPECT_FALSE(ParseDate(u"", out));
  EXPECT_TRUE(ParseDate(u"1.2.2026", out));
}

// The Object class lives in a higher layer; a reference that is set is enough here, and it is never
// dereferenced.
Variant SetObjectReference() {
  // Static storage outlives each reference made from it, so the pointer stays valid for as long as
  // a Variant holds it.
  static int storage = 0;
  // The empty deleter matters because static storage must not be deleted when the last reference
  // goes.
  std::shared_ptr<int> owner(&storage, [](int*) {});
  // The aliasing constructor shares the ownership of `owner` but points at an Object. No deleter
  // for Object is created, so the type may stay incomplete here.
  return Variant(std::shared_ptr<Object>(owner, reinterpret_cast<Object*>(&storage)));
}

// A reference that is set raises 13 in these conversions, while Nothing raises 424, so they must
// tell the two apart before refusing.
TEST(Conversions, ObjectsAreRefused) {
  const Variant object = SetObjectReference();
  EXPECT_EQ(ErrorNumberOf([&] { ToText(object); }), 13);
  EXPECT_EQ(ErrorNumberOf([&] { ToInt16(object); }), 13);
  EXPECT_EQ(ErrorNumberOf([&] { ToInt32(object); }), 13);
  EXPECT_EQ(ErrorNumberOf([&] { ToByte(object); }), 13);
  EXPECT_EQ(ErrorNumberOf([&] { ToBool(object); }), 13);
  EXPECT_EQ(ErrorNumberOf([&] { ToDouble(object); }), 13);
  EXPECT_EQ(ErrorNumberOf([&] { ToDate(object); }), 13);
  const Variant nothing = Variant::Nothing();
  EXPECT_EQ(ErrorNumberOf([&] { ToBool(nothing); }), 424);
  EXPECT_EQ(ErrorNumberOf([&] { ToDouble(nothing); }), 424);
}

}  // namespace
}  // namespace tarnbeck
