// Codes: a four-character code that changes every week (weeks start on Sunday; week 1 holds
// 1 January), from the decimal logarithm of the two-digit year times a multiplier plus the week
// number less one.
//
// The deployment values are settings, shared by every party that issues or checks the codes:
//   CodesMultiplier   the multiplier, a whole number 1 to 9999            (default 7)
//   CodesPositions    four 1-based character positions of two-character  (default "5,9,3,7")
//                     pieces of the logarithm's text, in order
//   CodesAddend       added to each piece by modCode, 0 to 126            (default 35)
//   CodesSubtrahend   subtracted when the sum exceeds 126, 0 to 32767     (default 80)
// With the defaults every week of the years 2015 to 2099 has a code of four printable characters.
//
// The logarithm is std::log10 of the number, written with up to 15 significant digits; a position
// past the end of that text cuts a shorter (or empty) piece, as the platform's Mid does.
//
// Errors: 5 for a setting that is not in its range (the value itself is not repeated), 13 for a
// modCode argument that is not a number (an empty piece included), 94 for a Null one, 5 for a
// character code outside 0 to 255, 6 for one outside the 32-bit range; GetCodes raises 5 in the one
// week whose number is 0 (two-digit year 00, week 1), where the logarithm is undefined.
// Thread rules: used on the thread that created it; it keeps no state.
#ifndef TARNBECK_CODES_H_
#define TARNBECK_CODES_H_

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

class TARNBECK_EXPORT Codes final : public BoundObject {
 public:
  // The four-character code of the current week (a string variant).
  Variant GetCodes();
  // Adds the addend to `code` (subtracting the subtrahend when the sum exceeds 126), in the caller's
  // variable, and gives the character of the result (a string variant).
  Variant modCode(Variant& code);

  const frame::MemberTable& Members() const override;
};

}  // namespace tarnbeck

#endif  // TARNBECK_CODES_H_
