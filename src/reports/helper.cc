/*
 * Passes the strings of Helper's two conversion methods to reports::StoredForm and
 * reports::DisplayForm, and lists both methods by name in a member table, each with one by-value
 * argument.
 */
#include "tarnbeck/helper.h"

#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "reports/stored_text.h"

namespace tarnbeck {

std::u16string Helper::returnSQLFriendlyString(const std::u16string& theString) const {
  return reports::StoredForm(theString);
}

std::u16string Helper::returnDisplayFriendlyStringFromSQL(const std::u16string& theString) const {
  return reports::DisplayForm(theString);
}

const frame::MemberTable& Helper::Members() const {
  // Built on the first call, once even when threads race for it, and shared by all Helper objects,
  // so the returned reference stays valid.
  static const frame::MemberTable table(
      u"Helper", {
                     frame::Method<&Helper::returnSQLFriendlyString>(u"returnSQLFriendlyString",
                                                                     {frame::ByVal(frame::Arg(u"theString"))}),
                     frame::Method<&Helper::returnDisplayFriendlyStringFromSQL>(
                         u"returnDisplayFriendlyStringFromSQL", {frame::ByVal(frame::Arg(u"theString"))}),
                 });
  return table;
}

TARNBECK_REGISTER_CLASS(Helper)

}  // namespace tarnbeck
