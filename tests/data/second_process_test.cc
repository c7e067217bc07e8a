// Other programs on a database file the library has open: stock readers (the `sqlite3` shell,
// Python's sqlite3) between the library's pooled writes, an operator removing the write-ahead log,
// a new file moved over the database, a file that cannot be written for a while. Every write the
// library acknowledged is in the file, read by another process, while the writer runs and after it
// stops; a write that could not be kept is refused with a clear error, never acknowledged.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/connection.h"
#include "data/database_check.h"
#include "data/database_init.h"
#include "data/pool.h"
#include "data/write_lock.h"
#include "support/query_rows.h"
#include "support/shell_output.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

using testing::ShellOutput;
using testing::StockPython;

// Rows this test adds to web_config, counted by a stock reader without the library's collation
// (NOT INDEXED: the table's index is in TB_NOCASE order, which a stock reader refuses to use).
constexpr const char* kCountProbes =
    "SELECT count(*) FROM web_config NOT INDEXED WHERE setting COLLATE BINARY = 'probe'";

// One stock reader, run as its own process: `command` with the file's path.
struct Reader {
  const char* name;
  std::function<std::string(const std::string& path, const char* sql)> run;
};

const Reader kShell{"sqlite3 shell", [](const std::string& path, const char* sql) {
                      return ShellOutput("sqlite3 '" + path + "' \"" + sql + "\"", true);
                    }};
const Reader kPython{"python3 sqlite3", [](const std::string& path, const char* sql) {
                       return ShellOutput(std::string(StockPython()) +
                                     std::string(" -c 'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
                                                 "print(c.execute(sys.argv[2]).fetchone()[0]); c.close()' '") +
                                     path + "' \"" + sql + "\"", true);
                     }};

// The POSIX locks this process holds on the file at `path`, from /proc/locks (-1 where there is none
// to read).
int LocksHeldOn(const std::string& path) {
  std::ifstream locks("/proc/locks");
  if (!locks) return -1;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return 0;
  const std::string pid = std::to_string(::getpid());
  const std::string inode = ":" + std::to_string(info.st_ino);
  int held = 0;
  std::string line;
  while (std::getline(locks, line)) {
    // "1: POSIX  ADVISORY  READ 1234 fd:01:5678 1073741826 1073742335"
    std::istringstream fields(line);
    std::string number, kind, mode, access, owner, file;
    fields >> number >> kind >> mode >> access >> owner >> file;
    if (kind == "POSIX" && owner == pid && file.size() > inode.size() &&
        file.compare(file.size() - inode.size(), inode.size(), inode) == 0) {
      ++held;
    }
  }
  return held;
}

// The error `body` raises; number 0 when it raises none.
Error Raised(const std::function<void()>& body) {
  try {
    body();
  } catch (const Error& error) {
    return error;
  }
  return Error(0, u"no error", u"");
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void AddProbe(const std::u16string& connection_string, int n) {
  Connection connection;
  connection.Open(connection_string);
  connection.Execute(u"INSERT INTO web_config (global_config, setting) VALUES ('probe-" + FromUtf8(std::to_string(n)) +
                     u"', 'probe')");
}

class SecondProcessTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearSessionPool(); }
};

// Between pooled writes, each of which opens a further session of this process, a stock reader
// opens and closes the file. The process keeps its lock on the file after every new session, so the
// reader never finds the file unused and never checkpoints and deletes the log under the library:
// the reader sees every write made so far, and the file alone holds all of them after the writer
// stops. A Pooling=False connection of the library beside the pooled ones does the same.
TEST_F(SecondProcessTest, StockReadersBetweenPooledWritesSeeEveryWrite) {
  struct Case {
    const char* name;
    bool private_reader;  // a Pooling=False connection of this process reads too, before the stock reader
    const Reader* reader;
  } cases[] = {{"sqlite3 shell", false, &kShell},
               {"python3 sqlite3", false, &kPython},
               {"Pooling=False beside the pool, then the shell", true, &kShell}};
  constexpr int kWrites = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestDatabase db;
    const std::u16string pooled = db.ConnectionString();
    // Connections kept open, so that each write takes a session the process did not have before.
    std::vector<std::unique_ptr<Connection>> held;
    for (int n = 1; n <= kWrites; ++n) {
      SCOPED_TRACE(n);
      AddProbe(pooled, n);
      held.push_back(std::make_unique<Connection>());
      held.back()->Open(pooled);
      if (c.private_reader) {
        EXPECT_EQ(
            testing::QueryRows(u"SELECT count(*) FROM web_config WHERE setting = 'probe'", pooled + u";Pooling=False"),
            (testing::Rows{{"L:" + std::to_string(n)}}));
      }
      const int locks = LocksHeldOn(db.path());
      if (locks >= 0) {
        EXPECT_GT(locks, 0) << "the process holds no lock on the file";
      }
      EXPECT_EQ(c.reader->run(db.path(), kCountProbes), std::to_string(n));
      EXPECT_TRUE(Exists(db.path() + "-wal")) << "the log was removed under the library";
    }
    AddProbe(pooled, kWrites + 1);
    EXPECT_EQ(c.reader->run(db.path(), kCountProbes), std::to_string(kWrites + 1));
    held.clear();
    ClearSessionPool();
    EXPECT_EQ(c.reader->run(db.path(), kCountProbes), std::to_string(kWrites + 1));
    EXPECT_EQ(CheckSqliteDatabase(db.path()), std::vector<std::string>{"ok"});
  }
}

