// The connection pool behind Open/Close: one physical connection reused per connection string, and
// nothing of one step (an open transaction, a running statement, an identity, a temporary table)
// reaching the next.
#include "data/pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "data/command.h"
#include "data/connection.h"
#include "data/database_init.h"
#include "data/recordset.h"
#include "support/data_test.h"
#include "support/query_rows.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

using testing::QueryRows;
using testing::Rows;

class PoolTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ClearSessionPool();
  }
  std::u16string cs() { return db().ConnectionString(); }
};

TEST_F(PoolTest, ClosedConnectionWaitsIdleForTheSameString) {
  EXPECT_EQ(IdleSessionCount(cs()), 0u);
  {
    Connection a;
    a.Open(cs());
    Connection b;
    b.Open(cs());  // a second step at the same time gets its own
    EXPECT_EQ(IdleSessionCount(cs()), 0u);
  }
  EXPECT_EQ(IdleSessionCount(cs()), 2u);
  Connection c;
  c.Open(cs());
  EXPECT_EQ(IdleSessionCount(cs()), 1u);
  c.Close();
  EXPECT_EQ(IdleSessionCount(cs()), 2u);
  // Another spelling is another pool; Pooling=False is never kept.
  Connection d;
  d.Open(cs() + u";Pooling=False");
  d.Close();
  EXPECT_EQ(IdleSessionCount(cs() + u";Pooling=False"), 0u);
  ClearSessionPool();
  EXPECT_EQ(IdleSessionCount(cs()), 0u);
}

TEST_F(PoolTest, AnOpenTransactionEndsWithTheStep) {
  {
    Connection connection;
    connection.Open(cs());
    connection.Execute(u"BEGIN TRANSACTION\r\nINSERT INTO web_config (global_config, setting) VALUES ('t', 'x')");
  }  // closed without COMMIT: rolled back, as a server does on a pooled connection's reset
  EXPECT_EQ(IdleSessionCount(cs()), 1u);
  EXPECT_EQ(db().Count("SELECT count(*) FROM web_config"), 0);
  Connection next;
  next.Open(cs());
  next.Execute(u"INSERT INTO web_config (global_config, setting) VALUES ('u', 'y')");
  next.Close();
  // The insert of the next step was committed on its own (no transaction was left open).
  EXPECT_EQ(db().Rows("SELECT global_config FROM web_config"), (std::vector<std::vector<std::string>>{{"u"}}));
}

TEST_F(PoolTest, AStatementLeftRunningIsEndedBeforeReuse) {
  db().Exec("INSERT INTO web_config (global_config, setting) VALUES ('a', '1'), ('b', '2')");
  {
    Connection connection;
    connection.Open(cs());
    Recordset rows;
    rows.Open(u"SELECT global_config FROM web_config ORDER BY 1", connection);
    EXPECT_FALSE(rows.Eof());
    connection.Close();
    // The recordset keeps its own hold on the physical connection while open.
    EXPECT_EQ(IdleSessionCount(cs()), 0u);
    rows.MoveNext();
    EXPECT_EQ(testing::Tagged(rows.Value(0)), "S:b");
  }
  EXPECT_EQ(IdleSessionCount(cs()), 1u);
  // The same statement text on the reused connection starts from its first row again.
  EXPECT_EQ(QueryRows(u"SELECT global_config FROM web_config ORDER BY 1", cs()), (Rows{{"S:a"}, {"S:b"}}));
  // Writers are not blocked by a read left behind.
  Connection writer;
  writer.Open(cs() + u";Busy Timeout=50");
  writer.Execute(u"DELETE FROM web_config");
  EXPECT_EQ(db().Count("SELECT count(*) FROM web_config"), 0);
}

TEST_F(PoolTest, IdentityBelongsToTheBatch) {
  const std::u16string insert =
      u"SET NOCOUNT ON\r\nINSERT INTO web_config (global_config, setting) VALUES ('k', 'v')\r\nSELECT SCOPE_IDENTITY() "
      u"as IDENT";
  EXPECT_EQ(QueryRows(insert, cs()), (Rows{{"L:1"}}));
  EXPECT_EQ(IdleSessionCount(cs()), 1u);
  // The same physical connection, a batch without an insert: no identity.
  EXPECT_EQ(QueryRows(u"SELECT SCOPE_IDENTITY() as IDENT", cs()), (Rows{{"NULL"}}));
  // A failing insert gives no identity of an earlier batch.
  EXPECT_THROW(QueryRows(u"SET NOCOUNT ON\r\nINSERT INTO web_config (global_config, setting) VALUES ('k', 'v')\r\n"
                         u"SELECT SCOPE_IDENTITY() as IDENT",
                         cs()),
               Error);
  EXPECT_EQ(QueryRows(u"SELECT SCOPE_IDENTITY() as IDENT", cs()), (Rows{{"NULL"}}));
  // Interleaved steps on two connections each see their own insert.
  Connection a;
  a.Open(cs());
  Connection b;
  b.Open(cs());
  Recordset ra;
  ra.Open(u"INSERT INTO individual (surname) VALUES ('a')\r\nSELECT SCOPE_IDENTITY() as IDENT", a);
  Recordset rb;
  rb.Open(
      u"INSERT INTO individual (surname) VALUES ('b')\r\nINSERT INTO individual (surname) VALUES "
      u"('c')\r\nSELECT SCOPE_IDENTITY() as IDENT",
      b);
  EXPECT_EQ(testing::Tagged(ra.Value(u"IDENT")), "L:1");
  EXPECT_EQ(testing::Tagged(rb.Value(u"IDENT")), "L:3");
}

