// QueryRows: every row of `sql` read through the data layer (Connection + forward-only Recordset), each
// value written as its text with a tag for its kind, so that a test sees both: "L:12" (Long),
// "I:3" (Integer), "Y:7" (Byte), "D:1.5" (Double), "B:True" (Boolean), "T:31/01/2024" (Date),
// "S:text" (String), "NULL". A batch without rows gives no rows.
#ifndef TARNBECK_TESTS_SUPPORT_QUERY_ROWS_H_
#define TARNBECK_TESTS_SUPPORT_QUERY_ROWS_H_

#include <string>
#include <vector>

#include "tarnbeck/variant.h"

namespace tarnbeck::testing {

using Rows = std::vector<std::vector<std::string>>;

// The tagged text of one value (see above).
std::string Tagged(const Variant& value);

// Errors: whatever the data layer raises.
Rows QueryRows(const std::u16string& sql, const std::u16string& connection_string);

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_SUPPORT_QUERY_ROWS_H_
