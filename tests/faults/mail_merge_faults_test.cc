// The data members of MailMerge, each with every database statement failing in turn (fault_sweep.h),
// on the demo association's merge fields and e-mail rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/fault_sweep.h"
#include "tarnbeck/catalogue.h"

namespace tarnbeck::testing {
namespace {

// Two fields added by the host, so that the option list looks up their page texts.
void AddTwoFields(const std::shared_ptr<Object>& merge) {
  for (const char16_t* field : {u"[KnownAs]", u"[Town]"}) {
    std::vector<Variant> args{Variant(u"a field"), Variant(field)};
    CallByName(merge, u"addMergeField", CallKind::kMethod, args);
  }
}

struct Row {
  const char* name;
  const char16_t* member;
  std::vector<Variant> args;
  FaultRule rule;
  std::function<void(const std::shared_ptr<Object>&)> prepare;
};

// Adding a member is one row.
const Row kRows[] = {
    {"GetMergeFields",
     u"GetMergeFields",
     {Variant(int32_t{3}), Variant(true), Variant(u"")},
     // LastSql: the query, which is built before the connection opens.
     TrapsNumbered("EMPTY",
                   [](const Failure&) {
                     return "SELECT m.merge_field , m.merge_description FROM web_mailmerge m JOIN "
                            "web_mailmerge_permission p ON p.web_mailmerge_ref = m.web_mailmerge_ref AND "
                            "web_mailmerge_group_ref = 3 ORDER BY m.merge_description";
                   })},
    {"ReturnMergeOptionsList", u"ReturnMergeOptionsList", {}, NeverTraps, AddTwoFields},
    {"GetEmailAddresses", u"GetEmailAddresses", {Variant(u"1, 3,4"), Variant(u"")}, TrapsNumbered("S:")},
    {"GetIndividualRef", u"GetIndividualRef", {Variant(int32_t{3})}, NeverTraps},
    {"GetEmailAddress", u"GetEmailAddress", {Variant(int32_t{3})}, TrapsNumbered("S:")},
    {"BuildEmailText",
     u"BuildEmailText",
     {Variant(u"Dear [Title] [Surname], your invoice town is [InvoiceTown]."), Variant(int32_t{1}), Variant(int32_t{3}),
      Variant(true), Variant(u"")},
     TrapsNumbered("S:")},
};

class MailMergeFaults : public ::testing::TestWithParam<Row> {};

TEST_P(MailMergeFaults, EveryStatementFailsInTurn) {
  const Row& row = GetParam();
  SweepMember({std::string("MailMerge.") + row.name, "", WithDemo::kYes,
               Calling(u"tarnbeck.MailMerge", row.member, row.args, true, row.prepare), row.rule});
}

INSTANTIATE_TEST_SUITE_P(DataMembers, MailMergeFaults, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnbeck::testing
