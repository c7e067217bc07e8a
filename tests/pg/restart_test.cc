// The server restarted under the ODBC provider, on a cluster of the test's own (the shared one
// serves other tests meanwhile): what was written before stays; the next statement either runs on a
// new connection or, as the pool does today (it hands out the cut connection unchecked), fails with
// the driver's "connection has been lost" and writes nothing; the step after that works.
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

TEST(PgRestartTest, ThePoolGivesUpACutConnectionAndTheNextStepWorks) {
  OwnCluster own;
  PgCluster cluster = own.Cluster();
  TempDir dir;
  cluster.Rows("tarnbeck", "CREATE TABLE kept (k int PRIMARY KEY, v varchar(20))", dir);
  const std::u16string cs = FromUtf8(cluster.ConnectionString("tarnbeck") + ";BoolsAsChar=0");
  Step(u"INSERT INTO kept VALUES (1, 'before')", cs);  // its connection stays in the pool
  own.Restart();
  std::optional<Error> error = ErrorOf([&] { Step(u"INSERT INTO kept VALUES (2, 'cut')", cs); });
  if (error) {
    // The pooled connection was cut: the statement fails with the driver's reason, and is not half done.
    EXPECT_THAT(ToUtf8(error->description()), HasSubstr("The connection has been lost"));
  }
  Step(u"INSERT INTO kept VALUES (3, 'after')", cs);
  EXPECT_EQ(QueryRows(u"SELECT k, v FROM kept ORDER BY k", cs),
            error ? (Rows{{"L:1", "S:before"}, {"L:3", "S:after"}})
                  : (Rows{{"L:1", "S:before"}, {"L:2", "S:cut"}, {"L:3", "S:after"}}));
  data::ClearSessionPool();
}

}  // namespace
}  // namespace tarnbeck::testing
