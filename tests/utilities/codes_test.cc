// The weekly code: weeks from Sunday with week 1 holding 1 January, the code of a known week, every
// week of the years the defaults are made for, the deployment settings, and modCode's arithmetic.
#include "tarnbeck/codes.h"

#include <gtest/gtest.h>

#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"
#include "utilities/utility_test_support.h"
#include "utilities/weekly_code.h"

namespace tarnbeck {
namespace {

using testing::Call;
using testing::ErrorOf;
using testing::ScopedSetting;
using utilities::CodeSettings;

// Checks the weekly code, modCode and their settings against values worked out by hand. Day gives
// the tests a split calendar date, from which WeekOfYear makes the week and WeeklyCode the four
// characters. Both WeeklyCode and ModCode take a CodeSettings: a default-built one holds the
// standard values, while CurrentCodeSettings reads those of the deployment, which ScopedSetting
// replaces for one scope. The last test goes through the late-bound class, so it also covers the
// lookup by name and the write-back into the caller's argument.
DateParts Day(int year, int month, int day) { return SplitDate(MakeDate(year, month, day)); }

TEST(WeeklyCode, WeeksStartOnSundayAndWeekOneHoldsTheFirstOfJanuary) {
  struct Case {
    int year, month, day, week;
  };
  // The weeks can be checked by counting days from the Sunday on or before 1 January. For 15 June
  // 2026, 165 days have passed since 1 January, a Thursday four days after Sunday: (165 + 4) / 7
  // is 24 whole weeks, so week 25. For 31 December 2000 it is (365 + 6) / 7 = 53, so week 54, the
  // highest possible.
  const Case cases[] = {
      {2026, 1, 1, 1},                                          // a Thursday
      {2026, 1, 3, 1},                                          // Saturday
      {2026, 1, 4, 2},                                          // Sunday
      {2025, 12, 31, 53}, {2023, 1, 1, 1},                      // a Sunday
      {2023, 1, 7, 1},    {2023, 1, 8, 2}, {2000, 12, 31, 54},  // leap year from a Saturday
      {2026, 6, 15, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    EXPECT_EQ(utilities::WeekOfYear(Day(c.year, c.month, c.day)), c.week);
  }
}

TEST(WeeklyCode, AKnownWeek) {
  // 15/06/2026: week 25; 26 * 7 + 24 = 206; log10 206 = 2.31386722036915; the pieces at 5, 9, 3 and
  // 7 are 38, 22, 31 and 67, and 35 more gives I, 9, B and f.
  EXPECT_EQ(utilities::WeeklyCode(Day(2026, 6, 15), CodeSettings{}).string(), u"I9Bf");
  // Positions count from 1, the decimal point included, and take two characters: in
  // 2.31386722036915 position 3 starts 31 and position 6 starts 86. The last sum, 86 + 40 = 126,
  // is still printable and stays, so the subtrahend of 90 is not applied here.
  CodeSettings other;
  other.positions = {3, 4, 5, 6};
  other.addend = 40;
  other.subtrahend = 90;
  // Pieces 31, 13, 38, 86: 71 G, 53 5, 78 N, 126 ~.
  EXPECT_EQ(utilities::WeeklyCode(Day(2026, 6, 15), other).string(), u"G5N~");
}

TEST(WeeklyCode, SameWithinAWeekAndPrintableInEveryWeekOfTheYears) {
  const CodeSettings settings;
  // Sunday 7 June to Saturday 13 June 2026, then the next week.
  const std::u16string week = utilities::WeeklyCode(Day(2026, 6, 7), settings).string();
  // These days are in week 24: 26 * 7 + 23 = 205, log10 2.31175386105575, pieces 17, 86, 31 and
  // 53. On the 14th the number becomes 206 and three of the four characters change.
  for (int day = 8; day <= 13; ++day) EXPECT_EQ(utilities::WeeklyCode(Day(2026, 6, day), settings).string(), week);
  EXPECT_NE(utilities::WeeklyCode(Day(2026, 6, 14), settings).string(), week);
  for (double serial = MakeDate(2015, 1, 1).serial; serial <= MakeDate(2099, 12, 31).serial; serial += 1) {
    const DateParts day = SplitDate(Date{serial});
    // Weekday 1 is Sunday. 1 January is let through as well because it starts week 1 of a new year
    // even in midweek; without it the short first week would go unchecked.
    if (day.weekday != 1 && !(day.month == 1 && day.day == 1)) continue;  // each week's first day
    SCOPED_TRACE(std::to_string(day.year) + "-" + std::to_string(day.month) + "-" + std::to_string(day.day));
    const std::u16string code = utilities::WeeklyCode(day, settings).string();
    ASSERT_EQ(code.size(), 4u);
    for (char16_t c : code) {
      EXPECT_GE(c, 32);
      EXPECT_LE(c, 126);
    }
  }
  // Year 00, week 1: the number is 0 and has no logarithm.
  std::optional<Error> error = ErrorOf([&] { utilities::WeeklyCode(Day(2100, 1, 1), settings); });
  // The assertion must stop the test here, since the next line dereferences the optional.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number(), err::kInvalidArgument);
}

TEST(WeeklyCode, DeploymentValuesComeFromSettings) {
  {
    ScopedSetting multiplier("CodesMultiplier", "3");
    // Blanks around the entries are part of the test: the list must still read as 3, 4, 5, 6.
    ScopedSetting positions("CodesPositions", " 3, 4,5 ,6 ");
    ScopedSetting addend("CodesAddend", "40");
    ScopedSetting subtrahend("CodesSubtrahend", "90");
    const CodeSettings settings = utilities::CurrentCodeSettings();
    EXPECT_EQ(settings.multiplier, 3);
    EXPECT_EQ(settings.positions, (std::array<int32_t, 4>{3, 4, 5, 6}));
    EXPECT_EQ(settings.addend, 40);
    EXPECT_EQ(settings.subtrahend, 90);
  }
  struct Case {
    const char* name;
    const char* value;
  };
  // Each pair breaks one rule: a multiplier that is zero, not a number or too large for 32 bits; a
  // list without exactly four positions, with an empty entry or with position 2, which is the
  // decimal point in a logarithm such as 2.31; an addend above 126; a negative subtrahend.
  const Case bad[] = {
      {"CodesMultiplier", "0"},     {"CodesMultiplier", "seven"},    {"CodesMultiplier", "99999999999"},
      {"CodesPositions", "5,9,3"},  {"CodesPositions", "5,9,3,7,1"}, {"CodesPositions", "2,9,3,7"},
      {"CodesPositions", "5,,3,7"}, {"CodesAddend", "127"},          {"CodesSubtrahend", "-1"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    // One bad value at a time, restored at the end of the pass, so the error can be tied to this
    // setting. Its name must appear in the description.
    ScopedSetting setting(c.name, c.value);
    std::optional<Error> error = ErrorOf([] { utilities::CurrentCodeSettings(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), err::kInvalidArgument);
    EXPECT_NE(error->description().find(FromUtf8(c.name)), std::u16string::npos);
  }
  // With the scoped settings gone the standard values must be back, which also shows that nothing
  // read earlier is kept.
  const CodeSettings defaults = utilities::CurrentCodeSettings();
  EXPECT_EQ(defaults.multiplier, 7);
  EXPECT_EQ(defaults.positions, (std::array<int32_t, 4>{5, 9, 3, 7}));
}

TEST(ModCode, VariantArithmeticAndTheWrittenBackValue) {
  struct Case {
    const char* what;
    Variant code;
    std::u16string character;
    Variant after;
  };
  // The default arithmetic adds 35 and takes off 80 when the sum is above 126: 91 gives 126 and
  // stays, 92 gives 127 and ends as 47. The character comes from the rounded sum but the unrounded
  // one is written back: 10.5 gives 45.5, character 46. For 200 the result is 155, which is U+203A
  // in Windows-1252.
  const Case cases[] = {
      {"an Integer stays one", Variant(int16_t{10}), u"-", Variant(int16_t{45})},
      {"at 126 nothing is taken off", Variant(int16_t{91}), u"~", Variant(int16_t{126})},
      {"past 126 the subtrahend is", Variant(int16_t{92}), u"/", Variant(int16_t{47})},
      {"a text of digits gives a Double", Variant(u"95"), u"2", Variant(50.0)},
      {"a text with blanks", Variant(u" 07 "), u"*", Variant(42.0)},
      {"a Double is rounded half to even", Variant(10.5), u".", Variant(45.5)},
      {"a Long", Variant(int32_t{20}), u"7", Variant(int32_t{55})},
      {"True is -1", Variant(true), u"\"", Variant(int16_t{34})},
      {"Empty is 0", Variant(), u"#", Variant(int16_t{35})},
      {"a Byte widens to Integer", Variant(uint8_t{200}), u"\u203A", Variant(int16_t{155})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // ModCode changes its argument, so it gets a copy and the table entry stays as it was.
    Variant code = c.code;
    EXPECT_EQ(utilities::ModCode(code, CodeSettings{}).string(), c.character);
    EXPECT_EQ(code.type(), c.after.type());
    EXPECT_TRUE(code.SameAs(c.after)) << ToUtf8(ToText(code));
  }
}

TEST(ModCode, Errors) {
  struct Case {
    const char* what;
    Variant code;
    int32_t number;
  };
  // The range is checked after the arithmetic: -100 + 35 is -65, and 32767 + 35 - 80 is 32722,
  // which must be refused as a character code and not as an Integer overflow. 1e12 fails earlier,
  // as it does not fit 32 bits.
  const Case cases[] = {
      {"a text that is no number", Variant(u"abc"), err::kTypeMismatch},
      {"an empty text", Variant(u""), err::kTypeMismatch},
      {"Null", Variant::Null(), err::kInvalidUseOfNull},
      {"an object", Variant::Nothing(), err::kTypeMismatch},
      {"no character code", Variant(int32_t{100000}), err::kInvalidArgument},
      {"a negative one", Variant(int16_t{-100}), err::kInvalidArgument},
      {"Integer overflow widens to Long", Variant(int16_t{32767}), err::kInvalidArgument},
      {"past the 32-bit range", Variant(1e12), err::kOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Variant code = c.code;
    std::optional<Error> error = ErrorOf([&] { utilities::ModCode(code, CodeSettings{}); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), c.number);
  }
}

TEST(CodesClass, ByName) {
  std::shared_ptr<Object> codes = CreateObject(u"tarnbeck.Codes");
  Variant code = Call(codes, u"GetCodes", {});
  ASSERT_TRUE(code.IsString());
  EXPECT_EQ(code.string(), utilities::WeeklyCode(SplitDate(Now()), CodeSettings{}).string());
  // The arguments are a named vector so that the new value, 10 + 35 = 45, can be seen in args[0]
  // after the call.
  std::vector<Variant> args = {Variant(int16_t{10})};
  EXPECT_EQ(Call(codes, u"modCode", args).string(), u"-");
  EXPECT_TRUE(args[0].SameAs(Variant(int16_t{45})));
  std::vector<Variant> text = {Variant(u"x")};
  std::optional<Error> error = ErrorOf([&] { Call(codes, u"modcode", text); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number(), err::kTypeMismatch);
}

}  // namespace
}  // namespace tarnbeck
