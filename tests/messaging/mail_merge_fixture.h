// MailMergeTest: the demo association's database with a MailMerge object, and late-bound calls as
// the host makes them.
#ifndef TARNBECK_TESTS_MESSAGING_MAIL_MERGE_FIXTURE_H_
#define TARNBECK_TESTS_MESSAGING_MAIL_MERGE_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/module_state.h"
#include "support/database_test.h"
#include "support/error_of.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/mail_merge.h"
#include "tarnbeck/text.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::testing {

class MailMergeTest : public DemoDatabaseTest {
 protected:
  // Calls `member` on a late-bound MailMerge; `args` are by-reference slots.
  Variant Call(std::u16string_view member, std::vector<Variant>& args) {
    if (!late_) late_ = CreateObject(u"tarnbeck.MailMerge");
    return CallByName(late_, member, CallKind::kMethod, args);
  }
  Variant Get(std::u16string_view property) {
    if (!late_) late_ = CreateObject(u"tarnbeck.MailMerge");
    std::vector<Variant> none;
    return CallByName(late_, property, CallKind::kPropertyGet, none);
  }

  void SysDebugOn() { frame::CurrentModuleState().SysDebug = true; }
  static std::string U8(const std::u16string& text) { return ToUtf8(text); }

  // BuildEmailText with the stored connection string.
  std::u16string Merge(std::u16string& body, int32_t email_ref, int32_t group, bool return_if_false = true) {
    return mm.BuildEmailText(body, email_ref, group, return_if_false, u"");
  }

  MailMerge mm;

 private:
  std::shared_ptr<Object> late_;
};

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_MESSAGING_MAIL_MERGE_FIXTURE_H_
