// The stock `sqlite3` shell reading a live site's database in a loop while `tarnbeck serve` saves new
// members from several clients and is killed with SIGKILL mid-run, then started again, a few times.
// Two readers, both real processes: a new shell for each read, which opens and closes the file, all
// through; and, for the first run of the site and across its kill, one shell kept open.
// Once the kept shell is gone a new shell can be the last to close the file: the moment at which the
// engine checkpoints and removes a log it finds no other process holding.
// Every read is one statement, so one snapshot of the file: in none is a member half-written (a
// person without their address link, address, telephone, e-mail or membership), a count once seen
// never goes back, and no read fails other than busy. Afterwards every member the site acknowledged
// (answered 303) is in the file, whole, and the file passes the engine's integrity check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "site/new_member_visitor.h"
#include "support/serve_process.h"
#include "support/shell_output.h"
#include "support/test_database.h"

namespace tarnbeck::site {
namespace {

using testing::RunCommand;

using namespace std::chrono_literals;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The stock shell, kept open: reads statements from a pipe, writes their rows and errors to `log`.
class OpenShell {
 public:
  OpenShell(const std::string& db, const std::string& log) {
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;  // no other child keeps its input open
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execlp("sqlite3", "sqlite3", db.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out);
    to_ = in[1];
  }
  ~OpenShell() { Finish(); }
  bool Send(const std::string& statement) {
    const std::string line = statement + "\n";
    return ::write(to_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  // Ends its input and waits: whether it exited 0.
  bool Finish() {
    if (pid_ <= 0) return false;
    ::close(to_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = 0;
  int to_ = -1;
};

// What one reader saw: each line its reads printed.
struct Reads {
  int rows = 0;
  int busy = 0;
  std::vector<std::string> failures;  // each line that is neither a count row nor a busy refusal
  // Checks a reader's lines in order: six equal counts per row (no half-written member), never fewer
  // than the row before; the largest count seen.
  long long Check(const std::vector<std::string>& lines) {
    long long last = 0;
    for (const std::string& line : lines) {
      if (line.find("database is locked") != std::string::npos) {
        ++busy;
        continue;
      }
      std::vector<long long> counts;
      std::istringstream in(line);
      bool numbers = true;
      for (std::string field; std::getline(in, field, '|');) {
        if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) numbers = false;
        if (numbers) counts.push_back(std::stoll(field));
      }
      if (!numbers || counts.size() != 6) {
        failures.push_back(line);
        continue;
      }
      ++rows;
      if (std::count(counts.begin(), counts.end(), counts[0]) != 6) failures.push_back("half-written: " + line);
      if (counts[0] < last) failures.push_back("went back from " + std::to_string(last) + ": " + line);
      last = std::max(last, counts[0]);
    }
    return last;
  }
};

class StockReaderCrashTest : public ::testing::Test {
 protected:
  StockReaderCrashTest() : db_(testing::WithDemo::kYes) {}
  testing::TestDatabase db_;
};

TEST_F(StockReaderCrashTest, AStockReaderThroughKillsSeesNoHalfWriteAndEveryAcknowledgedMemberStays) {
  constexpr int kKills = 4;
  constexpr int kKeptOpenFor = 1;  // runs of the site
  constexpr int kClients = 6;
  ::signal(SIGPIPE, SIG_IGN);  // a reader that died is reported by its output, not by killing the test
  const std::string path = db_.path();
  // The starting point, read by the shell (this process keeps no connection of its own to the file
  // until the end, so that a reader can be the last to close it).
  auto [started, base] = RunCommand(
      "sqlite3 '" + path + "' 'SELECT max(individual_ref) FROM individual; SELECT max(location_ref) FROM location'");
  ASSERT_TRUE(started) << base;
  ASSERT_EQ(Lines(base).size(), 2u) << base;
  const std::string person = Lines(base)[0];
  const std::string place = Lines(base)[1];
  // One statement: the new people, their address links, addresses, telephones, e-mails and
  // memberships. The shell has no TB_NOCASE collation: the statement compares integers only, and the
  // index on the links' main flag (a TB_NOCASE column) is kept out.
  const std::string counts = "SELECT (SELECT count(*) FROM individual WHERE individual_ref > " + person +
                             "), (SELECT count(*) FROM individual_loc NOT INDEXED WHERE individual_ref > " + person +
                             "), (SELECT count(*) FROM location WHERE location_ref > " + place +
                             "), (SELECT count(*) FROM telephone WHERE individual_ref > " + person +
                             "), (SELECT count(*) FROM email WHERE individual_ref > " + person +
                             "), (SELECT count(*) FROM member WHERE individual_ref > " + person + ");";

  // The readers stop and are joined however the test ends (jthread).
  std::vector<std::string> fresh_lines;  // written by the fresh-shell thread only, read after its join
  std::jthread fresh([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      const std::vector<std::string> lines = Lines(RunCommand("sqlite3 '" + path + "' '" + counts + "'").second);
      fresh_lines.insert(fresh_lines.end(), lines.begin(), lines.end());
    }
  });
  const std::string open_log = path + ".open-shell.log";
  OpenShell open(path, open_log);
  std::jthread kept([&](std::stop_token stop) {
    while (!stop.stop_requested() && open.Send(counts)) std::this_thread::sleep_for(3ms);
  });

  std::mt19937 random(20261231);
  std::mutex mutex;
  std::set<int> acknowledged;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE(kill);
    testing::ServeProcess server(path, {}, 8);
    ASSERT_GT(server.port(), 0) << "see " << path << ".serve.log";
    std::atomic<bool> posting{true};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&] {
        Visitor visitor(server.port());
        while (posting) {
          if (const int id = visitor.Post("Readwell"); id > 0) {
            std::lock_guard lock(mutex);
            acknowledged.insert(id);
          }
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400 + random() % 400));
    EXPECT_EQ(server.Stop(SIGKILL), -SIGKILL);
    posting = false;
    for (std::thread& client : clients) client.join();
    std::this_thread::sleep_for(100ms);  // the readers alone on the file for a moment
    if (kill + 1 == kKeptOpenFor) {
      kept.request_stop();
      kept.join();
      EXPECT_TRUE(open.Finish());
    }
  }
  fresh.request_stop();
  fresh.join();

