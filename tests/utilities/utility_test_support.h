// Helpers of the utility tests: calls through the late-bound interface as the host makes them, the
// error a call raises, and a setting set for the length of a scope.
#ifndef TARNBECK_TESTS_UTILITIES_UTILITY_TEST_SUPPORT_H_
#define TARNBECK_TESTS_UTILITIES_UTILITY_TEST_SUPPORT_H_

#include <stdlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error_of.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/error.h"
#include "tarnbeck/object.h"
#include "tarnbeck/settings.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::testing {

// Calls method `name`; the arguments are the caller's by-reference slots and may be written back.
inline Variant Call(const std::shared_ptr<Object>& object, std::u16string_view name, std::vector<Variant>& args) {
  return CallByName(object, name, CallKind::kMethod, args);
}
inline Variant Call(const std::shared_ptr<Object>& object, std::u16string_view name, std::vector<Variant>&& args) {
  return CallByName(object, name, CallKind::kMethod, args);
}


// Sets the library setting `name` (through its environment variable) until the end of the scope.
class ScopedSetting {
 public:
  ScopedSetting(std::string_view name, const std::string& value) : variable_(SettingEnvironmentName(name)) {
    if (const char* old = ::getenv(variable_.c_str())) old_ = old;
    ::setenv(variable_.c_str(), value.c_str(), 1);
    ReloadSettings();
  }
  ~ScopedSetting() {
    if (old_) {
      ::setenv(variable_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(variable_.c_str());
    }
    ReloadSettings();
  }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  std::string variable_;
  std::optional<std::string> old_;
};

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_UTILITIES_UTILITY_TEST_SUPPORT_H_
