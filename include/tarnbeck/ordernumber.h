// orderNumber: an order identifier made of a random temporary-file name's random part and the digits
// of the current local date and time, as the regional formats write them ("B93C4" + "22122026143005"
// for 22/12/2026 14:30:05 in UK style; other separators and AM/PM markers of the formats stay).
//
// The random parts of successive identifiers in one process do not repeat before 2^20 calls.
// Thread rules: used on the thread that created it; it keeps no state.
#ifndef TARNBECK_ORDERNUMBER_H_
#define TARNBECK_ORDERNUMBER_H_

#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"

namespace tarnbeck {

class TARNBECK_EXPORT orderNumber final : public BoundObject {
 public:
  std::u16string GetOrderId();

  const frame::MemberTable& Members() const override;
};

}  // namespace tarnbeck

#endif  // TARNBECK_ORDERNUMBER_H_