TEST_F(PoolTest, TemporaryObjectsDoNotOutliveTheStep) {
  {
    Connection connection;
    connection.Open(cs());
    connection.Execute(u"CREATE TEMP TABLE scratch (a int)\r\nINSERT INTO scratch VALUES (1)");
  }
  Connection next;
  next.Open(cs());
  Recordset rows;
  EXPECT_THROW(rows.Open(u"SELECT a FROM scratch", next), Error);
  next.Execute(u"CREATE TEMP TABLE scratch (a int)");  // the name is free again
}

// A file replaced by another process, which the pool hears nothing of: a new database made
// beforehand (so that this process's own replacement notice is already seen) is moved over the path,
// and the replaced database's -wal and -shm are removed, as `db init --force` does.
class ReplacedFileTest : public PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    replacement_ = db().path() + ".replacement";
    CreateSqliteDatabase(replacement_, false, true);
  }
  void TearDown() override { std::remove(replacement_.c_str()); }
  void ReplaceFromOutside() {
    ASSERT_EQ(std::rename(replacement_.c_str(), db().path().c_str()), 0);
    std::remove((db().path() + "-wal").c_str());
    std::remove((db().path() + "-shm").c_str());
  }
  std::string replacement_;
};

// A pooled session looks at its file at most every 100 ms for reading, and always before the first
// write of a step: a file replaced at the path never receives the writes meant for the new one.
TEST_F(ReplacedFileTest, AReplacedFileNeverReceivesTheWritesMeantForTheNewOne) {
  db().Exec("INSERT INTO web_config (global_config, setting) VALUES ('old', '1')");
  EXPECT_EQ(QueryRows(u"SELECT count(*) FROM web_config", cs()), (Rows{{"L:1"}}));
  EXPECT_EQ(IdleSessionCount(cs()), 1u);
  ReplaceFromOutside();  // at once, inside the re-check interval
  {
    Connection connection;
    connection.Open(cs());
    connection.Execute(u"INSERT INTO web_config (global_config, setting) VALUES ('new', '2')");
  }
  EXPECT_EQ(IdleSessionCount(cs()), 1u);  // it went on, on the new file
  EXPECT_EQ(QueryRows(u"SELECT global_config, setting FROM web_config", cs() + u";Pooling=False"),
            (Rows{{"S:new", "S:2"}}));
  EXPECT_EQ(QueryRows(u"SELECT global_config, setting FROM web_config", cs()), (Rows{{"S:new", "S:2"}}));
}

// A procedure's writes are held to the same rule.
TEST_F(ReplacedFileTest, AProcedureWritesToTheFileAtThePath) {
  EXPECT_EQ(QueryRows(u"SELECT count(*) FROM report_page_instance", cs()), (Rows{{"L:0"}}));
  ReplaceFromOutside();
  {
    Connection connection;
    connection.Open(cs());
    Command command;
    command.SetActiveConnection(connection);
    command.SetCommandType(kCmdStoredProc);
    command.SetCommandText(u"usp_insertNewPageInstance");
    command.Append(Command::CreateParameter(u"ReturnParamID", kParamInteger, kParamReturnValue, 0));
    command.Append(Command::CreateParameter(u"ReportRef", kParamInteger, kParamInput, 0, Variant(int32_t{1})));
    command.Append(Command::CreateParameter(u"PageName", kParamVarChar, kParamInput, 50, Variant(u"page")));
    command.Append(Command::CreateParameter(u"PageReportRef", kParamInteger, kParamInput, 0, Variant(int32_t{2})));
    command.Append(Command::CreateParameter(u"ContextUser", kParamVarChar, kParamInput, 50, Variant(u"me")));
    command.Execute();
  }
  EXPECT_EQ(QueryRows(u"SELECT count(*) FROM report_page_instance", cs() + u";Pooling=False"), (Rows{{"L:1"}}));
}

TEST_F(ReplacedFileTest, AReplacedFileIsNotReadAfterTheRecheckInterval) {
  db().Exec("INSERT INTO web_config (global_config, setting) VALUES ('old', '1')");
  EXPECT_EQ(QueryRows(u"SELECT count(*) FROM web_config", cs()), (Rows{{"L:1"}}));
  ReplaceFromOutside();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(QueryRows(u"SELECT count(*) FROM web_config", cs()), (Rows{{"L:0"}}));
}

// This process's own replacement (`db init --force`) is seen at once.
TEST_F(PoolTest, AReplacedFileIsNotServedFromThePool) {
  db().Exec("INSERT INTO web_config (global_config, setting) VALUES ('old', '1')");
  EXPECT_EQ(QueryRows(u"SELECT count(*) FROM web_config", cs()), (Rows{{"L:1"}}));
  EXPECT_EQ(IdleSessionCount(cs()), 1u);
  CreateSqliteDatabase(db().path(), false, true);  // a new, empty database at the same path
  EXPECT_EQ(QueryRows(u"SELECT count(*) FROM web_config", cs()), (Rows{{"L:0"}}));
}

}  // namespace
}  // namespace tarnbeck::data
