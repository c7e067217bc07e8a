// Regional settings: the server's short date, long time and number formats. UK style by default
// (dd/mm/yyyy, HH:mm:ss); the setting RegionalStyle = US chooses mm/dd/yyyy and h:mm:ss AM/PM.
#ifndef TARNBECK_REGIONAL_H_
#define TARNBECK_REGIONAL_H_

#include "tarnbeck/export.h"

namespace tarnbeck {

enum class RegionalStyle { kUK, kUS };

// The style in force on this thread: the override if one is set, else the setting RegionalStyle.
TARNBECK_EXPORT RegionalStyle CurrentRegionalStyle();
// Overrides the style on this thread (hosts and tests); ClearRegionalStyleOverride returns to the setting.
TARNBECK_EXPORT void SetRegionalStyleOverride(RegionalStyle style);
TARNBECK_EXPORT void ClearRegionalStyleOverride();

}  // namespace tarnbeck

#endif  // TARNBECK_REGIONAL_H_
