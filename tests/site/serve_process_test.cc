// `tarnbeck serve` as a process: its command line's refusals, a clean stop on SIGTERM that leaves the
// database file whole on its own, and kill -9 under posting clients that leaves every acknowledged
// new member whole and none half-written.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_database.h"

namespace tarnbeck::site {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kTarnbeck = TARNBECK_BINARY_DIR "/tarnbeck";

// A command's exit status and its standard output and error together.
std::pair<int, std::string> RunCommand(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// `tarnbeck serve` on a free port; its first line names the port.
class Server {
 public:
  explicit Server(const std::string& db) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execl(kTarnbeck.c_str(), kTarnbeck.c_str(), "serve", "--db", db.c_str(), "--port", "0", "--threads", "16",
              "--cpd-template", TARNBECK_SOURCE_DIR "/examples/cpd_template.dotx", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    from_ = ::fdopen(out[0], "r");
    std::string line;
    for (int c; (c = std::fgetc(from_)) != EOF && c != '\n';) line += static_cast<char>(c);
    std::smatch match;
    if (std::regex_search(line, match, std::regex(R"(http://127\.0\.0\.1:(\d+)/)"))) port_ = std::stoi(match[1]);
  }
  ~Server() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (from_) std::fclose(from_);
  }
  int port() const { return port_; }
  // Sends `signal` and waits: the exit status, or -signal when it was killed.
  int Stop(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  FILE* from_ = nullptr;
  int port_ = 0;
};

std::string Field(const std::string& body, const std::string& name) {
  std::smatch match;
  return std::regex_search(body, match, std::regex("name=\"" + name + "\" value=\"([0-9a-f]+)\"")) ? match[1].str()
                                                                                                   : std::string();
}

// One browser: a session, its form token, and new-member posts.
class Visitor {
 public:
  explicit Visitor(int port) : client_("127.0.0.1", port) {
    client_.set_read_timeout(10);
    client_.set_connection_timeout(2);
  }
  // Posts one new member with surname `surname`: its id when answered 303, 0 otherwise (also when
  // the server went away).
  int Post(const std::string& surname) {
    httplib::Headers headers;
    if (!cookie_.empty()) headers.emplace("Cookie", cookie_);
    auto form = client_.Get("/members/new", headers);
    if (!form || form->status != 200) return 0;
    if (form->has_header("Set-Cookie")) {
      const std::string header = form->get_header_value("Set-Cookie");
      cookie_ = header.substr(0, header.find(';'));
      headers = {{"Cookie", cookie_}};
    }
    httplib::Params params = {{"_token", Field(form->body, "_token")},
                              {"_submission", Field(form->body, "_submission")},
                              {"Title", "Mx"},
                              {"Forename", "Kit"},
                              {"Surname", surname},
                              {"Status", "51"},
                              {"Email", "kit@example.org"},
                              {"EmailType", "21"},
                              {"TelephoneStd", "01632"},
                              {"Telephone", "960123"},
                              {"TelephoneType", "11"},
                              {"Add1", "4 Crash Court"},
                              {"Town", "Fellgate"},
                              {"Postcode", "ZZ8 4CC"},
                              {"Cref", "44"},
                              {"LocType", "1"},
                              {"confirm", "1"}};
    auto saved = client_.Post("/members/new", headers, params);
    if (!saved || saved->status != 303) return 0;
    std::smatch match;
    const std::string location = saved->get_header_value("Location");
    return std::regex_search(location, match, std::regex(R"(id=(\d+))")) ? std::stoi(match[1]) : 0;
  }

 private:
  httplib::Client client_;
  std::string cookie_;
};

class ServeProcessTest : public ::testing::Test {
 protected:
  ServeProcessTest() : db_(testing::WithDemo::kYes) {}
  // Members named `surname` that lack an address, a telephone or an e-mail.
  long long HalfWritten(const std::string& surname) {
    return db_.Count("SELECT count(*) FROM individual i WHERE surname = '" + surname +
                     "' AND (NOT EXISTS (SELECT 1 FROM individual_loc k WHERE k.individual_ref = i.individual_ref) OR "
                     "NOT EXISTS (SELECT 1 FROM telephone t WHERE t.individual_ref = i.individual_ref) OR NOT EXISTS "
                     "(SELECT 1 FROM email e WHERE e.individual_ref = i.individual_ref))");
  }
  testing::TestDatabase db_;
};

TEST_F(ServeProcessTest, CommandLineRefusalsNameTheProblemAndHideThePassword) {
  auto [status, out] = RunCommand(kTarnbeck + " serve --db '" + db_.path() + "' --port 99999");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(out, "tarnbeck serve: --port 99999 is not one of 0 to 65535 (0: any free port)\n");

  std::tie(status, out) =
      RunCommand(kTarnbeck + " serve --db 'Provider=SQLite;Data Source=/nowhere/x.db;Pwd=hunter2;Password=sesame'");
  EXPECT_NE(status, 0);
  EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
  EXPECT_EQ(out.find("sesame"), std::string::npos) << out;
  EXPECT_NE(out.find("****"), std::string::npos) << out;

  Server first(db_.path());
  ASSERT_GT(first.port(), 0);
  const std::string port = std::to_string(first.port());
  std::tie(status, out) = RunCommand(kTarnbeck + " serve --db '" + db_.path() + "' --port " + port);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "tarnbeck serve: cannot listen on 127.0.0.1 port " + port + "\n");
}

TEST_F(ServeProcessTest, SigtermFinishesAndLeavesTheFileAloneWhole) {
  Server server(db_.path());
  ASSERT_GT(server.port(), 0);
  Visitor visitor(server.port());
  std::vector<int> saved;
  for (int i = 0; i < 5; ++i) saved.push_back(visitor.Post("Termwell"));
  for (int id : saved) ASSERT_GT(id, 0);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  // The .db alone, copied without its -wal and -shm, holds every member.
  testing::TempDir copy;
  const std::string alone = copy.File("alone.db");
  fs::copy_file(db_.path(), alone);
  const std::string wal = db_.path() + "-wal";
  EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0) << fs::file_size(wal);
  // (The stock shell lacks the schema's collation: the names are compared here.)
  auto [status, out] = RunCommand("sqlite3 '" + alone + "' 'SELECT surname FROM individual'");
  EXPECT_EQ(status, 0) << out;
  size_t count = 0;
  for (size_t at = 0; (at = out.find("Termwell\n", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 5u) << out;
}

TEST_F(ServeProcessTest, KillNineUnderPostingClientsLosesNoAcknowledgedMemberAndHalfWritesNone) {
  constexpr int kKills = 10;
  constexpr int kClients = 6;
  std::mt19937 random(20261231);
  std::set<int> acknowledged;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE(kill);
    Server server(db_.path());
    ASSERT_GT(server.port(), 0);
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&] {
        Visitor visitor(server.port());
        while (!stop) {
          const int id = visitor.Post("Crashley");
          if (id > 0) {
            std::lock_guard lock(mutex);
            acknowledged.insert(id);
          }
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 700));
    EXPECT_EQ(server.Stop(SIGKILL), -SIGKILL);
    stop = true;
    for (std::thread& client : clients) client.join();
  }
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
  auto [status, out] = RunCommand(kTarnbeck + " db check '" + db_.path() + "'");
  EXPECT_EQ(status, 0) << out;
  std::printf("kills %d, acknowledged %zu, stored %lld, half-written %lld\n", kKills, acknowledged.size(),
              db_.Count("SELECT count(*) FROM individual WHERE surname = 'Crashley'"), HalfWritten("Crashley"));
}

}  // namespace
}  // namespace tarnbeck::site
