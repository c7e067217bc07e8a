// Decimal: a whole number as its decimal digits, the one way the library writes a number into a
// statement, a message or a page ("-12"; no grouping, no leading zeros, no plus sign).
#ifndef TARNBECK_PLATFORM_DECIMAL_H_
#define TARNBECK_PLATFORM_DECIMAL_H_

#include <cstdint>
#include <string>

namespace tarnbeck {

inline std::u16string Decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace tarnbeck

#endif  // TARNBECK_PLATFORM_DECIMAL_H_