  std::ifstream log(open_log);
  const std::vector<std::string> open_lines = Lines(std::string(std::istreambuf_iterator<char>(log), {}));
  Reads by_fresh, by_open;
  const long long seen = std::max(by_fresh.Check(fresh_lines), by_open.Check(open_lines));
  EXPECT_EQ(by_fresh.failures, std::vector<std::string>{});
  EXPECT_EQ(by_open.failures, std::vector<std::string>{});
  EXPECT_GT(by_fresh.rows, kKills);
  EXPECT_GT(by_open.rows, kKeptOpenFor);

  // Read back through the library's collation, every process gone.
  ASSERT_GT(acknowledged.size(), 0u);
  const long long stored = db_.Count("SELECT count(*) FROM individual WHERE individual_ref > " + person);
  EXPECT_GE(stored, seen);
  // Every stored member was acknowledged, or was in flight at a kill (its answer lost with the server).
  EXPECT_LE(stored, static_cast<long long>(acknowledged.size()) + kKills * kClients);
  for (int id : acknowledged) {
    const std::string ref = std::to_string(id);
    ASSERT_EQ(db_.Count("SELECT count(*) FROM individual WHERE surname = 'Readwell' AND individual_ref = " + ref), 1)
        << id;
  }
  const std::string each = " FROM individual i WHERE i.individual_ref > " + person + " AND ";
  EXPECT_EQ(db_.Count("SELECT count(*)" + each +
                      "NOT EXISTS (SELECT 1 FROM individual_loc k JOIN location l ON l.location_ref = k.location_ref "
                      "WHERE k.individual_ref = i.individual_ref AND k.main_location = 'Y')"),
            0);
  EXPECT_EQ(db_.Count("SELECT count(*)" + each +
                      "NOT EXISTS (SELECT 1 FROM telephone t WHERE t.individual_ref = i.individual_ref)"),
            0);
  EXPECT_EQ(db_.Count("SELECT count(*)" + each +
                      "NOT EXISTS (SELECT 1 FROM email e WHERE e.individual_ref = i.individual_ref)"),
            0);
  EXPECT_EQ(db_.Count("SELECT count(*)" + each +
                      "NOT EXISTS (SELECT 1 FROM member m WHERE m.individual_ref = i.individual_ref)"),
            0);
  // No row of a new member without its person or address.
  for (const char* table : {"individual_loc", "telephone", "email", "member"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(db_.Count(std::string("SELECT count(*) FROM ") + table + " x WHERE x.individual_ref > " + person +
                        " AND NOT EXISTS (SELECT 1 FROM individual i WHERE i.individual_ref = x.individual_ref)"),
              0);
  }
  EXPECT_EQ(db_.Count("SELECT count(*) FROM location l WHERE l.location_ref > " + place +
                      " AND NOT EXISTS (SELECT 1 FROM individual_loc k WHERE k.location_ref = l.location_ref)"),
            0);
  EXPECT_EQ(db_.Rows("PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
  std::printf("kills %d, acknowledged %zu, stored %lld; reads: fresh shells %d (%d busy), open shell %d (%d busy)\n",
              kKills, acknowledged.size(), stored, by_fresh.rows, by_fresh.busy, by_open.rows, by_open.busy);
}

}  // namespace
}  // namespace tarnbeck::site
