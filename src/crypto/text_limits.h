// The 16-bit limits of the cipher classes: positions and lengths are counted in a signed 16-bit
// integer.
#ifndef TARNBECK_CRYPTO_TEXT_LIMITS_H_
#define TARNBECK_CRYPTO_TEXT_LIMITS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/decimal.h"
#include "tarnbeck/error.h"

namespace tarnbeck::crypto {

inline constexpr size_t kMaxPositions = 32767;

// The decimal digits of `value`.
// Errors: 6 when `text` is longer than kMaxPositions characters.
inline void CheckPositions(std::u16string_view text) {
  if (text.size() > kMaxPositions) {
    Raise(err::kOverflow,
          u"a text of " + Decimal(static_cast<int64_t>(text.size())) + u" characters is longer than 32767");
  }
}

}  // namespace tarnbeck::crypto

#endif  // TARNBECK_CRYPTO_TEXT_LIMITS_H_
