// The embedded provider under a failing disk: a VFS shim (support/failing_vfs.h) is SQLite's default
// VFS for each test, so the provider's connections go through it, and makes one open, read, write or
// sync fail. Every failure must reach the caller as an Error with the engine's message, leave the
// database as it was before the failing statement (read back through a plain connection that
// bypasses the shim), and leave the pool with nothing broken: the next step works once the fault is
// gone. The steps run as the `general` helpers run them (a connection and a recordset per step).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/data_errors.h"
#include "data/pool.h"
#include "data/recordset.h"
#include "support/error_of.h"
#include "support/data_test.h"
#include "support/failing_vfs.h"
#include "support/test_database.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

using testing::FailingVfs;
using testing::VfsOp;
namespace vfsfile = testing::vfsfile;

using Table = std::vector<std::vector<std::string>>;

// The steps of ExecuteSql: open, run the batch as a recordset source, close; failures raised.
void RunStep(const std::u16string& sql, const std::u16string& connection_string) {
  Connection connection;
  connection.Open(connection_string, u"", u"", -1);
  Recordset rows;
  rows.Open(sql, connection, -1, -1, -1);
  connection.Close();
}

// The steps of InsertAndGetIdentity: a failure to open is raised, any later one gives false.
Variant InsertStep(const std::u16string& sql, const std::u16string& connection_string) {
  Connection connection;
  connection.Open(connection_string, u"", u"", -1);
  try {
    Recordset rows;
    rows.Open(u"SET NOCOUNT ON\r\n" + sql + u"\r\nSELECT SCOPE_IDENTITY() as IDENT", connection, -1, -1, -1);
    Variant identity = rows.Value(u"IDENT");
    rows.Close();
    connection.Close();
    return identity;
  } catch (...) {
    connection.Close();
    return Variant(false);
  }
}

// Every value of every row of a forward-only read, as text ("NULL" for a null).
Table ReadAll(const std::u16string& sql, const std::u16string& connection_string) {
  Connection connection;
  connection.Open(connection_string);
  Recordset rows;
  rows.Open(sql, connection);
  Table out;
  for (; !rows.Eof(); rows.MoveNext()) {
    std::vector<std::string> row;
    for (int32_t i = 0; i < rows.fields().Count(); ++i) {
      Variant v = rows.Value(i);
      row.push_back(v.IsNull() ? "NULL" : ToUtf8(ToText(v)));
    }
    out.push_back(std::move(row));
  }
  return out;
}

using testing::ErrorOf;

// Rows over many pages, so that a scan of the table reads page after page.
constexpr char kSeed[] =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
    "INSERT INTO individual (surname, forenames, comments) "
    "SELECT 'Surname' || i, 'Name' || i, printf('%.1500c', 'x') FROM n";

// Where in a statement's calls of an operation the fault falls.
enum class Where { kFirst, kMiddle, kLast };

class FailureInjectionTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    Plain(db().path(), kSeed);
    ClearSessionPool();
    vfs_.emplace();
  }

  void TearDown() override {
    vfs_->Heal();
    ClearSessionPool();  // no idle connection of this test stays behind on the shim
    vfs_.reset();
    DataTest::TearDown();
  }

  std::u16string Cs() { return db().ConnectionString(); }

  // Runs `sql` (and reads its rows) through a new plain connection on the base VFS: what the file
  // holds, whatever the provider's connections think.
  Table Plain(const std::string& path, const std::string& sql) {
    sqlite3* handle = nullptr;
    const char* vfs = vfs_ ? vfs_->BaseName() : nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, vfs);
    EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_busy_timeout(handle, 5000);
    testing::UseLibraryFunctions(handle);
    Table rows;
    const char* tail = sql.c_str();
    while (rc == SQLITE_OK && *tail != '\0') {
      sqlite3_stmt* stmt = nullptr;
      rc = sqlite3_prepare_v2(handle, tail, -1, &stmt, &tail);
      if (rc != SQLITE_OK || stmt == nullptr) break;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
          const unsigned char* text = sqlite3_column_text(stmt, i);
          row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(std::move(row));
      }
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
      sqlite3_finalize(stmt);
    }
    EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(handle) << " in: " << sql;
    sqlite3_close_v2(handle);
    return rows;
  }
  Table Plain(const std::string& sql) { return Plain(db().path(), sql); }

  // The whole of the tables the statements below touch.
  Table Snapshot() {
    Table rows = Plain("SELECT * FROM individual ORDER BY individual_ref");
    Table sequence = Plain("SELECT name, seq FROM sqlite_sequence ORDER BY name");
    rows.insert(rows.end(), sequence.begin(), sequence.end());
    return rows;
  }

  // The calls of `op` on `files` that `sql` makes, run on a fresh twin of the test's database in the
  // state a case starts from (seeded, no connection open, no log): where a fault is to fall.
  int CallsOf(const std::u16string& sql, VfsOp op, unsigned files) {
    ClearSessionPool();
    testing::TestDatabase twin;
    Plain(twin.path(), kSeed);
    Connection connection;
    connection.Open(twin.ConnectionString());
    vfs_->ResetCounts();
    Recordset rows;
    rows.Open(sql, connection);
    int calls = vfs_->Count(op, files);
    rows.Close();
    connection.Close();
    ClearSessionPool();
    return calls;
  }

  std::optional<FailingVfs> vfs_;
};

