// Calls through the late-bound interface, as the host makes them, for the crypto tests.
#ifndef TARNBECK_TESTS_CRYPTO_LATE_BOUND_H_
#define TARNBECK_TESTS_CRYPTO_LATE_BOUND_H_

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "tarnbeck/catalogue.h"
#include "tarnbeck/error.h"
#include "tarnbeck/object.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::testing {

// Calls method `name`; the arguments are the caller's by-reference slots and may be written back.
inline Variant CallMethod(const std::shared_ptr<Object>& object, std::u16string_view name, std::vector<Variant>& args) {
  return CallByName(object, name, CallKind::kMethod, args);
}

// The number of the Error that `call` raises, or 0 when it raises none.
inline int ErrorNumberOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& error) {
    return error.number();
  }
  return 0;
}

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_CRYPTO_LATE_BOUND_H_
