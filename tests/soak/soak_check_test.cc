// The soak's database check: after a small run it finds nothing, and each kind of damage a fault
// could leave (a lost, doubled or orphaned row, a second main address, a changed row no flow writes)
// is reported (damage_cases.h). Each damage is made inside a transaction on the check's own connection
// and rolled back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "soak/damage_cases.h"
#include "soak/soak.h"
#include "support/test_database.h"
#include "tarnbeck/text.h"

namespace tarnbeck::soak {
namespace {

class SoakCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.database = database_.path();
    options_.threads = 2;
    options_.seconds = 60;
    options_.flows_per_thread = 24;
    options_.seed = 7;
    // The report keeps the baseline and the ledgers, and CheckDatabase later needs both to tell
    // what the database should hold.
    report_ = RunSoak(options_);
  }

  // ASSERT_EQ needs a function that returns void, and its failure leaves only this helper: the
  // test is marked as failed, but the caller goes on.
  void Exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message << " in " << sql;
  }

  testing::TestDatabase database_{testing::WithDemo::kYes};
  Options options_;
  Report report_;
};

TEST_F(SoakCheckTest, ACleanRunHasNoProblems) {
  EXPECT_EQ(report_.Failures(), 0) << Describe(report_, options_);
  EXPECT_TRUE(report_.check.problems.empty()) << Describe(report_, options_);
  // A run that did nothing would also have no problems, so the counts from here on demand that
  // flows ran, members were created, rows were amended and the check looked at rows.
  EXPECT_GT(report_.Flows(), 0);
  int64_t created = 0, amended = 0;
  for (const Ledger& l : report_.ledgers) {
    created += l.new_members;
    amended += l.replaced + l.updated;
  }
  EXPECT_GT(created, 0);
  EXPECT_GT(amended, 0);
  EXPECT_GT(report_.check.rows_checked, 0);
}

TEST_F(SoakCheckTest, EveryKindOfDamageIsReported) {
  sqlite3* db = OpenForCheck(database_.path());
  for (const DamageCase& c : DamageCases(FirstCreated(report_))) {
    SCOPED_TRACE(c.name);
    Exec(db, "BEGIN");
    Exec(db, c.damage);
    CheckResult result = CheckDatabase(db, report_.baseline, report_.ledgers);
    Exec(db, "ROLLBACK");
    std::string all;
    for (const std::string& p : result.problems) all += p + "\n";
    EXPECT_NE(all.find(c.reported), std::string::npos) << "reported:\n" << all;
  }
  // Rolled back: the database is clean again.
  EXPECT_TRUE(CheckDatabase(db, report_.baseline, report_.ledgers).problems.empty());
  sqlite3_close(db);
}

// A run with the stock reader opening and closing the file throughout and a backup taken in the
// middle: no reader error, and the copy holds every member committed before it; a copy that lost one
// is reported.
TEST(SoakSnapshotTest, TheStockReaderAndTheMidRunBackup) {
  testing::TestDatabase database{testing::WithDemo::kYes};
  Options options;
  options.database = database.path();
  options.threads = 2;
  options.seconds = 3;
  options.seed = 11;
  options.stock_reader = true;
  options.backup = database.dir().File("backup.db");
  const Report report = RunSoak(options);
  EXPECT_EQ(report.Failures(), 0) << Describe(report, options);
  EXPECT_TRUE(report.check.problems.empty()) << Describe(report, options);
  EXPECT_TRUE(report.stock_reader.ran);
  EXPECT_GT(report.stock_reader.reads, 0);
  EXPECT_EQ(report.stock_reader.errors, 0) << report.stock_reader.first_error;
  ASSERT_TRUE(report.backup.taken);
  EXPECT_EQ(report.backup.error, "");
  EXPECT_TRUE(report.backup.check.problems.empty()) << Describe(report, options);
  ASSERT_FALSE(report.backup.committed.empty());

  const CommittedMember& member = report.backup.committed.front();
  const std::string ref = std::to_string(member.individual_ref);
  const std::string expected = ref + "|" + ToUtf8(member.surname) + "|1|" + ToUtf8(member.telephone) + "|1|" +
                               ToUtf8(member.email) + "|";
  sqlite3* db = OpenForCheck(options.backup);
  ASSERT_EQ(sqlite3_exec(db, ("DELETE FROM email WHERE individual_ref = " + ref).c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const CheckResult damaged = CheckSnapshot(options.backup, report.baseline, report.backup.committed);
  EXPECT_EQ(damaged.problems,
            std::vector<std::string>{"individual " + ref + ", committed before the backup began: stored as " + ref +
                                     "|" + ToUtf8(member.surname) + "|1|" + ToUtf8(member.telephone) + "|0||, expected " +
                                     expected});
}

}  // namespace
}  // namespace tarnbeck::soak
