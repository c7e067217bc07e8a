#include "tarnbeck/regional.h"

#include <cstdint>
#include <optional>

#include "platform/settings_internal.h"
#include "tarnbeck/settings.h"
#include "tarnbeck/text.h"

namespace tarnbeck {

namespace {

thread_local std::optional<RegionalStyle> style_override;

// The setting as last read on this thread, with the settings generation it was read under, so that a
// conversion does not take the settings lock each time.
struct CachedStyle {
  uint64_t generation = 0;
  RegionalStyle style = RegionalStyle::kUK;
};
thread_local CachedStyle cached_style;

RegionalStyle StyleFromSetting() {
  // RegionalStyle: "UK" (default) or "US"; any other value means UK.
  std::optional<std::u16string> value = GetSetting("RegionalStyle");
  if (value) {
    std::u16string_view text(*value);
    while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    if (EqualsIgnoreAsciiCase(text, u"US")) {
      return RegionalStyle::kUS;
    }
  }
  return RegionalStyle::kUK;
}

}  // namespace

RegionalStyle CurrentRegionalStyle() {
  if (style_override) {
    return *style_override;
  }
  uint64_t generation = platform::SettingsGeneration();
  if (cached_style.generation != generation) {
    cached_style.style = StyleFromSetting();
    cached_style.generation = generation;
  }
  return cached_style.style;
}

void SetRegionalStyleOverride(RegionalStyle style) { style_override = style; }

void ClearRegionalStyleOverride() { style_override.reset(); }

}  // namespace tarnbeck
