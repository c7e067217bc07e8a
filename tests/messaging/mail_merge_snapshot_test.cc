// BuildEmailText's read transaction on the embedded engine: a recipient's statements read one
// snapshot, which no call leaves open; a host's statement that writes ends it first and is kept; under
// a writing member's lock the merge reads that member's uncommitted writes as before.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "data/write_lock.h"
#include "frame/general_sql.h"
#include "messaging/mail_merge_fixture.h"
#include "support/shell_output.h"

namespace tarnbeck::testing {
namespace {

class MailMergeSnapshotTest : public MailMergeTest {
 protected:
  void SetUp() override {
    if (OnServer()) GTEST_SKIP() << "SQLite only: the embedded engine's read transaction and its log";
    MailMergeTest::SetUp();
  }
  // Another process: python3's sqlite3 on the test's database, with a plain stand-in for the
  // library's collation (the statements compare no texts; an index of a changed column uses it).
  std::string Shell(const std::string& sql) {
    return ShellOutput(
        "python3 -c 'import sqlite3, sys\n"
        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
        "c.create_collation(\"TB_NOCASE\", lambda a, b: (a > b) - (a < b))\n"
        "for row in c.execute(sys.argv[2]): print(\"|\".join(str(v) for v in row))\n"
        "c.close()' '" +
        db().path() + "' \"" + sql + "\"");
  }
  // No reader holds a snapshot: a full checkpoint that truncates the log is not kept waiting.
  void ExpectNoSnapshotLeft() { EXPECT_EQ(Shell("PRAGMA wal_checkpoint(TRUNCATE)").substr(0, 2), "0|"); }
};

TEST_F(MailMergeSnapshotTest, EachMergeReadsTheDatabaseAsItIsAndLeavesNoSnapshot) {
  mm.addSqlField(Variant(u"SELECT surname FROM individual WHERE individual_ref = 1"), Variant(u"[S]"));
  mm.addSqlField(Variant(u"SELECT nosuch FROM nowhere"), Variant(u"[Bad]"));
  std::u16string body = u"[S]";
  EXPECT_EQ(Merge(body, 1, 99), u"Marrable");
  ExpectNoSnapshotLeft();
  EXPECT_EQ(Shell("UPDATE individual SET surname = 'Changed' WHERE individual_ref = 1"), "");
  body = u"[S]";
  EXPECT_EQ(Merge(body, 1, 99), u"Changed");

  // A statement that fails inside the snapshot: the call ends it all the same.
  SysDebugOn();
  body = u"[S] [Bad]";
  EXPECT_EQ(Merge(body, 1, 99), u"");
  EXPECT_EQ(body, u"Changed [Bad]");
  EXPECT_EQ(mm.GetLastError(), u"-2147217900: no such table: nowhere");
  ExpectNoSnapshotLeft();
  EXPECT_EQ(Shell("UPDATE individual SET surname = 'Again' WHERE individual_ref = 1"), "");
  body = u"[S]";
  EXPECT_EQ(Merge(body, 1, 99), u"Again");
  ExpectNoSnapshotLeft();
}

TEST_F(MailMergeSnapshotTest, AStatementThatWritesEndsTheSnapshotAndIsKept) {
  mm.addSqlField(Variant(u"SELECT known_as FROM individual WHERE individual_ref = 1"), Variant(u"[Before]"));
  mm.addSqlField(Variant(u"UPDATE individual SET known_as = 'Written' WHERE individual_ref = 1\r\n"
                         u"SELECT 'updated'"),
                 Variant(u"[W]"));
  mm.addSqlField(Variant(u"SELECT known_as FROM individual WHERE individual_ref = [/MEM]"), Variant(u"[After]"));
  std::u16string body = u"[Before]|[W]|[After]";
  EXPECT_EQ(Merge(body, 1, 99, false), u"Edwin|updated|Written");
  EXPECT_EQ(Shell("SELECT known_as FROM individual WHERE individual_ref = 1"), "Written\n");
  ExpectNoSnapshotLeft();
}

TEST_F(MailMergeSnapshotTest, UnderAWritingMembersLockItsUncommittedWritesAreRead) {
  mm.addSqlField(Variant(u"SELECT surname FROM individual WHERE individual_ref = 1"), Variant(u"[S]"));
  {
    data::WriteLockScope lock;
    frame::ExecuteSql(u"UPDATE individual SET surname = 'Locked' WHERE individual_ref = 1", u"");
    std::u16string body = u"[S]";
    EXPECT_EQ(Merge(body, 1, 99), u"Locked");
    EXPECT_EQ(mm.GetLastError(), u"");
  }
  EXPECT_EQ(Shell("SELECT surname FROM individual WHERE individual_ref = 1"), "Locked\n");
}

}  // namespace
}  // namespace tarnbeck::testing
