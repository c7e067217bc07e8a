// The process's writers of one file queue at its gate before they ask the engine for its lock: in
// arrival order, within the busy timeout, the gate free again on every way a write lock ends, and
// another process writing the same file meanwhile loses and doubles nothing. A commit that leaves a
// long log checkpoints, so that the log stays bounded under continuous writes with a reader at work.
#include "data/writer_gate.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/connection.h"
#include "data/connection_string.h"
#include "data/data_errors.h"
#include "data/pool.h"
#include "data/provider.h"
#include "data/recordset.h"
#include "data/sqlite_file.h"
#include "data/sqlite_session.h"
#include "data/write_lock.h"
#include "support/data_test.h"
#include "support/error_of.h"
#include "support/temp_dir.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {
namespace {

using namespace std::chrono_literals;
using testing::ErrorOf;

void WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(done()) << "timed out";
}

FileIdentity Identity(const std::string& path) {
  FileIdentity identity;
  EXPECT_TRUE(IdentityOf(path, identity)) << path;
  return identity;
}

TEST(WriterGateTest, HandsTheGateOverInArrivalOrder) {
  auto gate = std::make_shared<WriterGate>();
  ASSERT_TRUE(gate->Acquire(0ms));
  std::vector<int> order;  // written only by the holder
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&, i] {
      ASSERT_TRUE(gate->Acquire(10s));
      order.push_back(i);
      gate->Release();
    });
    WaitUntil([&] { return gate->Waiting() == static_cast<size_t>(i + 1); });  // in the queue before the next
  }
  gate->Release();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(gate->Acquire(0ms));  // free again
  gate->Release();
}

