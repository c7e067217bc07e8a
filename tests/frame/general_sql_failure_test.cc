// The `general` SQL helpers on a failing disk (support/failing_vfs.h): ExecuteSql raises the engine's
// error and leaves the table as it was; InsertAndGetIdentity gives false and stores nothing; the next
// call, once the disk works again, succeeds on the same pooled connection.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

#include "frame/general_sql.h"
#include "support/database_test.h"
#include "support/failing_vfs.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::frame {
namespace {

using testing::FailingVfs;
using testing::VfsOp;
namespace vfsfile = testing::vfsfile;

class GeneralSqlFailureTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    vfs_.emplace();  // first: only connections opened while it lives go through it
    DatabaseTest::SetUp();
    db().Exec("INSERT INTO individual (surname) VALUES ('Before')");
    // Connected once, so that the faults below are the statements' own, not the open's.
    LookupValue(u"SELECT count(*) FROM individual", db().ConnectionString());
  }
  void TearDown() override {
    vfs_.reset();
    DatabaseTest::TearDown();
  }

  std::optional<FailingVfs> vfs_;
};

TEST_F(GeneralSqlFailureTest, ExecuteSqlRaisesTheEngineErrorAndChangesNothing) {
  struct Case {
    const char* name;
    VfsOp op;
    int rc;
    const char* message;
  };
  const Case cases[] = {
      {"the log write fails", VfsOp::kWrite, SQLITE_IOERR_WRITE, "disk I/O error"},
      {"the disk is full", VfsOp::kWrite, SQLITE_FULL, "database or disk is full"},
      {"the commit's sync fails", VfsOp::kSync, SQLITE_IOERR_FSYNC, "disk I/O error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vfs_->FailAfter(c.op, 0, c.rc, vfsfile::kWal, /*sticky=*/true);
    try {
      ExecuteSql(u"UPDATE individual SET surname = 'Changed'", u"");
      ADD_FAILURE() << "the statement reported success";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), -2147217900);
      EXPECT_EQ(ToUtf8(error.description()), c.message);
    }
    vfs_->Heal();
    EXPECT_EQ(db().Rows("SELECT surname FROM individual"), (std::vector<std::vector<std::string>>{{"Before"}}));
  }
  // The disk works again: the same helper, on the pooled connection, now writes.
  ExecuteSql(u"UPDATE individual SET surname = 'Changed'", u"");
  EXPECT_EQ(db().Rows("SELECT surname FROM individual"), (std::vector<std::vector<std::string>>{{"Changed"}}));
}

TEST_F(GeneralSqlFailureTest, InsertAndGetIdentityGivesFalseAndStoresNothing) {
  vfs_->FailAfter(VfsOp::kWrite, 0, SQLITE_FULL, vfsfile::kWal, /*sticky=*/true);
  Variant failed = InsertAndGetIdentity(u"INSERT INTO individual (surname) VALUES ('Lost')", u"");
  EXPECT_TRUE(failed.SameAs(Variant(false)));
  vfs_->Heal();
  EXPECT_EQ(db().Count("SELECT count(*) FROM individual WHERE surname = 'Lost'"), 0);
  Variant stored = InsertAndGetIdentity(u"INSERT INTO individual (surname) VALUES ('Kept')", u"");
  EXPECT_EQ(ToInt32(stored), db().Count("SELECT individual_ref FROM individual WHERE surname = 'Kept'"));
}

TEST_F(GeneralSqlFailureTest, LookupValueRaisesAReadFailure) {
  vfs_->FailAfter(VfsOp::kRead, 0, SQLITE_IOERR_READ, vfsfile::kMainDb | vfsfile::kWal, /*sticky=*/true);
  try {
    // A private connection of its own, so that no cached page answers the read.
    LookupValue(u"SELECT surname FROM individual", db().ConnectionString() + u";Pooling=False");
    ADD_FAILURE() << "the read reported success";
  } catch (const Error& error) {
    EXPECT_EQ(ToUtf8(error.description()), "disk I/O error");
  }
  vfs_->Heal();
  EXPECT_TRUE(LookupValue(u"SELECT surname FROM individual", u"").SameAs(Variant(u"Before")));
}

}  // namespace
}  // namespace tarnbeck::frame
