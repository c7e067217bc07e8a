// The render URL's optional keyed signature: with the setting RenderUrlSigningKey set, a URL ends in
// "&Expires={unix time}&Signature={HMAC-SHA256}", the signature taken over every character before
// "&Signature" (UTF-8) with the key (UTF-8), as 64 lower-case hexadecimal digits. With the setting
// absent or empty nothing is added, and every URL stays as it was.
#ifndef TARNBECK_REPORTS_URL_SIGNATURE_H_
#define TARNBECK_REPORTS_URL_SIGNATURE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnbeck::reports {

// The setting RenderUrlSigningKey; nothing when absent or empty (the default: no signature).
std::optional<std::u16string> RenderUrlSigningKey();
// The setting RenderUrlLifetime: seconds a signed URL stays valid, 1 to 31536000, default 3600.
// Errors: 5 for any other value (the setting's value is not shown).
int64_t RenderUrlLifetime();

// Seconds since 1970-01-01 UTC.
int64_t UnixNow();

// HMAC-SHA256 of `text` with `key` (both as UTF-8), 64 lower-case hexadecimal digits.
std::u16string HmacSha256Hex(std::u16string_view key, std::u16string_view text);

// `url` followed by "&Expires={expires}&Signature={HMAC of all before it}".
std::u16string SignUrl(std::u16string_view url, std::u16string_view key, int64_t expires);

// Compares two signatures in time that does not depend on where they differ.
bool SameSignature(std::u16string_view a, std::u16string_view b);

}  // namespace tarnbeck::reports

#endif  // TARNBECK_REPORTS_URL_SIGNATURE_H_
