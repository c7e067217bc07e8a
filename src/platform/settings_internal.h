// Internal view of the settings: the cache generation, for readers that keep a derived value per
// thread, and the reading of whole-number settings.
#ifndef TARNBECK_PLATFORM_SETTINGS_INTERNAL_H_
#define TARNBECK_PLATFORM_SETTINGS_INTERNAL_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnbeck::platform {

// Advances on every ReloadSettings(); a value derived from a setting is stale when the generation it
// was read under differs.
uint64_t SettingsGeneration();

// The whole number `text` (one to ten decimal digits, blanks around them allowed) of setting `name`
// (or of a part of it). Errors: 5 naming the setting and the range when it is not a whole number
// from `low` to `high`.
int64_t WholeNumberOf(std::string_view name, std::u16string_view text, int64_t low, int64_t high);

// WholeNumberOf the setting `name`, or `fallback` when it is not set.
int64_t WholeNumberSetting(std::string_view name, int64_t fallback, int64_t low, int64_t high);

}  // namespace tarnbeck::platform

#endif  // TARNBECK_PLATFORM_SETTINGS_INTERNAL_H_
