#include "tarnbeck/regex.h"

#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "platform/regex_engine.h"

namespace tarnbeck {

Variant RegEx::TestRegExp(const std::u16string& sPattern, const std::u16string& sCheckMe) {
  // IgnoreCase on; Global changes only what Execute collects, and the result is the same "1" for
  // one match as for many, so one match decides.
  platform::RegexOptions options;
  options.ignore_case = true;
  return Variant(platform::RegexTest(sPattern, sCheckMe, options) ? u"1" : u"0");
}

const frame::MemberTable& RegEx::Members() const {
  static const frame::MemberTable table(
      u"RegEx", {frame::Method<&RegEx::TestRegExp>(u"TestRegExp", {frame::Arg(u"sPattern"), frame::Arg(u"sCheckMe")})});
  return table;
}

TARNBECK_REGISTER_CLASS(RegEx)

}  // namespace tarnbeck
