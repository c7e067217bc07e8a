/*
 * Makes an order identifier from a fresh temporary file name and the current time, and offers it
 * to hosts by name. For example, radA1B2C.tmp at 01/01/2025 12:00:00 gives A1B2C01012025120000.
 */
#include "tarnbeck/ordernumber.h"

#include <string_view>

#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "platform/temp_names.h"
#include "tarnbeck/convert.h"
#include "utilities/order_id.h"

namespace tarnbeck {
namespace utilities {
namespace {

// Makes one pass from left to right and does not rescan joined text: removing RAD from RRADAD
// leaves RAD. `what` must not be empty, or `at` would stop advancing.
void RemoveAll(std::u16string& text, std::u16string_view what) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (std::u16string_view(text).substr(at).starts_with(what)) {
      at += what.size();
    } else {
      out += text[at++];
    }
  }
  text = std::move(out);
}

}  // namespace

std::u16string MakeOrderId(const std::u16string& temp_name, Date now) {
  std::u16string id = temp_name;
  for (char16_t& c : id) {
    // Shifts ASCII letters only; this must precede the removals, which match upper case.
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  id += FormatDate(now);
  for (std::u16string_view what : {u"RAD", u".TMP", u" ", u"/", u":"}) RemoveAll(id, what);
  return id;
}

}  // namespace utilities

std::u16string orderNumber::GetOrderId() { return utilities::MakeOrderId(platform::TempName(), Now()); }

const frame::MemberTable& orderNumber::Members() const {
  static const frame::MemberTable table(u"orderNumber", {frame::Method<&orderNumber::GetOrderId>(u"GetOrderId", {})});
  return table;
}

TARNBECK_REGISTER_CLASS(orderNumber)

}  // namespace tarnbeck
