// The data members of dedupe, each with every database statement failing in turn (fault_sweep.h), on
// the demo association's people.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/fault_sweep.h"
#include "frame/module_state.h"
#include "tarnbeck/catalogue.h"

namespace tarnbeck::testing {
namespace {

// The class's own connection string (the run's database) and two columns: a person's surname and
// the postcode of one of the person's addresses.
void SurnameAndPostcode(const std::shared_ptr<Object>& search) {
  std::vector<Variant> connection{Variant(frame::CurrentModuleState().ConnectionString)};
  CallByName(search, u"DNSConnectionString", CallKind::kPropertyPut, connection);
  for (auto [key, value] :
       {std::pair{u"individual.surname", u"Marrable"}, std::pair{u"location.postcode", u"LS1 4AB"}}) {
    std::vector<Variant> args{Variant(key), Variant(value)};
    CallByName(search, u"addColumns", CallKind::kMethod, args);
  }
}

struct Row {
  const char* name;
  const char16_t* member;
  CallKind kind;
};

// Adding a member is one row.
const Row kRows[] = {
    {"search", u"search", CallKind::kMethod},
    {"SearchSQL", u"SearchSQL", CallKind::kPropertyGet},
};

class DedupeFaults : public ::testing::TestWithParam<Row> {};

TEST_P(DedupeFaults, EveryStatementFailsInTurn) {
  const Row& row = GetParam();
  const std::u16string member = row.member;
  const CallKind kind = row.kind;
  SweepMember({std::string("dedupe.") + row.name, "", WithDemo::kYes,
               [member, kind] {
                 std::shared_ptr<Object> search = CreateObject(u"tarnbeck.dedupe");
                 SurnameAndPostcode(search);
                 std::vector<Variant> none;
                 Outcome out;
                 out.result = TaggedResult(CallByName(search, member, kind, none));
                 return out;
               },
               NeverTraps, Transport::kEmbedded, /*reads_sys_debug=*/false});
}

INSTANTIATE_TEST_SUITE_P(DataMembers, DedupeFaults, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnbeck::testing
