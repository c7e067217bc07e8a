// RegEx: whether a regular expression matches a text, case ignored, anywhere in the text. The
// syntax is that of the platform's script regular-expression object (close to ECMAScript); the
// engine and its remaining differences: src/platform/regex_engine.h. Compiled patterns are cached.
//
// Errors: 5017 to 5021 for an invalid pattern; 28 when a pattern needs more backtracking on the
// text than the match limit (the setting RegExMatchLimit) allows, so that a runaway pattern ends in
// bounded time.
// Thread rules: used on the thread that created it; it keeps no state.
#ifndef TARNBECK_REGEX_H_
#define TARNBECK_REGEX_H_

#include <string>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

class TARNBECK_EXPORT RegEx final : public BoundObject {
 public:
  // "1" when `sPattern` matches `sCheckMe`, else "0" (a string variant).
  Variant TestRegExp(const std::u16string& sPattern, const std::u16string& sCheckMe);

  const frame::MemberTable& Members() const override;
};

}  // namespace tarnbeck

#endif  // TARNBECK_REGEX_H_