// An operator removes the log and its index while the process has the file open (here with a stock
// reader making new ones in between): the next write, on a connection held open or a new one, is
// refused with a clear error instead of being acknowledged into the unlinked log. Once the process's connections have
// closed, the last one checkpoints the log it held, so the writes acknowledged before the removal are in the file, and
// the file takes writes again.
TEST_F(SecondProcessTest, ARemovedLogRefusesWritesUntilTheConnectionsClose) {
  for (const bool reader_between : {false, true}) {
    SCOPED_TRACE(reader_between ? "a stock reader opens the file after the removal" : "no reader");
    testing::TestDatabase db;
    const std::u16string pooled = db.ConnectionString();
    auto held = std::make_unique<Connection>();
    held->Open(pooled);
    AddProbe(pooled, 1);
    ASSERT_EQ(::unlink((db.path() + "-wal").c_str()), 0);
    ASSERT_EQ(::unlink((db.path() + "-shm").c_str()), 0);
    if (reader_between) {
      EXPECT_EQ(kShell.run(db.path(), kCountProbes), "0");  // the checkpointed file alone
    }
    // The connection held open since before the removal, then new ones.
    const std::function<void()> writes[] = {
        [&] { held->Execute(u"INSERT INTO web_config (global_config, setting) VALUES ('probe-2', 'probe')"); },
        [&] { AddProbe(pooled, 2); }, [&] { AddProbe(pooled, 2); }};
    for (const std::function<void()>& write : writes) {
      const Error error = Raised(write);
      EXPECT_EQ(error.number(), -2147467259);
      EXPECT_EQ(ToUtf8(error.description()),
                "the write-ahead log of the database was removed or replaced while the file was open (" + db.path() +
                    "-wal, -shm): nothing was written; the file takes writes again once every connection of this "
                    "process to it has closed");
    }
    held.reset();
    ClearSessionPool();
    EXPECT_EQ(kShell.run(db.path(), kCountProbes), "1");
    AddProbe(pooled, 3);
    ClearSessionPool();
    EXPECT_EQ(kShell.run(db.path(),
                         "SELECT group_concat(global_config, ' ') FROM web_config NOT INDEXED WHERE "
                         "setting COLLATE BINARY = 'probe'"),
              "probe-1 probe-3");
    EXPECT_EQ(CheckSqliteDatabase(db.path()), std::vector<std::string>{"ok"});
  }
}

// A new database file moved over one this process has open, with the old file's log and index left
// at the path: the library never opens the new file with them; the write is refused and the new
// file is left as it was.
TEST_F(SecondProcessTest, ANewFileMovedOverAnOpenOneIsNotOpenedWithTheOldLog) {
  testing::TestDatabase db;
  const std::u16string pooled = db.ConnectionString();
  auto held = std::make_unique<Connection>();
  held->Open(pooled);
  AddProbe(pooled, 1);
  const std::string replacement = db.dir().File("replacement.db");
  CreateSqliteDatabase(replacement, false, false);
  const std::string before = Contents(replacement);
  ASSERT_EQ(::rename(replacement.c_str(), db.path().c_str()), 0);
  ASSERT_TRUE(Exists(db.path() + "-wal"));
  const Error error = Raised([&] { AddProbe(pooled, 2); });
  EXPECT_EQ(error.number(), -2147467259);
  EXPECT_EQ(ToUtf8(error.description()),
            "the write-ahead log at the path belongs to the file this one replaced, which this process still has open "
            "(" +
                db.path() +
                "-wal, -shm): the file was not opened; moving a file over a live database is not a "
                "restore");
  EXPECT_TRUE(Contents(db.path()) == before) << "the new file was changed";
  // The engine does not checkpoint a file that was moved away when its last connection closes, so
  // the old log stays at the path: a stale log, refused as such, until the operator removes it.
  held.reset();
  ClearSessionPool();
  EXPECT_EQ(ToUtf8(Raised([&] { AddProbe(pooled, 3); }).description()),
            "the write-ahead log beside the database is older than the file (" + db.path() +
                "-wal, -shm): it was left by a file this one replaced, and the file was not opened; remove it once "
                "no program has the old file open");
  EXPECT_TRUE(Contents(db.path()) == before) << "the new file was changed";
  ASSERT_EQ(::unlink((db.path() + "-wal").c_str()), 0);
  ASSERT_EQ(::unlink((db.path() + "-shm").c_str()), 0);
  AddProbe(pooled, 4);
  ClearSessionPool();
  EXPECT_EQ(kShell.run(db.path(),
                       "SELECT group_concat(global_config, ' ') FROM web_config NOT INDEXED WHERE "
                       "setting COLLATE BINARY = 'probe'"),
            "probe-4");
  EXPECT_EQ(CheckSqliteDatabase(db.path()), std::vector<std::string>{"ok"});
}

