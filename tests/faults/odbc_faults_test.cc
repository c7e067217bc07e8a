// Data members over the ODBC provider, each with every database statement failing in turn
// (fault_sweep.h), through Debian's SQLite ODBC driver: the members whose SQL that driver's engine
// takes as written (the provider sends it unchanged), getdate() added. Batches (several statements in
// one text, SET NOCOUNT ON, SCOPE_IDENTITY()) and isNull() are SQL Server's alone, so the members
// that send them are swept over the embedded provider only.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <string>
#include <vector>

#include "data/sqlite_functions.h"
#include "faults/fault_sweep.h"

namespace tarnbeck::testing {
namespace {

// getdate(), which the driver's engine lacks: the time of the connection's VFS (the failing VFS's
// stopped clock) as "YYYY-MM-DD HH:MM:SS".
void GetDate(sqlite3_context* context, int, sqlite3_value**) {
  sqlite3_vfs* vfs = nullptr;
  sqlite3_file_control(sqlite3_context_db_handle(context), "main", SQLITE_FCNTL_VFS_POINTER, &vfs);
  sqlite3_int64 julian_ms = 0;
  if (vfs == nullptr || vfs->xCurrentTimeInt64 == nullptr || vfs->xCurrentTimeInt64(vfs, &julian_ms) != SQLITE_OK) {
    sqlite3_result_error(context, "no clock", -1);
    return;
  }
  const std::time_t seconds = static_cast<std::time_t>((julian_ms - 210866760000000LL) / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  sqlite3_result_text(context, text, -1, SQLITE_TRANSIENT);
}

int AddGetDateAndCollation(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_create_function(db, "getdate", 0, SQLITE_UTF8, nullptr, GetDate, nullptr, nullptr);
  data::RegisterNocaseCollation(db);
  return SQLITE_OK;
}

// Every connection opened from now on has getdate() (the embedded provider's never call it: its
// translator writes the engine's own form) and the schema's case-blind collation.
void GiveConnectionsGetDate() {
  static const bool added = sqlite3_auto_extension(reinterpret_cast<void (*)()>(AddGetDateAndCollation)) == SQLITE_OK;
  ASSERT_TRUE(added);
}

struct Row {
  const char* name;
  const char16_t* identifier;
  const char16_t* member;
  std::vector<Variant> args;
  FaultRule rule;
};

constexpr char kSeed[] = R"sql(
INSERT INTO app_profile (section, entry, value) VALUES ('LabelName', 'Label', '<Title> <Surname>');
INSERT INTO individual_loc (ind_loc_ref, individual_ref, type, location_ref, main_location, edit_link)
  VALUES (70, 1, 3, 1, NULL, 0);
)sql";

const Row kRows[] = {
    {"GetLabelName", u"tarnbeck.address", u"GetLabelName", {Variant(u"Dr"), Variant(u"Who")}, NeverTraps},
    {"ChangeLocationOwner",
     u"tarnbeck.address",
     u"ChangeLocationOwner",
     {Variant(int32_t{1}), Variant(int32_t{1}), Variant(u"individual")},
     TrapsNumbered("B:False")},
    {"InvalidateLocation", u"tarnbeck.address", u"InvalidateLocation", {Variant(int32_t{70})}, NeverTraps},
    {"GetMergeFields",
     u"tarnbeck.MailMerge",
     u"GetMergeFields",
     {Variant(int32_t{3}), Variant(true)},
     TrapsNumbered("EMPTY")},
};

class OdbcFaults : public ::testing::TestWithParam<Row> {};

TEST_P(OdbcFaults, EveryStatementFailsInTurn) {
  if (!OdbcUnavailable().empty()) GTEST_SKIP() << OdbcUnavailable();
  GiveConnectionsGetDate();
  const Row& row = GetParam();
  SweepMember({std::string("ODBC ") + row.name, kSeed, WithDemo::kYes, Calling(row.identifier, row.member, row.args),
               row.rule, Transport::kOdbc});
}

INSTANTIATE_TEST_SUITE_P(DataMembers, OdbcFaults, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnbeck::testing
