// The change counter of the embedded provider (data_version.h): a session's look tells whether the
// database may have changed since its last look, whoever committed; the process counts its own
// commits.
#include "data/data_version.h"

#include <gtest/gtest.h>

#include "data/connection.h"
#include "data/pool.h"
#include "support/test_database.h"

namespace tarnbeck::data {
namespace {

TEST(DataVersionTest, ALookTellsOfEveryCommitSinceTheLastLook) {
  testing::TestDatabase db;
  Connection watcher;
  watcher.Open(db.ConnectionString() + u";Pooling=False");
  Connection writer;
  writer.Open(db.ConnectionString() + u";Pooling=False");
  Session& watching = *watcher.session();

  EXPECT_EQ(ChangedSinceLastLook(watching), true) << "the first look";
  EXPECT_EQ(ChangedSinceLastLook(watching), false);
  watcher.Execute(u"SELECT count(*) FROM web_config");
  EXPECT_EQ(ChangedSinceLastLook(watching), false) << "a read is no change";

  const uint64_t before = OwnCommitCount();
  writer.Execute(u"INSERT INTO web_config (global_config, setting) VALUES ('a', '1')");
  EXPECT_EQ(OwnCommitCount(), before + 1);
  EXPECT_EQ(ChangedSinceLastLook(watching), true) << "another connection of the process";
  EXPECT_EQ(ChangedSinceLastLook(watching), false);

  db.Exec("UPDATE web_config SET setting = '2' WHERE global_config = 'a'");
  EXPECT_EQ(ChangedSinceLastLook(watching), true) << "a connection outside the library";
  EXPECT_EQ(OwnCommitCount(), before + 1) << "not one of the process's own";

  watcher.Execute(u"UPDATE web_config SET setting = '3' WHERE global_config = 'a'");
  EXPECT_EQ(OwnCommitCount(), before + 2);
  EXPECT_EQ(ChangedSinceLastLook(watching), true) << "the session's own commit, which data_version does not show";
  EXPECT_EQ(ChangedSinceLastLook(watching), false);
}

}  // namespace
}  // namespace tarnbeck::data
