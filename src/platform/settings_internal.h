// Internal view of the settings cache, for readers that keep a derived value per thread.
#ifndef TARNBECK_PLATFORM_SETTINGS_INTERNAL_H_
#define TARNBECK_PLATFORM_SETTINGS_INTERNAL_H_

#include <cstdint>

namespace tarnbeck::platform {

// Advances on every ReloadSettings(); a value derived from a setting is stale when the generation it
// was read under differs.
uint64_t SettingsGeneration();

}  // namespace tarnbeck::platform

#endif  // TARNBECK_PLATFORM_SETTINGS_INTERNAL_H_
