// Calls through the late-bound interface, as the host makes them, for the crypto tests.
#ifndef TARNBECK_TESTS_CRYPTO_LATE_BOUND_H_
#define TARNBECK_TESTS_CRYPTO_LATE_BOUND_H_

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "support/error_of.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/error.h"
#include "tarnbeck/object.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::testing {

// Calls method `name`; the arguments are the caller's by-reference slots and may be written back.
inline Variant CallMethod(const std::shared_ptr<Object>& object, std::u16string_view name, std::vector<Variant>& args) {
  return CallByName(object, name, CallKind::kMethod, args);
}


}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_CRYPTO_LATE_BOUND_H_
