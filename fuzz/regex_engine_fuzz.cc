// Fuzz entry point for the regular-expression engine, which runs a host's pattern over a page's text.
// Input: a first byte holding the options (bit 0 ignore case, bit 1 multi-line) and, in the rest, the
// share of the text that is the pattern; then UTF-8 text, split there into pattern and text.
// Checks: no crash and no search without end; a refusal is an Error numbered 5017 to 5021 (an invalid
// pattern), 28 (the match limit) or 7; the search and the single anchored search agree whenever both
// answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/regex_engine.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

template <typename Search>
std::optional<bool> Answer(Search&& search) {
  try {
    return search();
  } catch (const tarnbeck::Error& error) {
    const int32_t n = error.number();
    Check((n >= tarnbeck::platform::kRegexSyntaxError && n <= tarnbeck::platform::kRegexInvalidRange) ||
          n == tarnbeck::platform::kRegexTooComplex || n == 7);
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnbeck::platform;
  if (size == 0) return 0;
  const std::u16string all = tarnbeck::FromUtf8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const size_t split = all.size() * (data[0] >> 2) / 63;
  const std::u16string pattern = all.substr(0, split);
  const std::u16string text = all.substr(split);
  const RegexOptions options{(data[0] & 1) != 0, (data[0] & 2) != 0};
  const std::optional<bool> found = Answer([&] { return RegexTest(pattern, text, options); });
  const std::optional<bool> again = Answer([&] { return RegexTest(pattern, text, options); });  // from the cache
  Check(found.has_value() == again.has_value() && found == again);
  const std::optional<bool> one = Answer([&] { return RegexTestAsOneSearch(pattern, text, options); });
  if (found && one) Check(*found == *one);
  return 0;
}
