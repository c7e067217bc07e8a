// Opening an embedded database never changes the file: an empty or foreign file is refused before
// anything is written, another application's database keeps its journal mode, a connection string
// cannot smuggle a second path past a NUL, and a database no one may write is still read.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "data/connection.h"
#include "data/database_init.h"
#include "data/pool.h"
#include "support/query_rows.h"
#include "support/temp_dir.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

using namespace std::string_literals;
using testing::QueryRows;
using testing::Rows;

std::u16string SqliteAt(const std::string& path) { return u"Provider=SQLite;Data Source=" + FromUtf8(path); }

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// The error `body` raises; number 0 when it raises none.
Error ErrorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const Error& error) {
    return error;
  }
  return Error(0, u"no error", u"");
}

void Execute(const std::u16string& connection_string, const std::u16string& sql) {
  Connection connection;
  connection.Open(connection_string);
  connection.Execute(sql);
}

// Runs plain SQL on `path` through the engine alone (no library collation: the tables here are not
// the membership schema).
std::string PlainScalar(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  std::string value = "(none)";
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  return value;
}

class SqliteOpenTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearSessionPool(); }
  testing::TempDir dir_;
};

TEST_F(SqliteOpenTest, EmptyAndForeignFilesAreRefusedAndLeftAsTheyAre) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string description;  // before " (PATH)" where the message names the file
  } cases[] = {
      {"empty.db", "", "file is not a database (an empty file: "},
      {"notes.txt", "these are notes, long enough to fill a database header and more", "file is not a database"},
      {"short.db", "SQLite", "file is not a database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.name);
    std::ofstream(path, std::ios::binary) << c.bytes;
    const Error error = ErrorOf([&] { Execute(SqliteAt(path), u"CREATE TABLE t (x int)"); });
    EXPECT_EQ(error.number(), -2147467259);
    EXPECT_EQ(ToUtf8(error.source()), "tarnbeck.data.SQLite");
    const std::string expected = c.bytes.empty() ? c.description + path + ")" : c.description;
    EXPECT_EQ(ToUtf8(error.description()), expected);
    EXPECT_TRUE(Contents(path) == c.bytes) << "the file was changed";
    for (const char* sidecar : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(Exists(path + sidecar)) << sidecar;
  }
}

// Another application's database with a rollback journal: reads and writes through the library leave
// its journal mode as it was, and no write-ahead log behind.
TEST_F(SqliteOpenTest, AnotherDatabaseKeepsItsJournalMode) {
  const std::string path = dir_.File("other.db");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE note (text varchar(20)); INSERT INTO note VALUES ('kept')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  EXPECT_EQ(QueryRows(u"SELECT text FROM note", SqliteAt(path)), (Rows{{"S:kept"}}));
  Execute(SqliteAt(path), u"INSERT INTO note VALUES ('added')");
  ClearSessionPool();
  EXPECT_EQ(PlainScalar(path, "PRAGMA journal_mode"), "delete");
  EXPECT_EQ(PlainScalar(path, "SELECT count(*) FROM note"), "2");
  EXPECT_FALSE(Exists(path + "-wal"));
}

// A database made by `db init` is in WAL mode, which the file keeps: every connection uses it.
TEST_F(SqliteOpenTest, AMembershipDatabaseRunsInWalMode) {
  const std::string path = dir_.File("members.db");
  CreateSqliteDatabase(path, false, false);
  EXPECT_EQ(QueryRows(u"PRAGMA journal_mode", SqliteAt(path)), (Rows{{"S:wal"}}));
}

// The engine reads a path up to its first NUL: the rest of the value would be dropped unseen.
TEST_F(SqliteOpenTest, ANulInAnyConnectionStringValueIsRefused) {
  const std::string path = dir_.File("members.db");
  CreateSqliteDatabase(path, false, false);
  const std::u16string cases[] = {
      SqliteAt(path) + u"\0garbage"s,
      SqliteAt(path) + u";Busy Timeout=50\0"s,
      u"Driver=SQLite3;Database="s + FromUtf8(path) + u"\0.other"s,
  };
  for (const std::u16string& text : cases) {
    SCOPED_TRACE(ToUtf8(text));
    const Error error = ErrorOf([&] { Execute(text, u"UPDATE web_config SET setting = 'x'"); });
    EXPECT_EQ(error.number(), 3001);
    EXPECT_NE(ToUtf8(error.description()).find("holds a NUL character (U+0000)"), std::string::npos)
        << ToUtf8(error.description());
  }
}

// Runs `body` as a user who may not write the files (the tests may run as root, whom file modes do
// not stop) and gives its exit status: 0 when every check in it held.
int AsAnotherUser(const std::function<bool()>& body) {
  if (::geteuid() != 0) return body() ? 0 : 1;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

// A membership database that this user may not write, in a folder it may or may not write: read as
// it stands; a write fails with the engine's error and changes nothing.
TEST_F(SqliteOpenTest, AReadOnlyDatabaseIsRead) {
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  for (const mode_t folder_mode : {mode_t{0555}, mode_t{0777}}) {
    SCOPED_TRACE(folder_mode);
    const std::string folder = dir_.File("shelf" + std::to_string(folder_mode));
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/members.db";
    CreateSqliteDatabase(path, true, false);
    const std::string before = Contents(path);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(folder.c_str(), folder_mode), 0);
    const int status = AsAnotherUser([&] {
      const Rows rows =
          QueryRows(u"SELECT setting FROM web_config WHERE global_config = 'globalEmailUpd'", SqliteAt(path));
      const Error error = ErrorOf([&] { Execute(SqliteAt(path), u"UPDATE web_config SET setting = 'x'"); });
      ClearSessionPool();
      const std::string expected = "attempt to write a readonly database (the file could not be written when the "
                                   "connection opened: Permission denied: " + path + ")";
      if (ToUtf8(error.description()) != expected) std::fprintf(stderr, "%s\n", ToUtf8(error.description()).c_str());
      return rows == Rows{{"S:1"}} && ToUtf8(error.description()) == expected;
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Contents(path) == before) << "the file was changed";
  }
}

}  // namespace
}  // namespace tarnbeck::data
