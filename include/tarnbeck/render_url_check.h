// The rendering side's check of a render URL (Report.ReportRenderURL): every check sum is computed
// again from the value it follows and the shared key, and each parameter whose value or sum was
// changed is named. A URL with "&Expires=...&Signature=..." also has its keyed signature and expiry
// checked, with the signing key given or else the setting RenderUrlSigningKey.
//
// Thread rules: none; keeps no state.
#ifndef TARNBECK_RENDER_URL_CHECK_H_
#define TARNBECK_RENDER_URL_CHECK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnbeck/export.h"

namespace tarnbeck {

struct RenderUrlFault {
  int32_t position = 0;        // the parameter's 1-based position; 0 for the URL as a whole
  std::u16string pass_name;    // the parameter's pass name (empty for a "[/NULL]" entry or the URL)
  std::u16string description;  // what is wrong, in words
};

struct RenderUrlVerdict {
  bool valid = false;                  // no fault
  int32_t parameter_count = 0;         // entries found
  bool is_signed = false;              // the URL carries Expires and Signature
  std::vector<RenderUrlFault> faults;  // in URL order
};

struct RenderUrlCheckOptions {
  // The signing key; nothing: the setting RenderUrlSigningKey (none when absent or empty).
  std::optional<std::u16string> signing_key;
  // The time to check expiry against, in seconds since 1970 UTC; nothing: now.
  std::optional<int64_t> now;
};

// Checks `url` against `hash_key`. A signing key in force makes an unsigned URL a fault; a signed URL
// without a signing key to check it with is a fault too. Never raises for a malformed URL: that is a
// fault of the URL as a whole.
TARNBECK_EXPORT RenderUrlVerdict CheckRenderUrl(std::u16string_view url, std::u16string_view hash_key,
                                                const RenderUrlCheckOptions& options = {});

}  // namespace tarnbeck

#endif  // TARNBECK_RENDER_URL_CHECK_H_
