// Making a new embedded database from the embedded files of db/: the schema (and the demo
// association), never over an existing file unless asked, and never a half-made file.
#include "data/database_init.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "data/embedded_sql.h"
#include "support/query_rows.h"
#include "support/temp_dir.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

using testing::QueryRows;
using testing::Rows;

// The path goes in without quotes, so it must not hold a ';' or have spaces at its ends, which the
// parser would cut off.
std::u16string ConnectionStringFor(const std::string& path) { return u"Provider=SQLite;Data Source=" + FromUtf8(path); }

// Opened in binary mode so that the bytes are compared without newline conversion. A file that
// cannot be opened gives an empty string, which shows as a mismatch against embedded text.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EmbeddedSql, HoldsTheFilesOfDb) {
  std::vector<std::string> names;
  for (const EmbeddedSqlFile& f : EmbeddedSqlFiles()) {
    names.emplace_back(f.name);
    // The embedded names are relative to db/, with '/' between the parts, as in
    // "sqlite/schema.sql".
    EXPECT_EQ(f.text, Contents(std::string(TARNBECK_SOURCE_DIR) + "/db/" + std::string(f.name))) << f.name;
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "sqlite/schema.sql"), names.end());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(DatabaseInit, MakesTheSchemaAndRefusesToOverwrite) {
  testing::TempDir dir;
  const std::string path = dir.File("new.db");
  // The second argument asks for the demo data, the third allows an existing file to be replaced.
  CreateSqliteDatabase(path, false, false);
  const std::u16string cs = ConnectionStringFor(path);
  EXPECT_EQ(QueryRows(u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('individual', "
                      u"'location', 'web_text', 'web_config', 'report_parameter')",
                      cs),
            (Rows{{"L:5"}}));
  // SQLite stores WAL mode in the database file, so a connection opened later reports it.
  EXPECT_EQ(QueryRows(u"PRAGMA journal_mode", cs), (Rows{{"S:wal"}}));
  // A marker row: it must outlive the refused call and be gone after the forced one, which shows
  // that the file was really made anew.
  QueryRows(u"INSERT INTO web_config (global_config, setting) VALUES ('kept', 'yes')", cs);

  try {
    CreateSqliteDatabase(path, false, false);
    ADD_FAILURE() << "overwrote";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 58);
    EXPECT_EQ(ToUtf8(e.description()), "File already exists: " + path + " (use --force to replace it)");
  }
  EXPECT_EQ(QueryRows(u"SELECT setting FROM web_config", cs), (Rows{{"S:yes"}}));

  CreateSqliteDatabase(path, false, true);  // --force
  EXPECT_EQ(QueryRows(u"SELECT count(*) FROM web_config", cs), (Rows{{"L:0"}}));
}

TEST(DatabaseInit, DemoDatabaseOpens) {
  testing::TempDir dir;
  const std::string path = dir.File("demo.db");
  // The query compares the count with 0 and so gives 1 for any number of rows; the demo data can
  // grow without a change here.
  CreateSqliteDatabase(path, true, false);
  // The demo files run after the schema and fill its tables.
  EXPECT_EQ(QueryRows(u"SELECT count(*) > 0 FROM individual", ConnectionStringFor(path)), (Rows{{"L:1"}}));
  EXPECT_EQ(QueryRows(u"SELECT count(*) > 0 FROM lookup_type", ConnectionStringFor(path)), (Rows{{"L:1"}}));
}

TEST(DatabaseInit, AnUnwritablePlaceLeavesNothing) {
  testing::TempDir dir;
  const std::string path = dir.File("no/such/dir/x.db");
  try {
    CreateSqliteDatabase(path, false, false);
    ADD_FAILURE();
  } catch (const Error& e) {
    // The parent directories do not exist, and the call must report that instead of making them.
    EXPECT_EQ(e.number(), 75);
  }
  struct stat info;
  EXPECT_NE(::stat(path.c_str(), &info), 0);
}

}  // namespace
}  // namespace tarnbeck::data
