// Settings of the library. Each setting has a CamelCase name (StringCipherKey, RegionalStyle, ...) and
// a documented default at the place that reads it. A value comes from, in this order:
//   1. the environment variable TARNBECK_ + the name in upper snake case (TARNBECK_STRING_CIPHER_KEY);
//   2. the settings file: the file named by TARNBECK_SETTINGS_FILE, else ./tarnbeck.conf if present;
//      lines "Name = value", names without regard to case, '#' or ';' starts a comment line.
// Values are read once and cached; ReloadSettings() reads them again. Values are never logged.
#ifndef TARNBECK_SETTINGS_H_
#define TARNBECK_SETTINGS_H_

#include <optional>
#include <string>
#include <string_view>

#include "tarnbeck/export.h"

namespace tarnbeck {

// The value of setting `name`, or nothing when neither source sets it.
TARNBECK_EXPORT std::optional<std::u16string> GetSetting(std::string_view name);
// The value of setting `name`, or `fallback`.
TARNBECK_EXPORT std::u16string GetSettingOr(std::string_view name, std::u16string_view fallback);
// The environment variable that sets `name` ("StringCipherKey" gives "TARNBECK_STRING_CIPHER_KEY").
TARNBECK_EXPORT std::string SettingEnvironmentName(std::string_view name);
// Forgets the cached values (after a change of the environment or the file).
TARNBECK_EXPORT void ReloadSettings();

}  // namespace tarnbeck

#endif  // TARNBECK_SETTINGS_H_
