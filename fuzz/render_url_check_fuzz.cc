// Fuzz entry point for the render URL's rendering-side check and its value encoding. Built by
// scripts/fuzz.
// Input: bytes, each taken as one character (U+0000..U+00FF); the first byte splits them into a URL
// and a value.
// Checks: CheckRenderUrl never raises and is valid exactly when it lists no fault; the value, once
// URL-encoded, decodes back to itself wherever code page 1252 has its characters; a one-parameter URL
// built from the value with its check sums is accepted, and named at position 1 once its sum changes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/codepage1252.h"
#include "reports/url_value.h"
#include "tarnbeck/render_url_check.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t split = data[0] % size;
  std::u16string url;
  std::u16string value;
  for (size_t i = 1; i < size; ++i) (i <= split ? url : value) += static_cast<char16_t>(data[i]);
  const std::u16string key = u"fuzz-key";

  tarnbeck::RenderUrlVerdict verdict = tarnbeck::CheckRenderUrl(url, key);
  Check(verdict.valid == verdict.faults.empty());

  std::u16string encoded = tarnbeck::reports::UrlEncodeValue(value);
  std::optional<std::u16string> decoded = tarnbeck::reports::UrlDecodeValue(encoded);
  Check(decoded.has_value());
  bool representable = true;
  for (char16_t c : value) {
    representable = representable && tarnbeck::platform::AnsiChar(tarnbeck::platform::AnsiCode(c)) == c;
  }
  if (representable) Check(*decoded == value);
  if (!representable) return 0;

  std::u16string sum = tarnbeck::reports::CheckSum(value, key);
  std::u16string built = u"/r?p=" + encoded + u"&PCheckSum1=" + sum + u"&PCheckSum1=" + sum + u"&ParamCount=1";
  tarnbeck::RenderUrlVerdict accepted = tarnbeck::CheckRenderUrl(built, key);
  Check(accepted.valid && accepted.parameter_count == 1);
  std::u16string changed = u"/r?p=" + encoded + u"&PCheckSum1=" + std::u16string(32, u'0') + u"&ParamCount=1";
  tarnbeck::RenderUrlVerdict refused = tarnbeck::CheckRenderUrl(changed, key);
  Check(!refused.valid && !refused.faults.empty() && refused.faults.front().position == 1);
  return 0;
}
