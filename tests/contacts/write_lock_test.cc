// A writing member takes the embedded database's write lock once, before its first statement, and
// keeps it to its end: another writer cannot get in between its statements (where it would leave a
// location without its link when the member then waited past the busy timeout), and a member that
// finds the database busy fails before it has written anything.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <string_view>

#include "contacts_fixture.h"
#include "data/pool.h"
#include "support/test_database.h"

namespace tarnbeck::testing {
namespace {

// While armed, the end of the first statement that inserts a location (seen by the engine's profile
// trace, which runs once the statement is done: in autocommit mode, once its commit has released the
// lock) makes `grabber` try to take the write lock, and keep it when it gets it.
sqlite3* grabber = nullptr;
bool armed = false;
int grabbed_rc = -1;

int AfterStatement(unsigned, void*, void* statement, void*) {
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  if (armed && sql != nullptr && std::string_view(sql).starts_with("INSERT INTO LOCATION")) {
    armed = false;
    grabbed_rc = sqlite3_exec(grabber, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  }
  return 0;
}

int WatchStatements(sqlite3* db, char**, const struct sqlite3_api_routines*) {
  return sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, AfterStatement, nullptr);
}

class WriteLockTest : public ContactsTest {
 protected:
  void SetUp() override {
    ContactsTest::SetUp();
    ASSERT_EQ(sqlite3_open(db().path().c_str(), &grabber), SQLITE_OK);
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&WatchStatements));
    data::ClearSessionPool();  // every connection of the test is opened with the hook
  }
  void TearDown() override {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&WatchStatements));
    armed = false;
    sqlite3_close(grabber);
    grabber = nullptr;
    ContactsTest::TearDown();
  }

  // A busy timeout short enough for a test.
  std::u16string Impatient() { return db().ConnectionString() + u";Busy Timeout=50"; }

  int32_t InsertAddress(long long person) {
    std::u16string display;
    std::u16string country;
    std::u16string main = u"Y";
    uint8_t edit_link = 1;
    bool invoice = false;
    return a.InsertIndividualAddress(static_cast<int32_t>(person), display, u"", u"1 High St", u"", u"", u"Leeds", u"",
                                     u"LS1 1AA", country, 0, 1, 0, 0, main, edit_link, invoice, u"", Impatient());
  }

  long long Count(const std::string& sql) { return db().Count(sql); }
};

// Another writer that tries to take the lock as soon as the member has stored its location does not
// get it: the member goes on to store the link.
TEST_F(WriteLockTest, NoOtherWriterGetsInBetweenAMembersStatements) {
  const long long person = AddMemberPerson("Smith");
  SysDebugOn();
  armed = true;
  const int32_t location = InsertAddress(person);
  EXPECT_EQ(grabbed_rc, SQLITE_BUSY);
  if (grabbed_rc == SQLITE_OK) sqlite3_exec(grabber, "ROLLBACK", nullptr, nullptr, nullptr);
  EXPECT_EQ(U8(a.GetLastError()), "");
  EXPECT_NE(location, 0);
  EXPECT_EQ(Count("SELECT count(*) FROM location"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM individual_loc WHERE individual_ref = " + N(person) +
                  " AND main_location = 'Y' AND location_ref = " + N(location)),
            1);
}

// A member that finds the lock taken waits up to the busy timeout and then fails before its first
// statement: nothing is written.
TEST_F(WriteLockTest, ABusyDatabaseFailsTheMemberBeforeItWrites) {
  const long long person = AddMemberPerson("Smith");
  ASSERT_EQ(sqlite3_exec(grabber, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  SysDebugOn();
  EXPECT_EQ(InsertAddress(person), 0);
  EXPECT_EQ(U8(a.GetLastError()), "Description: database is locked<br>Source: tarnbeck.data.SQLite<br>Step: 1 of 6");
  ASSERT_EQ(sqlite3_exec(grabber, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(Count("SELECT count(*) FROM location"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM individual_loc"), 0);
  // Once the lock is free the same call stores both rows.
  EXPECT_NE(InsertAddress(person), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM individual_loc"), 1);
}

// A statement that fails part-way through a member undoes only itself, as without the lock: what ran
// before it stays (the location, the owner's main mark moved off the old link), and the lock is
// released when the member ends.
TEST_F(WriteLockTest, AFailureInsideAMemberKeepsWhatRanAndReleasesTheLock) {
  const long long person = AddMemberPerson("Smith");
  const long long old_link = AddIndividualLink(person, "Y", 1);
  db().Exec(
      "CREATE TRIGGER refuse_links BEFORE INSERT ON individual_loc BEGIN SELECT RAISE(ABORT, 'no new links'); END");
  SysDebugOn();
  EXPECT_EQ(InsertAddress(person), 0);
  EXPECT_EQ(U8(a.GetLastError()), "Description: no new links<br>Source: tarnbeck.data.SQLite<br>Step: 4 of 6");
  EXPECT_EQ(Count("SELECT count(*) FROM location"), 2);
  EXPECT_EQ(
      Count("SELECT count(*) FROM individual_loc WHERE ind_loc_ref = " + N(old_link) + " AND main_location IS NULL"),
      1);
  EXPECT_EQ(sqlite3_exec(grabber, "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
}

}  // namespace
}  // namespace tarnbeck::testing
