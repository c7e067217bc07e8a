// What a call raises, for tests that expect an Error.
#ifndef TARNBECK_TESTS_SUPPORT_ERROR_OF_H_
#define TARNBECK_TESTS_SUPPORT_ERROR_OF_H_

#include <cstdint>
#include <functional>
#include <optional>

#include "tarnbeck/error.h"

namespace tarnbeck::testing {

// The Error that `call` raises, or nothing. Other exceptions pass through.
inline std::optional<Error> ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& error) {
    return error;
  }
  return std::nullopt;
}

// The number of the Error that `call` raises, or 0 when it raises none.
inline int32_t ErrorNumberOf(const std::function<void()>& call) {
  std::optional<Error> error = ErrorOf(call);
  return error ? error->number() : 0;
}

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_SUPPORT_ERROR_OF_H_
