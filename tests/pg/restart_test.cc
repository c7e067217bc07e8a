// Connections cut under the ODBC provider: the server restarted, on a cluster of the test's own (the
// shared one serves other tests meanwhile), and a backend ended by the server. What was written
// before stays; the pool replaces the dead connections.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "data/connection.h"
#include "data/data_errors.h"
#include "data/pool.h"
#include "pg/pg_cluster.h"
#include "support/error_of.h"
#include "support/query_rows.h"
#include "support/temp_dir.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {
namespace {

using ::testing::HasSubstr;

// A cluster of its own, stopped and removed at the end. Its folder is right under /tmp: the
// cluster's owner (not root) must reach it, and a test's own temporary folder is root's alone.
class OwnCluster {
 public:
  OwnCluster() : dir_("/tmp/tarnbeck-pg-restart-" + std::to_string(getpid())) { Script("start"); }
  ~OwnCluster() { Script("stop"); }
  void Restart() { Script("restart"); }
  PgCluster Cluster() const { return PgCluster::Read(dir_); }

 private:
  void Script(const char* command) {
    std::string line = "TARNBECK_PG_DIR='" + dir_ + "' '" + std::string(TARNBECK_SOURCE_DIR) + "/scripts/pg-cluster' " +
                       command + " >/dev/null";
    if (std::system(line.c_str()) != 0) ADD_FAILURE() << "scripts/pg-cluster " << command << " failed";
  }

  std::string dir_;
};

void Step(const std::u16string& sql, const std::u16string& connection_string) {
  data::Connection connection;
  connection.Open(connection_string);
  connection.Execute(sql);
  connection.Close();
}

TEST(PgRestartTest, ThePoolNoticesTheRestartAndNothingWrittenIsLost) {
  OwnCluster own;
  PgCluster cluster = own.Cluster();
  TempDir dir;
  cluster.Rows("tarnbeck", "CREATE TABLE kept (k int PRIMARY KEY, v varchar(20))", dir);
  const std::u16string cs = FromUtf8(cluster.ConnectionString("tarnbeck"));
  {
    // Two connections in use at once: both wait in the pool through the restart.
    data::Connection a, b;
    a.Open(cs);
    b.Open(cs);
    a.Execute(u"INSERT INTO kept VALUES (1, 'before')");
    b.Execute(u"INSERT INTO kept VALUES (2, 'before')");
  }
  ASSERT_EQ(data::IdleSessionCount(cs), 2u);
  own.Restart();
  sleep(1);  // longer than a pooled connection lies idle unchecked
  // Each pooled connection is asked before it is handed out, and the dead ones are replaced.
  Step(u"INSERT INTO kept VALUES (3, 'after')", cs);
  Step(u"INSERT INTO kept VALUES (4, 'after')", cs);
  EXPECT_EQ(QueryRows(u"SELECT k, v FROM kept ORDER BY k", cs),
            (Rows{{"L:1", "S:before"}, {"L:2", "S:before"}, {"L:3", "S:after"}, {"L:4", "S:after"}}));
  data::ClearSessionPool();
}

// The server ends the backend of a pooled connection (an administrator's pg_terminate_backend, a
// proxy's cut): a step that starts by reading runs on a new connection; a step that writes first
// fails with a clear connection error and writes nothing (the server may have done a write before
// the cut, so it is never repeated); the step after works.
TEST(PgRestartTest, ADroppedConnectionFailsOnlyAWriteAndLosesNothing) {
  PgDatabase db;
  db.Exec("CREATE TABLE kept (k int PRIMARY KEY, v varchar(20))");
  const std::u16string cs = FromUtf8(db.ConnectionString());
  auto drop_connections = [&] {
    RunAsSuperuser("postgres", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                                   db.name() + "' AND pid <> pg_backend_pid()");
  };
  Step(u"INSERT INTO kept VALUES (1, 'before')", cs);
  drop_connections();
  EXPECT_EQ(QueryRows(u"SELECT count(*) AS n FROM kept", cs), (Rows{{"L:1"}}));
  drop_connections();
  std::optional<Error> error = ErrorOf([&] { Step(u"INSERT INTO kept VALUES (2, 'cut')", cs); });
  if (error) {  // else the session lay idle long enough to be checked before it was handed out
    EXPECT_EQ(error->number(), data::dberr::kConnectionFailed);
    EXPECT_EQ(ToUtf8(error->source()), ToUtf8(data::kOdbcSource));
    EXPECT_THAT(ToUtf8(error->description()), HasSubstr("SQLSTATE"));
  }
  Step(u"INSERT INTO kept VALUES (3, 'after')", cs);
  EXPECT_EQ(db.Rows("SELECT k::text, v FROM kept ORDER BY k"),
            error ? (PgRows{{"1", "before"}, {"3", "after"}})
                  : (PgRows{{"1", "before"}, {"2", "cut"}, {"3", "after"}}));
  data::ClearSessionPool();
}

// Every backend ended at once (a restart, a cut network) while three connections lie idle: the first
// step that meets a dead one fails (it wrote first), and the pool then drops the other idle ones
// rather than handing each to a step of its own to fail on.
TEST(PgRestartTest, AfterOneDeadConnectionTheOtherIdleOnesAreNotHandedOut) {
  PgDatabase db;
  db.Exec("CREATE TABLE kept (k int PRIMARY KEY, v varchar(20))");
  const std::u16string cs = FromUtf8(db.ConnectionString());
  {
    data::Connection a, b, c;
    a.Open(cs);
    b.Open(cs);
    c.Open(cs);
  }
  ASSERT_EQ(data::IdleSessionCount(cs), 3u);
  RunAsSuperuser("postgres", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + db.name() +
                                 "' AND pid <> pg_backend_pid()");
  std::optional<Error> first = ErrorOf([&] { Step(u"INSERT INTO kept VALUES (1, 'first')", cs); });
  if (first) {
    EXPECT_EQ(first->number(), data::dberr::kConnectionFailed);
  }
  Step(u"INSERT INTO kept VALUES (2, 'second')", cs);
  Step(u"INSERT INTO kept VALUES (3, 'third')", cs);
  EXPECT_EQ(db.Rows("SELECT k::text, v FROM kept ORDER BY k"),
            first ? (PgRows{{"2", "second"}, {"3", "third"}})
                  : (PgRows{{"1", "first"}, {"2", "second"}, {"3", "third"}}));
  data::ClearSessionPool();
}

}  // namespace
}  // namespace tarnbeck::testing
