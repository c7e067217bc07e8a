// cccheck: an offline check of a payment card number before it is passed on: the leading digits and
// length against a fixed table of card types, the Luhn check digit, and the expiry month and year
// against the current local date.
//
// The card number is never written into an error text (or anywhere else outside the call).
// Thread rules: used on the thread that created it; it keeps no state.
#ifndef TARNBECK_CCCHECK_H_
#define TARNBECK_CCCHECK_H_

#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"

namespace tarnbeck {

class TARNBECK_EXPORT cccheck final : public BoundObject {
 public:
  // "True" when every test passes (or the type code is "O"), else the messages of the failed tests
  // joined by ";" in the order "Wrong card type", "Wrong length", "Wrong checksum", "Unknown cardtype",
  // "Invalid expiry date". The code is compared in upper case; non-digits of the number are dropped.
  // Errors: 13 when both expiry texts are given and one is not a number, 6 when one is outside the
  // 16-bit range.
  std::u16string fCheckCC(std::u16string ccnumber, std::u16string cctype, const std::u16string& Exp_Month,
                          const std::u16string& Exp_Year);

  const frame::MemberTable& Members() const override;
};

}  // namespace tarnbeck

#endif  // TARNBECK_CCCHECK_H_
