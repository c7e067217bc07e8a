// cMD5: the MD5 digest (RFC 1321) of a text as 32 lower-case hexadecimal digits. Each UTF-16 code
// unit of the text contributes one byte, its low 8 bits: characters 0 to 255 are their own byte, a
// character above 255 counts only by its low byte (no code-page conversion, no UTF-8).
//
// Thread rules: used on the thread that created it; it keeps nothing between calls, so one object
// serves any number of digests. Ownership: the host holds it.
#ifndef TARNBECK_CMD5_H_
#define TARNBECK_CMD5_H_

#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"

namespace tarnbeck {

class TARNBECK_EXPORT cMD5 final : public BoundObject {
 public:
  // The digest of `sMessage`, which is not changed. Errors: only exhausted memory.
  std::u16string md5(const std::u16string& sMessage) const;

  const frame::MemberTable& Members() const override;
};

}  // namespace tarnbeck

#endif  // TARNBECK_CMD5_H_
