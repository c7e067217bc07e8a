// The card number check of cccheck against a given date, for the class and its tests.
#ifndef TARNBECK_UTILITIES_CARD_CHECK_H_
#define TARNBECK_UTILITIES_CARD_CHECK_H_

#include <string>

#include "tarnbeck/date.h"

namespace tarnbeck::utilities {

// fCheckCC with `today` as the current local date.
std::u16string CheckCard(const std::u16string& ccnumber, const std::u16string& cctype, const std::u16string& exp_month,
                         const std::u16string& exp_year, const DateParts& today);

}  // namespace tarnbeck::utilities

#endif  // TARNBECK_UTILITIES_CARD_CHECK_H_
