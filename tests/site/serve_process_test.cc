// `tarnbeck serve` as a process: its command line's refusals, a clean stop on SIGTERM that leaves the
// database file whole on its own, and kill -9 under posting clients that leaves every acknowledged
// new member whole and none half-written.
#include "support/serve_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "site/new_member_visitor.h"
#include "support/shell_output.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace tarnbeck::site {
namespace {

using testing::CommandStatus;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kTarnbeck = TARNBECK_BINARY_DIR "/tarnbeck";

// The real program is run as a child process here, since signals, exit codes and a killed server
// cannot be tried inside the test process itself.
class ServeProcessTest : public ::testing::Test {
 protected:
  ServeProcessTest() : db_(testing::WithDemo::kYes) {}
  // Members named `surname` that lack an address, a telephone or an e-mail.
  long long HalfWritten(const std::string& surname) {
    // The three conditions are joined by OR in one WHERE, so a member lacking two parts still
    // counts once. The surname is pasted into the statement as it is, so pass plain names without
    // quotes.
    return db_.Count("SELECT count(*) FROM individual i WHERE surname = '" + surname +
                     "' AND (NOT EXISTS (SELECT 1 FROM individual_loc k WHERE k.individual_ref = i.individual_ref) OR "
                     "NOT EXISTS (SELECT 1 FROM telephone t WHERE t.individual_ref = i.individual_ref) OR NOT EXISTS "
                     "(SELECT 1 FROM email e WHERE e.individual_ref = i.individual_ref))");
  }
  testing::TestDatabase db_;
};

TEST_F(ServeProcessTest, CommandLineRefusalsNameTheProblemAndHideThePassword) {
  auto [status, out] = CommandStatus(kTarnbeck + " serve --db '" + db_.path() + "' --port 99999");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(out, "tarnbeck serve: --port 99999 is not one of 0 to 65535 (0: any free port)\n");

  std::tie(status, out) =
      CommandStatus(kTarnbeck + " serve --db 'Provider=SQLite;Data Source=/nowhere/x.db;Pwd=hunter2;Password=sesame'");
  EXPECT_NE(status, 0);
  EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
  EXPECT_EQ(out.find("sesame"), std::string::npos) << out;
  // The mask has to be present as well; otherwise a message that left the connection string out
  // altogether would satisfy the two checks above.
  EXPECT_NE(out.find("****"), std::string::npos) << out;

  // This server keeps its port while the second one asks for it. Both use the same database, so
  // the port is what they clash over, and the status is 1 because the command line itself was
  // valid.
  testing::ServeProcess first(db_.path());
  ASSERT_GT(first.port(), 0);
  const std::string port = std::to_string(first.port());
  std::tie(status, out) = CommandStatus(kTarnbeck + " serve --db '" + db_.path() + "' --port " + port);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "tarnbeck serve: cannot listen on 127.0.0.1 port " + port + "\n");
}

TEST_F(ServeProcessTest, SigtermFinishesAndLeavesTheFileAloneWhole) {
  testing::ServeProcess server(db_.path());
  ASSERT_GT(server.port(), 0);
  Visitor visitor(server.port());
  std::vector<int> saved;
  for (int i = 0; i < 5; ++i) saved.push_back(visitor.Post("Termwell"));
  for (int id : saved) ASSERT_GT(id, 0);
  // The server must have ended before the copy is made. In write-ahead mode, committed rows can
  // still sit in the -wal file until they are moved into the database.
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  // The .db alone, copied without its -wal and -shm, holds every member.
  testing::TempDir copy;
  const std::string alone = copy.File("alone.db");
  fs::copy_file(db_.path(), alone);
  const std::string wal = db_.path() + "-wal";
  // Either outcome of a clean stop is accepted: the -wal file is gone, or it is there with nothing
  // in it.
  EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0) << fs::file_size(wal);
  // (The stock shell lacks the schema's collation: the names are compared here.)
  auto [status, out] = CommandStatus("sqlite3 '" + alone + "' 'SELECT surname FROM individual'");
  EXPECT_EQ(status, 0) << out;
  size_t count = 0;
  // The shell prints one surname per line, and the newline in the search text stops a longer name
  // that begins with Termwell from counting.
  for (size_t at = 0; (at = out.find("Termwell\n", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 5u) << out;
}

TEST_F(ServeProcessTest, KillNineUnderPostingClientsLosesNoAcknowledgedMemberAndHalfWritesNone) {
  // Ten kills with six clients leave at most 60 posts in flight, one per client and kill. The
  // upper bound on stored members at the end rests on this.
  constexpr int kKills = 10;
  constexpr int kClients = 6;
  std::mt19937 random(20261231);
  // Declared outside the loop, as is the database, so members acknowledged before the first kill
  // must survive the other nine too.
  std::set<int> acknowledged;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE(kill);
    testing::ServeProcess server(db_.path(), {}, 16);
    ASSERT_GT(server.port(), 0);
    // The client threads use the flag, the mutex and the server by reference, so they must be
    // joined before this pass of the loop ends.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&] {
        Visitor visitor(server.port());
        while (!stop) {
          const int id = visitor.Post("Crashley");
          // An id above zero is the acknowledgement. A post cut off by the kill yields none and is
          // left out, since its member may or may not have been stored.
          if (id > 0) {
            std::lock_guard lock(mutex);
            acknowledged.insert(id);
          }
        }
      });
    }
    // The wait runs from 300 to 999 milliseconds: a remainder of 0 gives 300, one of 699 gives
    // 999. The seed repeats the waits from run to run, though not the exact moment within a write.
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 700));
    // The kill comes before the flag is set, so clients are still posting when the server dies.
    // The negative signal number shows that the process ended by the signal and not by its own
    // exit.
    EXPECT_EQ(server.Stop(SIGKILL), -SIGKILL);
    stop = true;
    for (std::thread& client : clients) client.join();
  }
  // With nothing acknowledged, the loop below would pass without testing anything.
  ASSERT_GT(acknowledged.size(), 0u);
  for (int id : acknowledged) {
    ASSERT_EQ(db_.Count("SELECT count(*) FROM individual WHERE surname = 'Crashley' AND individual_ref = " +
                        std::to_string(id)),
              1)
        << id;
  }
  EXPECT_EQ(HalfWritten("Crashley"), 0);
  // Every stored member was acknowledged, or was in flight at a kill (its answer lost with the server).
  EXPECT_LE(db_.Count("SELECT count(*) FROM individual WHERE surname = 'Crashley'"),
            static_cast<long long>(acknowledged.size()) + kKills * kClients);
  // Counting rows cannot show damage to the file itself, so the program's own check has the last
  // word after the final kill.
  auto [status, out] = CommandStatus(kTarnbeck + " db check '" + db_.path() + "'");
  EXPECT_EQ(status, 0) << out;
  std::printf("kills %d, acknowledged %zu, stored %lld, half-written %lld\n", kKills, acknowledged.size(),
              db_.Count("SELECT count(*) FROM individual WHERE surname = 'Crashley'"), HalfWritten("Crashley"));
}

}  // namespace
}  // namespace tarnbeck::site
