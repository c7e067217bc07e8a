// The weekly code of Codes and its character step, against a given date and given deployment
// values, for the class and its tests.
#ifndef TARNBECK_UTILITIES_WEEKLY_CODE_H_
#define TARNBECK_UTILITIES_WEEKLY_CODE_H_

#include <array>
#include <cstdint>
#include <string>

#include "tarnbeck/date.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::utilities {

// The deployment values (settings and defaults in tarnbeck/codes.h).
struct CodeSettings {
  int32_t multiplier = 7;
  std::array<int32_t, 4> positions = {5, 9, 3, 7};
  int16_t addend = 35;
  int16_t subtrahend = 80;
};

// The settings CodesMultiplier, CodesPositions, CodesAddend and CodesSubtrahend, or their defaults.
// Errors: 5 naming the setting when one is not a whole number in its range.
CodeSettings CurrentCodeSettings();

// The week of the year of `day`: weeks start on Sunday and week 1 holds 1 January (1 to 54).
int WeekOfYear(const DateParts& day);

// The four-character code of the week of `today` (a string variant).
// Errors: 5 when the number whose logarithm is taken is not positive (year 00, week 1), and all
// that ModCode raises.
Variant WeeklyCode(const DateParts& today, const CodeSettings& settings);

// Adds the addend to `code` with the platform's variant arithmetic (a text is taken as a number and
// gives a Double; integers widen on overflow), subtracts the subtrahend when the sum exceeds 126,
// and gives the character of the result (a string variant).
// Errors: 13 for a text that is no number or an object, 94 for Null, 5 for a result outside 0 to
// 255, 6 when the result cannot be a character code at all.
Variant ModCode(Variant& code, const CodeSettings& settings);

}  // namespace tarnbeck::utilities

#endif  // TARNBECK_UTILITIES_WEEKLY_CODE_H_