// The same left behind by another program (here one that stopped without closing, leaving its log
// and index): a process that never had the old file open tells the stale log by its birth time,
// older than the file's, and refuses to open the new file with it.
TEST_F(SecondProcessTest, ALogOlderThanTheFileIsRefused) {
  testing::TestDatabase db;
  EXPECT_EQ(ShellOutput(std::string(StockPython()) +
                   " -c 'import sqlite3, sys, os; c = sqlite3.connect(sys.argv[1]); "
                   "c.execute(\"CREATE TABLE scratch (x)\"); c.commit(); os._exit(0)' '" +
                   db.path() + "'", true),
            "");
  ASSERT_TRUE(Exists(db.path() + "-wal"));
  const std::string replacement = db.dir().File("replacement.db");
  CreateSqliteDatabase(replacement, false, false);
  const std::string before = Contents(replacement);
  ASSERT_EQ(::rename(replacement.c_str(), db.path().c_str()), 0);
  const Error error = Raised([&] { AddProbe(db.ConnectionString(), 1); });
  EXPECT_EQ(error.number(), -2147467259);
  EXPECT_EQ(ToUtf8(error.description()),
            "the write-ahead log beside the database is older than the file (" + db.path() +
                "-wal, -shm): it was left by a file this one replaced, and the file was not opened; remove it once "
                "no program has the old file open");
  EXPECT_TRUE(Contents(db.path()) == before) << "the new file was changed";
}

// Runs `body` as a user whom file modes stop (the tests may run as root, whom they do not) and gives
// its exit status: 0 when every check in it held.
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

// A session opened while the file could not be written is read-only: its writes, and a writing
// member's lock, fail with the engine's words and the reason, and once the file can be written again the next write is stored
// (the read-only session is not kept for writers).
TEST_F(SecondProcessTest, ASessionOpenedReadOnlyIsReplacedOnceTheFileCanBeWritten) {
  testing::TempDir dir;
  const std::string folder = dir.File("shelf");
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  const std::string path = folder + "/members.db";
  CreateSqliteDatabase(path, false, false);
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  const std::u16string pooled = u"Provider=SQLite;Data Source=" + FromUtf8(path);
  const int status = AsAnotherUser([&] {
    bool held = true;
    auto check = [&](bool condition, const std::string& what) {
      if (!condition) std::fprintf(stderr, "failed: %s\n", what.c_str());
      held = held && condition;
    };
    check(::chmod(path.c_str(), 0444) == 0, "chmod 0444");
    const Error refused = Raised([&] { AddProbe(pooled, 1); });
    check(ToUtf8(refused.description()) ==
              "attempt to write a readonly database (the file could not be written when the connection opened: "
              "Permission denied: " +
                  path + ")",
          "the refusal: " + ToUtf8(refused.description()));
    // A writing member's lock is refused with the same words, before anything is written.
    const Error locked = Raised([&] {
      WriteLockScope write_lock;
      Connection connection;
      connection.Open(pooled);
    });
    check(ToUtf8(locked.description()) == ToUtf8(refused.description()),
          "the refused lock: " + ToUtf8(locked.description()));
    // A read through the pooled read-only session still works.
    check(testing::QueryRows(u"SELECT count(*) FROM web_config WHERE setting = 'probe'", pooled) ==
              testing::Rows{{"L:0"}},
          "read while read-only");
    check(::chmod(path.c_str(), 0644) == 0, "chmod 0644");
    const Error stored = Raised([&] { AddProbe(pooled, 2); });
    check(stored.number() == 0, "the write once writable: " + ToUtf8(stored.description()));
    ClearSessionPool();
    return held;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(
      kShell.run(
          path,
          "SELECT group_concat(global_config) FROM web_config NOT INDEXED WHERE setting COLLATE BINARY = 'probe'"),
      "probe-2");
}

}  // namespace
}  // namespace tarnbeck::data
