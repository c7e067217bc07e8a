// The soak's database check: after a small run it finds nothing, and each kind of damage a fault
// could leave (a lost, doubled or orphaned row, a second main address, a changed row no flow writes)
// is reported. Each damage is made inside a transaction on the check's own connection and rolled back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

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
    report_ = RunSoak(options_);
  }

  void Exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message << " in " << sql;
  }

  // The first owner a worker created, with an open main address.
  const OwnerModel& Created() const {
    for (const Ledger& ledger : report_.ledgers) {
      for (const OwnerModel& owner : ledger.owners) {
        if (owner.created) return owner;
      }
    }
    throw std::runtime_error("no owner was created");
  }

  testing::TestDatabase database_{testing::WithDemo::kYes};
  Options options_;
  Report report_;
};

TEST_F(SoakCheckTest, ACleanRunHasNoProblems) {
  EXPECT_EQ(report_.Failures(), 0) << Describe(report_, options_);
  EXPECT_TRUE(report_.check.problems.empty()) << Describe(report_, options_);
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
  const OwnerModel& owner = Created();
  const std::string who = std::to_string(owner.individual_ref);
  const LinkModel& link = owner.open.front();
  const std::string link_ref = std::to_string(link.link_ref);
  const std::string location_ref = std::to_string(link.location_ref);
  struct Case {
    const char* name;
    std::string damage;
    std::string reported;  // a piece of the problem text
  };
  const Case cases[] = {
      {"a committed address lost", "DELETE FROM individual_loc WHERE ind_loc_ref = " + link_ref,
       "individual " + who + ": open addresses differ"},
      {"a link row doubled",
       "INSERT INTO individual_loc (individual_ref, differentiator, type, location_ref, valid_from, main_location, "
       "edit_link) SELECT individual_ref, differentiator, type, location_ref, valid_from, main_location, edit_link "
       "FROM individual_loc WHERE ind_loc_ref = " +
           link_ref,
       "individual " + who + ": 2 main addresses"},
      {"a second main address on a closed link", "UPDATE individual_loc SET main_location = 'Y' WHERE ind_loc_ref = 2",
       "individual 1: 2 main addresses (1 on closed links)"},
      {"an owner without a main address",
       "UPDATE individual_loc SET main_location = NULL WHERE individual_ref = " + who,
       "individual " + who + ": 0 main addresses"},
      {"a telephone number lost", "DELETE FROM telephone WHERE individual_ref = " + who,
       "individual " + who + ": 0 telephone rows"},
      {"an e-mail doubled",
       "INSERT INTO email (individual_ref, type, email_address, main_email) SELECT individual_ref, type, "
       "email_address, main_email FROM email WHERE individual_ref = " +
           who,
       "individual " + who + ": 2 e-mail rows"},
      {"a location no link refers to", "INSERT INTO location (address1) VALUES ('Nowhere')",
       "locations no link refers to: 1"},
      {"a link to a missing location",
       "UPDATE individual_loc SET location_ref = 999999 WHERE ind_loc_ref = " + link_ref,
       "individual_loc rows of no location: 1"},
      {"a person doubled",
       "INSERT INTO individual (surname, forenames) SELECT surname, forenames FROM individual WHERE individual_ref = " +
           who,
       "individual " + who + ": 2 individual rows"},
      {"a person without a member row", "DELETE FROM member WHERE individual_ref = " + who,
       "individuals without a member row: 1"},
      {"a member row doubled",
       "INSERT INTO member (individual_ref, account_name) SELECT individual_ref, account_name FROM member WHERE "
       "individual_ref = " +
           who,
       "individuals with more than one member row: 1"},
      {"an invoice address lost", "UPDATE member SET invoice_location = NULL WHERE individual_ref = " + who,
       "individual " + who + ": member row is not the one stored"},
      {"an address stored otherwise",
       "UPDATE location SET postcode = lower(postcode) WHERE location_ref = " + location_ref,
       "individual " + who + ": open addresses differ"},
      {"an organisation's address changed", "UPDATE location SET town = 'Elsewhere' WHERE location_ref = 4",
       "rows no flow writes were changed: locations of organisations and contacts"},
      {"a demo person's telephone changed", "UPDATE telephone SET number = '000' WHERE telephone_ref = 1",
       "rows no flow writes were changed: demo telephone"},
      {"a link closed that the flows left open",
       "UPDATE individual_loc SET valid_to = '2024-01-01 00:00:00' WHERE ind_loc_ref = " + link_ref,
       "individual " + who + ": 1 closed links"},
  };
  sqlite3* db = OpenForCheck(database_.path());
  for (const Case& c : cases) {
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