TEST(WriterGateTest, AWaiterPastItsTimeoutLeavesTheQueueHoldingNothing) {
  auto gate = std::make_shared<WriterGate>();
  ASSERT_TRUE(gate->Acquire(0ms));
  std::atomic<int> second_got{-1};
  std::thread later([&] {  // queued behind the one that times out
    WaitUntil([&] { return gate->Waiting() == 1; });
    second_got = gate->Acquire(10s) ? 1 : 0;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(gate->Acquire(50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  WaitUntil([&] { return gate->Waiting() == 1; });  // only the later waiter is left
  gate->Release();
  later.join();
  EXPECT_EQ(second_got.load(), 1);
  gate->Release();
  EXPECT_EQ(gate->Waiting(), 0u);
}

TEST(WriterGateTest, OneGatePerFile) {
  testing::TempDir dir;
  std::FILE* a = std::fopen((dir.path() + "/a").c_str(), "w");
  std::FILE* b = std::fopen((dir.path() + "/b").c_str(), "w");
  std::fclose(a);
  std::fclose(b);
  ::link((dir.path() + "/a").c_str(), (dir.path() + "/a2").c_str());
  auto gate_a = WriterGate::For(Identity(dir.path() + "/a"));
  EXPECT_EQ(gate_a, WriterGate::For(Identity(dir.path() + "/a2")));  // another name of the same file
  EXPECT_NE(gate_a, WriterGate::For(Identity(dir.path() + "/b")));
}

class WriterGateSessionTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    db().Exec("CREATE TABLE probe (who TEXT NOT NULL, n INTEGER NOT NULL, pad TEXT)");
    ClearSessionPool();
  }
  void TearDown() override {
    ClearSessionPool();
    DataTest::TearDown();
  }

 public:  // for the members of the case tables
  void Step(const std::u16string& sql, const std::u16string& connection_string) {
    Connection connection;
    connection.Open(connection_string, u"", u"", -1);
    Recordset rows;
    rows.Open(sql, connection, -1, -1, -1);
    connection.Close();
  }
  void Step(const std::u16string& sql) { Step(sql, db().ConnectionString()); }
  void Insert(const std::string& who, int n) {
    Step(FromUtf8("INSERT INTO probe (who, n) VALUES ('" + who + "', " + std::to_string(n) + ")"));
  }
  // Whether another writer of this process would get the gate now.
  bool GateFree() {
    auto gate = WriterGate::For(Identity(db().path()));
    if (!gate->Acquire(0ms)) return false;
    gate->Release();
    return true;
  }
  long long Rows() { return db().Count("SELECT count(*) FROM probe"); }
};

// Every way a member's write lock ends leaves the gate free; what each keeps is read back.
TEST_F(WriterGateSessionTest, TheGateIsFreeAfterEveryEndOfAWriteLock) {
  struct Case {
    const char* name;
    std::function<void(WriterGateSessionTest&)> member;
    long long kept;
  };
  const Case cases[] = {
      {"commit", [](WriterGateSessionTest& t) {
         WriteLockScope write_lock;
         t.Insert("a", 1);
         EXPECT_FALSE(t.GateFree());  // held while the scope is open
       }, 1},
      {"a statement failing on its own, then the commit", [](WriterGateSessionTest& t) {
         WriteLockScope write_lock;
         t.Insert("a", 1);
         EXPECT_TRUE(ErrorOf([&] { t.Step(u"INSERT INTO probe (who) VALUES ('no n')"); }));
       }, 1},
      {"an error out of the member", [](WriterGateSessionTest& t) {
         EXPECT_TRUE(ErrorOf([&] {
           WriteLockScope write_lock;
           t.Insert("a", 1);
           throw Error(5, u"the member's own error", u"test");
         }));
       }, 1},
      {"nested scopes", [](WriterGateSessionTest& t) {
         WriteLockScope write_lock;
         {
           WriteLockScope nested;
           t.Insert("a", 1);
         }
         EXPECT_FALSE(t.GateFree());  // only the outermost releases it
         t.Insert("b", 2);
       }, 2},
      {"a scope that wrote nothing", [](WriterGateSessionTest&) { WriteLockScope write_lock; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db().Exec("DELETE FROM probe");
    c.member(*this);
    EXPECT_TRUE(GateFree());
    EXPECT_EQ(Rows(), c.kept);
  }
}

// A session let go of with its write lock still open (reset for the pool, or closed) rolls back and
// frees the gate.
TEST_F(WriterGateSessionTest, AResetOrClosedSessionFreesTheGate) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed" : "reset");
    std::unique_ptr<Session> session = OpenSqliteSession(ConnectionString::Parse(db().ConnectionString()));
    ASSERT_TRUE(session->BeginWriteLock());
    session->Run(u"INSERT INTO probe (who, n) VALUES ('a', 1)");
    EXPECT_FALSE(GateFree());
    if (close) {
      session.reset();
    } else {
      EXPECT_TRUE(session->Reset());
      EXPECT_FALSE(session->WriteLockLost());
    }
    EXPECT_TRUE(GateFree());
    EXPECT_EQ(Rows(), 0);
  }
}

// A writer that waits past the busy timeout fails the same way whether it waited at the gate (a
// writer of this process) or for the engine's lock (another connection), before writing anything.
TEST_F(WriterGateSessionTest, AWaitPastTheBusyTimeoutFailsAsDatabaseIsLocked) {
  const std::u16string short_wait = db().ConnectionString() + u";Busy Timeout=100";
  struct Case {
    const char* name;
    bool at_gate;
  };
  for (const Case c : {Case{"at the gate", true}, Case{"at the engine's lock", false}}) {
    SCOPED_TRACE(c.name);
    auto gate = WriterGate::For(Identity(db().path()));
    sqlite3* other = nullptr;
    if (c.at_gate) {
      ASSERT_TRUE(gate->Acquire(0ms));
    } else {
      ASSERT_EQ(sqlite3_open(db().path().c_str(), &other), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const auto start = std::chrono::steady_clock::now();
    std::optional<Error> error = ErrorOf([&] {
      WriteLockScope write_lock;
      Step(u"INSERT INTO probe (who, n) VALUES ('late', 1)", short_wait);
    });
    const auto waited = std::chrono::steady_clock::now() - start;
    if (c.at_gate) {
      gate->Release();
    } else {
      sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(other);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number(), dberr::kTimeout);
    EXPECT_EQ(ToUtf8(error->description()), "database is locked");
    EXPECT_EQ(ToUtf8(error->source()), "tarnbeck.data.SQLite");
    EXPECT_GE(waited, 100ms);
    EXPECT_LT(waited, 3s);
    EXPECT_TRUE(GateFree());
    EXPECT_EQ(Rows(), 0);
  }
}

// Threads of this process and a second process (Python's sqlite3, BEGIN IMMEDIATE ... COMMIT in a
// loop) write the same file at once: every acknowledged write is there once, and the file is sound.
TEST_F(WriterGateSessionTest, WritersOfThisProcessAndAnotherLoseAndDoubleNothing) {
  constexpr int kThreads = 4;
  constexpr int kEach = 40;
  constexpr int kOther = 150;
  const std::string script =
      "import sqlite3, sys\n"
      "c = sqlite3.connect(sys.argv[1], timeout=20, isolation_level=None)\n"
      "for i in range(" + std::to_string(kOther) + "):\n"
      "    c.execute('BEGIN IMMEDIATE')\n"
      "    c.execute(\"INSERT INTO probe (who, n) VALUES ('python', ?)\", (i,))\n"
      "    c.execute('COMMIT')\n"
      "    print(i, flush=True)\n";
  const std::string script_path = db().dir().path() + "/writer.py";
  {
    std::FILE* f = std::fopen(script_path.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  const std::string out_path = db().dir().path() + "/writer.out";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::freopen(out_path.c_str(), "w", stdout);
    ::execl("/usr/bin/python3", "python3", script_path.c_str(), db().path().c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::atomic<int> acknowledged{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::optional<Error> error = ErrorOf([&] {
          WriteLockScope write_lock;
          Insert("thread" + std::to_string(t), i);
          Insert("thread" + std::to_string(t) + "-second", i);
        });
        if (error) {
          ADD_FAILURE() << ToUtf8(error->description());
        } else {
          ++acknowledged;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(acknowledged.load(), kThreads * kEach);
  EXPECT_EQ(db().Count("SELECT count(*) FROM probe WHERE who = 'python'"), kOther);
  for (int t = 0; t < kThreads; ++t) {
    for (const std::string suffix : {"", "-second"}) {
      const std::string who = "thread" + std::to_string(t) + suffix;
      EXPECT_EQ(db().Count("SELECT count(DISTINCT n) FROM probe WHERE who = '" + who + "'"), kEach) << who;
    }
  }
  EXPECT_EQ(db().Count("SELECT count(*) FROM (SELECT who, n FROM probe GROUP BY who, n HAVING count(*) > 1)"), 0);
  EXPECT_EQ(Rows(), kOther + 2 * kThreads * kEach);
  EXPECT_EQ(db().Scalar("PRAGMA integrity_check"), "ok");
}

TEST_F(WriterGateSessionTest, AnUnusableCheckpointLengthIsRefused) {
  for (const char16_t* value : {u"0", u"-5", u"many", u"3000000000"}) {
    SCOPED_TRACE(ToUtf8(value));
    std::optional<Error> error =
        ErrorOf([&] { Step(u"SELECT 1", db().ConnectionString() + u";Checkpoint Pages=" + value); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number(), dberr::kInvalidArgument);
  }
}

// Under continuous writes with a reader always at work, the log stays near the checkpoint length
// instead of growing with every commit (its size read by stat).
TEST_F(WriterGateSessionTest, TheLogStaysBoundedUnderWritesWithAReader) {
  constexpr int kPages = 50;
  const std::u16string connection_string = db().ConnectionString() + u";Checkpoint Pages=" + FromUtf8(std::to_string(kPages));
  const std::string wal = db().path() + "-wal";
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::thread reader([&] {
    while (!stop) {
      ErrorOf([&] { Step(u"SELECT count(*), max(length(pad)) FROM probe", connection_string); });
      ++reads;
    }
  });
  const std::u16string pad(6000, u'x');  // about two pages a commit
  off_t largest = 0;
  for (int i = 0; i < 600; ++i) {
    WriteLockScope write_lock;
    Step(u"INSERT INTO probe (who, n, pad) VALUES ('w', " + FromUtf8(std::to_string(i)) + u", '" + pad + u"')",
         connection_string);
    struct stat info;
    if (::stat(wal.c_str(), &info) == 0 && info.st_size > largest) largest = info.st_size;
  }
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 10);
  // 1,200 pages were logged; the log may pass the checkpoint length by what the reader holds back.
  const off_t page = db().Count("PRAGMA page_size") + 24;
  EXPECT_LT(largest, 4 * kPages * page) << "largest log: " << largest << " bytes";
  EXPECT_EQ(Rows(), 600);
  EXPECT_EQ(db().Scalar("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace tarnbeck::data
