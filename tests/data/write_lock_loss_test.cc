// The write lock's transaction under failures that the engine answers by rolling back all of it (a
// failed file call, a failing commit): WriteLockLost tells so inside the scope and after its end, and
// a loss that a nested scope ended with is raised by the outermost scope when the outer member goes
// on to end it normally, so that it cannot report success for writes that were not stored.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <string>

#include "data/connection.h"
#include "data/data_errors.h"
#include "data/pool.h"
#include "data/recordset.h"
#include "data/sqlite_file.h"
#include "data/write_lock.h"
#include "data/writer_gate.h"
#include "support/data_test.h"
#include "support/error_of.h"
#include "support/failing_vfs.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

using testing::ErrorOf;
using testing::FailingVfs;
using testing::kAllOps;

class WriteLockLossTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    db().Exec("INSERT INTO organisation (company_name) VALUES ('Acme Ltd')");
    ClearSessionPool();
    vfs_.emplace();
  }
  void TearDown() override {
    vfs_->Heal();
    ClearSessionPool();
    vfs_.reset();
    DataTest::TearDown();
  }

  // A step as the `general` helpers run one: its own connection and recordset. Errors raised.
  void Step(const std::u16string& sql) {
    Connection connection;
    connection.Open(db().ConnectionString(), u"", u"", -1);
    Recordset rows;
    rows.Open(sql, connection, -1, -1, -1);
    connection.Close();
  }
  // The same step with every file call refused: a read of a table that the connection has not read
  // yet, which inside the lock's transaction makes the engine roll all of it back. Raises its error.
  void RefusedRead() {
    vfs_->FailStatement(1, SQLITE_IOERR, kAllOps);
    std::optional<Error> error = ErrorOf([&] { Step(u"SELECT count(*) FROM organisation"); });
    EXPECT_GT(vfs_->Injected(), 0) << "the read touched no file";
    vfs_->Heal();
    if (!error) ADD_FAILURE() << "the refused read did not fail";
    if (error) throw *error;
  }
  // The refused read, its error caught: the error.
  Error FailingRead() {
    return ErrorOf([&] { RefusedRead(); }).value_or(Error(0));
  }
  void InsertPerson(const char16_t* surname) {
    Step(u"INSERT INTO individual (surname) VALUES ('" + std::u16string(surname) + u"')");
  }
  long long People() { return db().Count("SELECT count(*) FROM individual"); }
  // Whether another writer of this process would get the file's gate now (writer_gate.h).
  bool GateFree() {
    FileIdentity identity;
    EXPECT_TRUE(IdentityOf(db().path(), identity));
    auto gate = WriterGate::For(identity);
    if (!gate->Acquire(std::chrono::milliseconds(0))) return false;
    gate->Release();
    return true;
  }

  std::optional<FailingVfs> vfs_;
};

TEST_F(WriteLockLossTest, AFailedFileCallLosesTheWholeTransaction) {
  {
    WriteLockScope write_lock;
    InsertPerson(u"Smith");
    EXPECT_FALSE(WriteLockLost());
    EXPECT_EQ(ToUtf8(FailingRead().description()), "disk I/O error");
    EXPECT_TRUE(WriteLockLost());  // the insert before the failure went with it
    // A later step would be stored on its own, outside the lost transaction: it is refused.
    std::optional<Error> refused = ErrorOf([&] { InsertPerson(u"Brown"); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->number(), dberr::kCommandFailed);
    EXPECT_EQ(ToUtf8(refused->description()),
              "The database rolled back the member's writes after a failed statement: none of them was stored");
  }  // a loss inside the member's own statements is the member's to answer: nothing raised
  EXPECT_TRUE(WriteLockLost());
  EXPECT_TRUE(GateFree());
  EXPECT_EQ(People(), 0);
  // The next scope on the thread starts afresh.
  {
    WriteLockScope write_lock;
    EXPECT_FALSE(WriteLockLost());
    InsertPerson(u"Jones");
  }
  EXPECT_FALSE(WriteLockLost());
  EXPECT_EQ(People(), 1);
}

// A statement that fails on its own undoes only itself: nothing is lost, what ran before is kept.
TEST_F(WriteLockLossTest, AFailureThatUndoesOnlyItselfLosesNothing) {
  {
    WriteLockScope write_lock;
    InsertPerson(u"Smith");
    EXPECT_TRUE(ErrorOf([&] { Step(u"INSERT INTO no_such_table (x) VALUES (1)"); }));
    EXPECT_FALSE(WriteLockLost());
  }
  EXPECT_FALSE(WriteLockLost());
  EXPECT_EQ(People(), 1);
}

// A member that goes on after a nested member trapped the failure that lost the transaction: the
// outermost scope raises the loss, unless the outer member says it stops with its failure result.
TEST_F(WriteLockLossTest, ALossANestedScopeEndedWithIsRaisedAtTheOutermostEnd) {
  struct Case {
    const char* name;
    bool reported;  // the outer member stops with its failure result, saying so
  };
  for (const Case& c : {Case{"goes on", false}, Case{"stops, having said so", true}}) {
    SCOPED_TRACE(c.name);
    ClearSessionPool();
    std::optional<Error> raised = ErrorOf([&] {
      WriteLockScope write_lock;
      InsertPerson(u"Smith");
      try {
        WriteLockScope nested;
        RefusedRead();
      } catch (const Error&) {  // the nested member traps its error, outside its scope
      }
      EXPECT_TRUE(WriteLockLost());
      if (c.reported) write_lock.LossReported();
    });
    if (c.reported) {
      EXPECT_FALSE(raised);
    } else {
      ASSERT_TRUE(raised);
      EXPECT_EQ(raised->number(), dberr::kCommandFailed);
      EXPECT_EQ(ToUtf8(raised->description()),
                "The database rolled back the member's writes after a failed statement: none of them was stored");
      EXPECT_EQ(ToUtf8(raised->source()), "tarnbeck.data.SQLite");
    }
    EXPECT_TRUE(WriteLockLost());
    EXPECT_TRUE(GateFree());
    EXPECT_EQ(People(), 0);
  }
}

// With an error on its way out of the outermost scope, that error is the member's: the loss is not
// raised over it, and is still told.
TEST_F(WriteLockLossTest, TheErrorOnItsWayIsNotReplacedByTheLoss) {
  std::optional<Error> raised = ErrorOf([&] {
    WriteLockScope write_lock;
    InsertPerson(u"Smith");
    {
      WriteLockScope nested;
      FailingRead();
    }
    throw Error(5, u"the member's own error", u"test");
  });
  ASSERT_TRUE(raised);
  EXPECT_EQ(ToUtf8(raised->description()), "the member's own error");
  EXPECT_TRUE(WriteLockLost());
  EXPECT_EQ(People(), 0);
}

// A failing commit is raised from the scope's end and told as a loss after it.
TEST_F(WriteLockLossTest, AFailingCommitIsRaisedAndToldAsALoss) {
  std::optional<Error> raised = ErrorOf([&] {
    WriteLockScope write_lock;
    InsertPerson(u"Smith");
    vfs_->FailStatement(1, SQLITE_IOERR_FSYNC, testing::OpBit(testing::VfsOp::kSync));  // the COMMIT
  });
  EXPECT_GT(vfs_->Injected(), 0);
  vfs_->Heal();
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->number(), dberr::kCommandFailed);
  EXPECT_EQ(ToUtf8(raised->description()), "disk I/O error");
  EXPECT_TRUE(WriteLockLost());
  EXPECT_TRUE(GateFree());
  EXPECT_EQ(People(), 0);
}

}  // namespace
}  // namespace tarnbeck::data
