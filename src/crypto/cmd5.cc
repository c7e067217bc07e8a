/*
 * Gives scripts of the frame an MD5 digest in hexadecimal: the member passes its text straight to
 * the platform function, and the member table pairs its name with the method.
 */
#include "tarnbeck/cmd5.h"

#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "platform/md5.h"

namespace tarnbeck {

std::u16string cMD5::md5(const std::u16string& sMessage) const { return platform::Md5HexOfText(sMessage); }

const frame::MemberTable& cMD5::Members() const {
  static const frame::MemberTable table(u"cMD5", {
                                                     frame::Method<&cMD5::md5>(u"md5", {frame::Arg(u"sMessage")}),
                                                 });
  return table;
}

TARNBECK_REGISTER_CLASS(cMD5)

}  // namespace tarnbeck
