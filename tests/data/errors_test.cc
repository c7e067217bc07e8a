// The failures of the data layer: bad connection strings, missing or foreign files, a database locked
// past the busy timeout, and failing statements, each with its number, source and the engine's
// message, and each leaving the database as it was before the failing statement.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include "data/connection.h"
#include "data/recordset.h"
#include "support/data_test.h"
#include "support/query_rows.h"
#include "support/test_database.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

// What a call threw, as UTF-8 text so that mismatches print readably. Number 0 stands for no
// error.
struct Failure {
  int32_t number = 0;
  std::string source;
  std::string description;
};

// Runs `f` and turns a thrown Error into a Failure. Other exceptions pass through, and a call that
// succeeds gives "no error", so a missing failure shows up in the comparison of the descriptions.
template <typename F>
Failure FailureOf(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return {e.number(), ToUtf8(e.source()), ToUtf8(e.description())};
  }
  return {0, "", "no error"};
}

// The connection lives only inside the lambda, so it is destroyed before the Failure is looked at.
Failure OpenFailure(const std::u16string& connection_string) {
  return FailureOf([&] {
    Connection connection;
    connection.Open(connection_string, u"", u"", -1);
  });
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// The source tells who refused: "tarnbeck.data" for checks on the string itself,
// "tarnbeck.data.SQLite" for a failure to open the file. The last case names a missing file and a
// bad Busy Timeout together and expects the error for the timeout, so the string is checked before
// the file is opened.
TEST(ConnectionErrors, BadConnectionStringsFailAtOpen) {
  testing::TempDir dir;
  const std::string missing = dir.File("missing.db");
  struct Case {
    std::u16string text;
    int32_t number;
    const char* source;
    std::string description;
  } cases[] = {
      {u"", -2147467259, "tarnbeck.data", "The connection string is empty: no data source and no driver given."},
      {u" ; ", -2147467259, "tarnbeck.data", "The connection string is empty: no data source and no driver given."},
      {u"Provider=Nope;Data Source=x.db", 3706, "tarnbeck.data",
       "Provider cannot be found. It may not be properly installed. (Nope)"},
      {u"Data Source=x.db", 3706, "tarnbeck.data", "Provider cannot be found. It may not be properly installed."},
      {u"Provider=SQLite;garbage", 3001, "tarnbeck.data",
       "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another. "
       "(malformed connection string)"},
      {u"Provider=SQLite;Data Source=\"x.db", 3001, "tarnbeck.data",
       "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another. "
       "(unterminated quoted value in connection string)"},
      {u"Provider=SQLite", 3001, "tarnbeck.data",
       "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another. "
       "(the connection string names no Data Source)"},
      {u"Provider=SQLite;Data Source=" + FromUtf8(missing), -2147467259, "tarnbeck.data.SQLite",
       "unable to open database file (" + missing + ")"},
      {u"Provider=SQLite;Data Source=" + FromUtf8(dir.path()), -2147467259, "tarnbeck.data.SQLite",
       "unable to open database file (" + dir.path() + ")"},
      {u"Provider=SQLite;Data Source=" + FromUtf8(missing) + u";Busy Timeout=soon", 3001, "tarnbeck.data",
       "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another. "
       "(Busy Timeout)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    Failure f = OpenFailure(c.text);
    EXPECT_EQ(f.number, c.number);
    EXPECT_EQ(f.source, c.source);
    EXPECT_EQ(f.description, c.description);
  }
  // Checked after all the cases, since two of them name this path. SQLite's plain open would
  // create a missing file.
  EXPECT_FALSE(Exists(missing));  // no empty database was made
}

TEST(ConnectionErrors, AFileThatIsNoDatabaseFailsAtOpen) {
  testing::TempDir dir;
  const std::string path = dir.File("notes.txt");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is opened as a database.
  std::ofstream(path) << "this is not a database, but it is long enough to have a header of sorts......";
  // SQLite does not read a file's header when it opens it, only when it first needs the content.
  // For the error to come from Open, opening a connection must itself touch the file.
  Failure f = OpenFailure(u"Provider=SQLite;Data Source=" + FromUtf8(path));
  EXPECT_EQ(f.number, -2147467259);
  EXPECT_EQ(f.source, "tarnbeck.data.SQLite");
  EXPECT_EQ(f.description, "file is not a database");
}

class StatementErrors : public testing::DataTest {
 protected:
  void SetUp() override {
    // The base class goes first, because the inserts below need the database it sets up.
    DataTest::SetUp();
    // The rows are chosen for the failures below: 'three' cannot be converted to a number, 'a' is
    // there to be duplicated in another case, and individual 1 takes the key that a later insert
    // repeats.
    db().Exec(
        "INSERT INTO web_config (global_config, setting) VALUES ('a', '1'), ('b', '2'), ('c', 'three');"
        "INSERT INTO individual (individual_ref, surname) VALUES (1, 'Adams');");
  }
  // Reads the table through db() and not through the Recordset under test. The ORDER BY makes two
  // readings comparable.
  std::vector<std::vector<std::string>> Settings() {
    return db().Rows("SELECT global_config, setting FROM web_config ORDER BY global_config");
  }
  // Each run has its own connection and recordset, both gone when it returns, so nothing is left
  // open when the table is read afterwards.
  Failure Run(const std::u16string& sql) {
    return FailureOf([&] {
      Connection connection;
      connection.Open(db().ConnectionString());
      Recordset rows;
      rows.Open(sql, connection);
    });
  }
};

TEST_F(StatementErrors, AFailingStatementChangesNothing) {
  auto before = Settings();
  // The third row fails to convert: the rows before it are not left changed.
  Failure f = Run(u"UPDATE web_config SET setting = setting + 10");
  EXPECT_EQ(f.number, -2147217900);
  EXPECT_EQ(f.source, "tarnbeck.data.SQLite");
  EXPECT_EQ(f.description, "Conversion failed when converting the varchar value 'three' to data type int.");
  EXPECT_EQ(Settings(), before);

  // 'A' collides with the existing 'a': the column is unique without regard to case.
  f = Run(u"INSERT INTO web_config (global_config, setting) VALUES ('A', 'dup')");
  EXPECT_EQ(f.number, -2147217873);
  EXPECT_EQ(f.description, "UNIQUE constraint failed: web_config.global_config");
  EXPECT_EQ(Settings(), before);

  // Row 2 is new and row 1 exists already. The count stays at 1, so the new row does not remain
  // when the statement fails on the other.
  f = Run(u"INSERT INTO individual (individual_ref, surname) SELECT 2, 'x' UNION ALL SELECT 1, 'y'");
  EXPECT_EQ(f.number, -2147217873);
  EXPECT_EQ(f.description, "UNIQUE constraint failed: individual.individual_ref");
  EXPECT_EQ(db().Count("SELECT count(*) FROM individual"), 1);
}

// Undoing stops at the failing statement: 'a' keeps its new 'x', 'b' stays '2', and the statement
// for 'c' is not run, so it stays 'three'. The statements are separated by line breaks alone,
// without ';'.
TEST_F(StatementErrors, ABatchKeepsTheStatementsBeforeTheFailingOne) {
  Failure f =
      Run(u"UPDATE web_config SET setting = 'x' WHERE global_config = 'a'\r\n"
          u"UPDATE web_config SET setting = 1 + 'y' WHERE global_config = 'b'\r\n"
          u"UPDATE web_config SET setting = 'z' WHERE global_config = 'c'");
  EXPECT_EQ(f.description, "Conversion failed when converting the varchar value 'y' to data type int.");
  EXPECT_EQ(Settings(), (std::vector<std::vector<std::string>>{{"a", "x"}, {"b", "2"}, {"c", "three"}}));
}

TEST_F(StatementErrors, LockedPastTheBusyTimeout) {
  // A second writer, opened directly with SQLite, outside the connections of the data layer.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db().path().c_str(), &other), SQLITE_OK);
  testing::UseLibraryFunctions(other);
  // BEGIN IMMEDIATE takes the write lock at once, and the transaction is left open so that the
  // lock is held during the calls below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE web_config SET setting = 'held' WHERE global_config = 'a'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // A short timeout, so that the test does not wait long for the expected failure.
  const std::u16string cs = db().ConnectionString() + u";Busy Timeout=50";
  Failure f = FailureOf([&] {
    Connection connection;
    connection.Open(cs);
    connection.Execute(u"UPDATE web_config SET setting = 'mine' WHERE global_config = 'b'");
  });
  EXPECT_EQ(f.number, -2147217871);
  EXPECT_EQ(f.source, "tarnbeck.data.SQLite");
  EXPECT_EQ(f.description, "database is locked");
  // Readers are not blocked by the writer (WAL), and see the data as it was.
  EXPECT_EQ(testing::QueryRows(u"SELECT setting FROM web_config WHERE global_config IN ('a', 'b') ORDER BY 1", cs),
            (testing::Rows{{"S:1"}, {"S:2"}}));
  // Ends the transaction, which frees the write lock and drops 'held'. The write below depends on
  // it.
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  // Once the lock is gone the same pooled connection writes.
  Connection connection;
  // The same string as before, Busy Timeout included. An earlier timeout must not keep a later
  // write from succeeding.
  connection.Open(cs);
  connection.Execute(u"UPDATE web_config SET setting = 'mine' WHERE global_config = 'b'");
  EXPECT_EQ(db().Scalar("SELECT setting FROM web_config WHERE global_config = 'b'"), "mine");
}

TEST_F(StatementErrors, DatabaseRunsWithWalAndDurableCommits) {
  Connection connection;
  connection.Open(db().ConnectionString());
  Recordset rows;
  rows.Open(u"PRAGMA journal_mode", connection);
  EXPECT_EQ(testing::Tagged(rows.Value(0)), "S:wal");
  rows.Close();
  // The synchronous setting belongs to a connection, not to the file, so it has to be asked
  // through a connection of the data layer; another handle would report its own.
  rows.Open(u"PRAGMA synchronous", connection);
  EXPECT_EQ(testing::Tagged(rows.Value(0)), "L:2");  // FULL
  // The wait for another writer is the provider's own busy handler (LockedPastTheBusyTimeout), not
  // the engine's busy_timeout.
}

}  // namespace
}  // namespace tarnbeck::data
