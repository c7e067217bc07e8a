// Encoder: a reversible text-to-hexadecimal encoding under a caller's key. Every character's code is
// added to the code of the key character at the same position (the key used cyclically), each sum is
// written in upper-case hexadecimal without leading zeros, and the hexadecimal text is shuffled: odd
// positions first, even positions after them.
//
// Codes are those of the ANSI code page (Windows-1252); a character without one counts as '?' (63).
// Positions count from 1 and are 16-bit: a text over 32,767 characters fails with error 6 in every
// member but fGetKeyMod. Members that take the key by non-const reference give it back doubled as
// often as reaching the last position took (a key that was already long enough stays as it was).
//
// Thread rules: used on the thread that created it; it keeps no state. Ownership: the host holds it.
#ifndef TARNBECK_ENCODER_H_
#define TARNBECK_ENCODER_H_

#include <cstdint>
#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

class TARNBECK_EXPORT Encoder final : public BoundObject {
 public:
  // The decimal code of the key character at `position`, after doubling `key` until it reaches it.
  // Errors: 5 for a position of 0 or less, or an empty key.
  std::u16string fGetKeyMod(int16_t position, std::u16string& key);

  // Each character's code plus its key character's code, in hexadecimal; "" for an empty key.
  std::u16string fMakeHex(const std::u16string& str, std::u16string& sKey);

  // The inverse of fMakeHex for sums of two digits: each pair of hexadecimal digits (a last lone
  // digit on its own) minus its key code is a character code; "" for an empty key.
  // Errors: 13 for a pair that is not hexadecimal, 5 for a code outside 0 to 255.
  std::u16string fMakeStr(const std::u16string& str, std::u16string& sKey);

  // The characters at odd positions, then those at even positions (ABCDE gives ACEBD).
  std::u16string fSplitInfo(const std::u16string& str);

  // The inverse of fSplitInfo (ACEBD gives ABCDE).
  std::u16string fZipInfo(const std::u16string& str);

  // fSplitInfo(fMakeHex(str, sKey)). A text over 16,383 characters usually fails with error 6, as its
  // hexadecimal text is over 32,767.
  std::u16string fEncrypt(const std::u16string& str, std::u16string& sKey);

  // fMakeStr(fZipInfo(str), sKey), as a Variant holding a string.
  Variant fDecrypt(const std::u16string& str, std::u16string& sKey);

  const frame::MemberTable& Members() const override;
};

}  // namespace tarnbeck

#endif  // TARNBECK_ENCODER_H_
