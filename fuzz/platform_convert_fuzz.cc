// Fuzz entry point for the text parsers of the platform layer: numbers, dates, booleans, UTF-8 and
// the ANSI code page. Built by scripts/fuzz (libFuzzer) or as a test under fuzz/driver.
// Checks: no crash; conversions fail only with 6 or 13; a parsed date prints and parses back to itself;
// UTF-8 and code page round trips are stable.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/codepage1252.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/regional.h"
#include "tarnbeck/text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

template <typename F>
void Converts(F&& f) {
  try {
    f();
  } catch (const tarnbeck::Error& e) {
    Check(e.number() == tarnbeck::err::kOverflow || e.number() == tarnbeck::err::kTypeMismatch);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnbeck;
  if (size == 0) return 0;
  // The first byte picks the regional style; the rest is the text.
  SetRegionalStyleOverride((data[0] & 1) != 0 ? RegionalStyle::kUS : RegionalStyle::kUK);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::u16string text = FromUtf8(bytes);
  Check(FromUtf8(ToUtf8(text)) == text);
  Check(platform::FromAnsi(platform::ToAnsi(platform::FromAnsi(bytes))) == platform::FromAnsi(bytes));

  const Variant value(text);
  Converts([&] { (void)ToInt16(value); });
  Converts([&] { (void)ToInt32(value); });
  Converts([&] { (void)ToByte(value); });
  Converts([&] { (void)ToBool(value); });
  Converts([&] {
    double d = ToDouble(value);
    Check(std::isfinite(d));
    double again = 0;
    Check(ParseNumber(FormatDouble(d), again));
  });
  Date date;
  if (ParseDate(text, date)) {
    Check(date.serial >= kMinDateSerial && date.serial <= kMaxDateSerial);
    Date back;
    Check(ParseDate(FormatDate(date), back));
    Check(std::fabs(back.serial - date.serial) < 1.0 / 86400);
  }
  Converts([&] { (void)ToDate(value); });
  ClearRegionalStyleOverride();
  return 0;
}
