// Data members over the ODBC provider, each with every database statement failing in turn
// (fault_sweep.h), through Debian's SQLite ODBC driver: the members whose SQL that driver's engine
// takes as written (the provider sends it unchanged).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/fault_sweep.h"

namespace tarnbeck::testing {
namespace {

struct Row {
  const char* name;
  const char16_t* identifier;
  const char16_t* member;
  std::vector<Variant> args;
  FaultRule rule;
};

constexpr char kSeed[] = R"sql(
INSERT INTO app_profile (section, entry, value) VALUES ('LabelName', 'Label', '<Title> <Surname>');
)sql";

const Row kRows[] = {
    {"GetLabelName", u"tarnbeck.address", u"GetLabelName", {Variant(u"Dr"), Variant(u"Who")}, NeverTraps},
    {"ChangeLocationOwner", u"tarnbeck.address", u"ChangeLocationOwner",
     {Variant(int32_t{1}), Variant(int32_t{1}), Variant(u"individual")}, TrapsNumbered("B:False")},
    {"GetMergeFields", u"tarnbeck.MailMerge", u"GetMergeFields", {Variant(int32_t{3}), Variant(true)}, TrapsNumbered("EMPTY")},
};

class OdbcFaults : public ::testing::TestWithParam<Row> {};

TEST_P(OdbcFaults, EveryStatementFailsInTurn) {
  if (!OdbcUnavailable().empty()) GTEST_SKIP() << OdbcUnavailable();
  const Row& row = GetParam();
  SweepMember({std::string("ODBC ") + row.name, kSeed, WithDemo::kYes,
               Calling(row.identifier, row.member, row.args), row.rule, Transport::kOdbc});
}

INSTANTIATE_TEST_SUITE_P(DataMembers, OdbcFaults, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnbeck::testing
