// The data members of the report store's classes, each with every database statement failing in
// turn (fault_sweep.h), on the demo association's reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/fault_sweep.h"
#include "tarnbeck/catalogue.h"

namespace tarnbeck::testing {
namespace {

// The demo report with its saved page instance, loaded as the host loads it before a change.
void LoadRenewals(const std::shared_ptr<Object>& report) {
  std::vector<Variant> args{Variant(int16_t{3}), Variant(u"demo")};
  CallByName(report, u"LoadReport", CallKind::kMethod, args);
}

struct Row {
  const char* name;
  const char16_t* member;
  std::vector<Variant> args;
  std::function<void(const std::shared_ptr<Object>&)> prepare;
};

// Adding a member is one row. None of them traps: every failure reaches the host.
const Row kRows[] = {
    {"LoadReport", u"LoadReport", {Variant(int16_t{3}), Variant(u"demo"), Variant(u"")}, {}},
    {"CreateNewPageInstance",
     u"CreateNewPageInstance",
     {Variant(int16_t{3}), Variant(u"Autumn renewals"), Variant(u"demo"), Variant(u"")},
     {}},
    {"SaveReport", u"SaveReport", {}, LoadRenewals},
};

class ReportFaults : public ::testing::TestWithParam<Row> {};

TEST_P(ReportFaults, EveryStatementFailsInTurn) {
  const Row& row = GetParam();
  SweepMember({std::string("Report.") + row.name, "", WithDemo::kYes,
               Calling(u"tarnbeck.Report", row.member, row.args, /*has_last_error=*/false, row.prepare), NeverTraps,
               Transport::kEmbedded, /*reads_sys_debug=*/false});
}

INSTANTIATE_TEST_SUITE_P(DataMembers, ReportFaults, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnbeck::testing
