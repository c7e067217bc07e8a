// The order identifier of orderNumber from a given temporary name and time, for the class and its
// tests.
#ifndef TARNBECK_UTILITIES_ORDER_ID_H_
#define TARNBECK_UTILITIES_ORDER_ID_H_

#include <string>

#include "tarnbeck/date.h"

namespace tarnbeck::utilities {

// Upper case of `temp_name`, then `now` as the regional formats write a date and time (the date
// alone at midnight), with every "RAD", ".TMP", " ", "/" and ":" removed, in that order.
std::u16string MakeOrderId(const std::u16string& temp_name, Date now);

}  // namespace tarnbeck::utilities

#endif  // TARNBECK_UTILITIES_ORDER_ID_H_