// A statement whose write, read or sync fails part of the way: the engine's error, nothing changed.
TEST_F(FailureInjectionTest, FailedStatementRaisesTheEngineErrorAndChangesNothing) {
  struct Case {
    const char* name;
    const char16_t* sql;
    VfsOp op;
    Where where;
    int rc;
    unsigned files;
    const char* message;  // the engine's own text
  };
  const Case cases[] = {
      {"insert, the log write fails", u"INSERT INTO individual (surname) VALUES ('New')", VfsOp::kWrite,
       Where::kFirst, SQLITE_IOERR_WRITE, vfsfile::kWal, "disk I/O error"},
      {"insert, the disk is full at the commit frame", u"INSERT INTO individual (surname) VALUES ('New')",
       VfsOp::kWrite, Where::kLast, SQLITE_FULL, vfsfile::kWal, "database or disk is full"},
      {"multi-row update, the commit breaks off half-way", u"UPDATE individual SET comments = 'changed'",
       VfsOp::kWrite, Where::kMiddle, SQLITE_IOERR_WRITE, vfsfile::kWal, "disk I/O error"},
      {"multi-row update, the disk fills up half-way", u"UPDATE individual SET surname = surname + 'x'",
       VfsOp::kWrite, Where::kMiddle, SQLITE_FULL, vfsfile::kAny, "database or disk is full"},
      {"multi-row update, a page cannot be read half-way", u"UPDATE individual SET forenames = 'changed'",
       VfsOp::kRead, Where::kMiddle, SQLITE_IOERR_READ, vfsfile::kMainDb | vfsfile::kWal, "disk I/O error"},
      {"delete of every row, the last log write fails", u"DELETE FROM individual", VfsOp::kWrite, Where::kLast,
       SQLITE_IOERR_WRITE, vfsfile::kWal, "disk I/O error"},
      {"insert, the log header's sync fails", u"INSERT INTO individual (surname) VALUES ('New')", VfsOp::kSync,
       Where::kFirst, SQLITE_IOERR_FSYNC, vfsfile::kWal, "disk I/O error"},
      {"insert, the commit's sync fails", u"INSERT INTO individual (surname) VALUES ('New')", VfsOp::kSync,
       Where::kLast, SQLITE_IOERR_FSYNC, vfsfile::kWal, "disk I/O error"},
      {"multi-row update, the commit's sync fails", u"UPDATE individual SET comments = 'changed'", VfsOp::kSync,
       Where::kLast, SQLITE_IOERR_FSYNC, vfsfile::kWal, "disk I/O error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int calls = CallsOf(c.sql, c.op, c.files);
    ASSERT_GT(calls, 0);
    const int skip = c.where == Where::kFirst ? 0 : c.where == Where::kMiddle ? calls / 2 : calls - 1;
    SCOPED_TRACE("fault at call " + std::to_string(skip + 1) + " of " + std::to_string(calls));
    const Table before = Snapshot();
    // Connected first: the fault is the statement's, not the open's.
    Connection connection;
    connection.Open(Cs());
    vfs_->ResetCounts();
    vfs_->FailAfter(c.op, skip, c.rc, c.files);
    Recordset rows;
    std::optional<Error> error = ErrorOf([&] { rows.Open(c.sql, connection); });
    connection.Close();
    EXPECT_EQ(vfs_->Injected(), 1) << "the fault did not fire";
    vfs_->Heal();
    ASSERT_TRUE(error.has_value()) << "the statement reported success";
    EXPECT_EQ(error->number(), dberr::kCommandFailed);
    EXPECT_EQ(ToUtf8(error->source()), ToUtf8(kSqliteSource));
    EXPECT_EQ(ToUtf8(error->description()), c.message);
    EXPECT_EQ(Snapshot(), before) << "read while the pooled connection is open";
    // Once every connection is closed and the file opened afresh (the log read anew), still as before.
    ClearSessionPool();
    EXPECT_EQ(Snapshot(), before) << "read after the pooled connection closed";
  }
}

// A batch whose second statement's commit fails: the first keeps its effect (each statement takes
// effect at once), the second has none, and the error is raised.
TEST_F(FailureInjectionTest, BatchKeepsTheStatementsBeforeTheOneThatFailed) {
  const std::u16string batch =
      u"INSERT INTO individual (surname) VALUES ('First')\r\nINSERT INTO individual (surname) VALUES ('Second')";
  const int syncs = CallsOf(batch, VfsOp::kSync, vfsfile::kWal);
  Connection connection;
  connection.Open(Cs());
  vfs_->FailAfter(VfsOp::kSync, syncs - 1, SQLITE_IOERR_FSYNC, vfsfile::kWal);
  std::optional<Error> error = ErrorOf([&] { connection.Execute(batch); });
  connection.Close();
  EXPECT_EQ(vfs_->Injected(), 1);
  vfs_->Heal();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(ToUtf8(error->description()), "disk I/O error");
  ClearSessionPool();
  EXPECT_EQ(Plain("SELECT individual_ref, surname FROM individual WHERE individual_ref > 60"),
            (Table{{"61", "First"}}));
  EXPECT_EQ(Plain("SELECT seq FROM sqlite_sequence WHERE name = 'individual'"), (Table{{"61"}}));
}

// The connection that saw the failure goes back to the pool; the next step on it must work and see
// the database as the file holds it.
TEST_F(FailureInjectionTest, PoolHandsOutAWorkingSessionAfterAFault) {
  vfs_->FailNext(VfsOp::kWrite, SQLITE_IOERR_WRITE, vfsfile::kWal);
  std::optional<Error> error = ErrorOf([&] { RunStep(u"UPDATE individual SET surname = 'Lost'", Cs()); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(ToUtf8(error->description()), "disk I/O error");
  EXPECT_EQ(IdleSessionCount(Cs()), 1u) << "the session went back to the pool";

  // The same pooled session reads the rows as the file holds them (no cached page of the failed
  // update), and writes again.
  EXPECT_EQ(ReadAll(u"SELECT count(*) FROM individual WHERE surname = 'Lost'", Cs()), (Table{{"0"}}));
  EXPECT_EQ(ReadAll(u"SELECT surname FROM individual WHERE individual_ref = 7", Cs()), (Table{{"Surname7"}}));
  RunStep(u"UPDATE individual SET surname = 'Kept' WHERE individual_ref = 7", Cs());
  EXPECT_EQ(IdleSessionCount(Cs()), 1u) << "one session served every step";
  EXPECT_EQ(Plain("SELECT surname FROM individual WHERE individual_ref = 7"), (Table{{"Kept"}}));
  EXPECT_EQ(Plain("SELECT count(*) FROM individual"), (Table{{"60"}}));
}

// While the disk stays broken every step fails with the engine's error, none of them reported as
// done; once it is repaired, the pooled connection works and holds only what succeeded.
TEST_F(FailureInjectionTest, StepsFailUntilTheDiskIsRepairedThenWork) {
  vfs_->FailAfter(VfsOp::kWrite, 0, SQLITE_FULL, vfsfile::kWal, /*sticky=*/true);
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    std::optional<Error> error =
        ErrorOf([&] { RunStep(u"INSERT INTO individual (surname) VALUES ('Attempt')", Cs()); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), dberr::kCommandFailed);
    EXPECT_EQ(ToUtf8(error->description()), "database or disk is full");
    // Reads go on working meanwhile.
    EXPECT_EQ(ReadAll(u"SELECT count(*) FROM individual", Cs()), (Table{{"60"}}));
  }
  EXPECT_GE(vfs_->Injected(), 3);
  vfs_->Heal();
  RunStep(u"INSERT INTO individual (surname) VALUES ('Repaired')", Cs());
  EXPECT_EQ(Plain("SELECT individual_ref, surname FROM individual WHERE individual_ref > 60"),
            (Table{{"61", "Repaired"}}));
}

// A read that fails while the rows of a SELECT are being read: the engine's error at MoveNext; the
// next step on the same pooled connection reads every row.
TEST_F(FailureInjectionTest, ReadFailureWhileMovingThroughRowsRaisesAndTheNextStepReadsAll) {
  Connection connection;
  connection.Open(Cs());
  Recordset rows;
  vfs_->FailAfter(VfsOp::kRead, 6, SQLITE_IOERR_READ, vfsfile::kMainDb | vfsfile::kWal);
  std::optional<Error> error = ErrorOf([&] {
    rows.Open(u"SELECT individual_ref, comments FROM individual ORDER BY individual_ref", connection);
    while (!rows.Eof()) rows.MoveNext();
  });
  EXPECT_EQ(vfs_->Injected(), 1);
  ASSERT_TRUE(error.has_value()) << "every row was read although a page could not be";
  EXPECT_EQ(error->number(), dberr::kCommandFailed);
  EXPECT_EQ(ToUtf8(error->source()), ToUtf8(kSqliteSource));
  EXPECT_EQ(ToUtf8(error->description()), "disk I/O error");
  rows.Close();
  connection.Close();
  Table all = ReadAll(u"SELECT individual_ref FROM individual ORDER BY individual_ref", Cs());
  ASSERT_EQ(all.size(), 60u);
  EXPECT_EQ(all.front()[0], "1");
  EXPECT_EQ(all.back()[0], "60");
}

// InsertAndGetIdentity's steps: a failed insert gives false and stores nothing; the next insert gets
// the identity that the failed one would have had (its sequence step was undone too).
TEST_F(FailureInjectionTest, InsertAndGetIdentityGivesFalseAndStoresNoRowWhenTheInsertFails) {
  struct Case {
    const char* name;
    VfsOp op;
    int rc;
    unsigned files;
  };
  const Case cases[] = {
      {"log write fails", VfsOp::kWrite, SQLITE_IOERR_WRITE, vfsfile::kWal},
      {"disk full", VfsOp::kWrite, SQLITE_FULL, vfsfile::kAny},
      {"sync fails", VfsOp::kSync, SQLITE_IOERR_FSYNC, vfsfile::kAny},
  };
  int64_t next = 61;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Table before = Snapshot();
    vfs_->ResetCounts();
    vfs_->FailNext(c.op, c.rc, c.files);
    Variant identity = InsertStep(u"INSERT INTO individual (surname) VALUES ('Failed')", Cs());
    EXPECT_EQ(vfs_->Injected(), 1);
    vfs_->Heal();
    ASSERT_TRUE(identity.IsBoolean()) << ToUtf8(ToText(identity));
    EXPECT_FALSE(identity.boolean());
    EXPECT_EQ(Snapshot(), before);
    Variant good = InsertStep(u"INSERT INTO individual (surname) VALUES ('Stored')", Cs());
    EXPECT_EQ(ToUtf8(ToText(good)), std::to_string(next));
    EXPECT_EQ(Plain("SELECT surname FROM individual WHERE individual_ref = " + std::to_string(next)),
              (Table{{"Stored"}}));
    ++next;
  }
  EXPECT_EQ(Plain("SELECT count(*) FROM individual WHERE surname = 'Failed'"), (Table{{"0"}}));
}

// A database that cannot be opened is an error at Open, with nothing pooled; once the fault is gone
// the same string opens.
TEST_F(FailureInjectionTest, OpenThatFailsIsAnErrorAtOpen) {
  struct Case {
    const char* name;
    VfsOp op;
    int rc;
    unsigned files;
    const char* message;
  };
  const Case cases[] = {
      {"the file cannot be opened", VfsOp::kOpen, SQLITE_CANTOPEN, vfsfile::kMainDb, "unable to open database file"},
      {"its log cannot be opened", VfsOp::kOpen, SQLITE_CANTOPEN, vfsfile::kWal, "unable to open database file"},
      {"its header cannot be read", VfsOp::kRead, SQLITE_IOERR_READ, vfsfile::kMainDb, "disk I/O error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSessionPool();
    vfs_->ResetCounts();
    vfs_->FailAfter(c.op, 0, c.rc, c.files, /*sticky=*/true);
    Connection connection;
    std::optional<Error> error = ErrorOf([&] { connection.Open(Cs()); });
    EXPECT_GE(vfs_->Injected(), 1);
    vfs_->Heal();
    ASSERT_TRUE(error.has_value()) << "Open reported success";
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(ToUtf8(error->source()), ToUtf8(kSqliteSource));
    EXPECT_EQ(ToUtf8(error->description()), c.message);
    EXPECT_EQ(IdleSessionCount(Cs()), 0u);
    EXPECT_EQ(ReadAll(u"SELECT count(*) FROM individual", Cs()), (Table{{"60"}}));
  }
}

// Whatever fails at Open is a failure to connect (the number a page sees for an unreachable server),
// not a failed statement: the caller cannot tell them apart otherwise.
TEST_F(FailureInjectionTest, OpenFailureOfAnyKindHasTheConnectionFailedNumber) {
  struct Case {
    const char* name;
    VfsOp op;
    int rc;
    unsigned files;
  };
  const Case cases[] = {
      {"the file cannot be opened", VfsOp::kOpen, SQLITE_CANTOPEN, vfsfile::kMainDb},
      {"its log cannot be opened", VfsOp::kOpen, SQLITE_CANTOPEN, vfsfile::kWal},
      {"the file opens with an I/O error", VfsOp::kOpen, SQLITE_IOERR, vfsfile::kMainDb},
      {"its header cannot be read", VfsOp::kRead, SQLITE_IOERR_READ, vfsfile::kMainDb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSessionPool();
    vfs_->FailAfter(c.op, 0, c.rc, c.files, /*sticky=*/true);
    Connection connection;
    std::optional<Error> error = ErrorOf([&] { connection.Open(Cs()); });
    vfs_->Heal();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), dberr::kConnectionFailed) << ToUtf8(error->description());
  }
}

}  // namespace
}  // namespace tarnbeck::data
