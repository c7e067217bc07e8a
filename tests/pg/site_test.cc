// The site as several `serve` processes on one PostgreSQL database (the built program as child
// processes, tests/support/serve_process.h; what they stored read back with psql): a member created
// through one is shown by the other, a session signed in on one goes on on the other, form pages of
// one are posted to the other, failed sign-ins count for both, and one of them killed with SIGKILL
// while posts arrive loses no post it acknowledged and leaves no record half-written.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pg/pg_cluster.h"
#include "support/serve_process.h"
#include "support/temp_dir.h"

namespace tarnbeck::testing {
namespace {

using ::testing::HasSubstr;

struct Response {
  int status = 0;                              // 0: no answer (refused, cut, timed out)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

std::string UrlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// One HTTP/1.1 request on a new loopback connection, closed after the answer; 10 s at most.
Response Request(int port, const std::string& method, const std::string& target, const std::string& cookie,
                 const std::vector<std::pair<std::string, std::string>>& form = {}) {
  Response response;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return response;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string body;
  for (const auto& [name, value] : form) body += (body.empty() ? "" : "&") + UrlEncode(name) + "=" + UrlEncode(value);
  std::string request =
      method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n";
  if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
  if (method == "POST") {
    request +=
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  request += "\r\n" + body;
  std::string raw;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[8192];
    for (;;) {
      pollfd entry{fd, POLLIN, 0};
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) break;
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      raw.append(buffer, static_cast<size_t>(got));
    }
  }
  ::close(fd);
  const size_t head_end = raw.find("\r\n\r\n");
  std::smatch m;
  const std::string head = raw.substr(0, head_end == std::string::npos ? 0 : head_end);
  if (head_end == std::string::npos || !std::regex_search(head, m, std::regex(R"(^HTTP/1\.[01] (\d{3}))"))) {
    return response;
  }
  response.body = raw.substr(head_end + 4);
  for (size_t at = head.find("\r\n"); at != std::string::npos;) {
    const size_t next = head.find("\r\n", at + 2);
    const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      response.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    at = next;
  }
  response.status = std::stoi(m[1]);
  return response;
}

std::string HiddenField(const std::string& body, const std::string& name) {
  std::smatch m;
  return std::regex_search(body, m, std::regex("name=\"" + name + "\" value=\"([0-9a-f]+)\"")) ? m[1].str() : "";
}

// A browser: its session cookie, kept from every answer that sets one.
class Browser {
 public:
  Response Get(int port, const std::string& target) { return Keep(Request(port, "GET", target, cookie_)); }
  Response Post(int port, const std::string& target, const std::vector<std::pair<std::string, std::string>>& form) {
    return Keep(Request(port, "POST", target, cookie_, form));
  }
  const std::string& cookie() const { return cookie_; }

 private:
  Response Keep(Response r) {
    auto it = r.headers.find("set-cookie");
    if (it != r.headers.end()) cookie_ = it->second.substr(0, it->second.find(';'));
    return r;
  }
  std::string cookie_;
};

// The new-member form of the demo database, for a person with surname `surname`.
std::vector<std::pair<std::string, std::string>> MemberForm(const std::string& page, const std::string& surname) {
  return {{"_token", HiddenField(page, "_token")},
          {"_submission", HiddenField(page, "_submission")},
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
}

// The member id of a saved member's redirect ("/members/view?id=N&saved=member"), 0 otherwise.
int SavedId(const Response& r) {
  std::smatch m;
  auto it = r.headers.find("location");
  if (r.status != 303 || it == r.headers.end()) return 0;
  return std::regex_search(it->second, m, std::regex(R"(id=(\d+))")) ? std::stoi(m[1]) : 0;
}

// Runs the built `tarnbeck` with `args`, `input` on its standard input; its exit code.
int Cli(const std::vector<std::string>& args, const std::string& input = "") {
  TempDir dir;
  std::ofstream(dir.File("in")) << input;
  std::string line = "'" + std::string(TARNBECK_BINARY_DIR) + "/tarnbeck'";
  for (const std::string& a : args) line += " '" + a + "'";
  line += " <'" + dir.File("in") + "' >/dev/null 2>&1";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PgSiteTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Cli({"db", "init", db_.ConnectionString(), "--demo"}), 0); }
  // Two processes on the database, their request logs in the test's folder.
  void Start() {
    a_ = std::make_unique<ServeProcess>(db_.ConnectionString(), dir_.File("a.log"));
    b_ = std::make_unique<ServeProcess>(db_.ConnectionString(), dir_.File("b.log"));
    ASSERT_GT(a_->port(), 0) << ReadLog("a.log");
    ASSERT_GT(b_->port(), 0) << ReadLog("b.log");
  }
  std::string ReadLog(const std::string& name) const {
    std::ifstream in(dir_.File(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  PgDatabase db_;
  TempDir dir_;
  std::unique_ptr<ServeProcess> a_, b_;
};

TEST_F(PgSiteTest, ASessionAndTheFormsOfOneProcessGoOnOnTheOther) {
  ASSERT_EQ(Cli({"staff", "add", "alice", "--db", db_.ConnectionString()}, "correct horse battery\n"), 0);
  Start();
  const int a = a_->port(), b = b_->port();
  Browser browser;
  // Signed in on A, the session is known to B.
  const Response login = browser.Get(a, "/login");
  ASSERT_EQ(login.status, 200);
  const std::string anonymous = browser.cookie();
  const Response signed_in = browser.Post(
      b, "/login",
      {{"_token", HiddenField(login.body, "_token")}, {"user", "alice"}, {"password", "correct horse battery"}});
  ASSERT_EQ(signed_in.status, 303) << signed_in.body;
  EXPECT_NE(browser.cookie(), anonymous);  // a new session id after the sign-in
  EXPECT_EQ(browser.Get(a, "/members/search").status, 200);
  EXPECT_EQ(browser.Get(b, "/members/search").status, 200);
  EXPECT_EQ(Browser().Get(b, "/members/search").status, 303);  // another browser is asked to sign in
  EXPECT_EQ(db_.Rows("SELECT user_name FROM site_session"), (PgRows{{"alice"}}));

  // Each form page from one process, its post to the other: every one stored once.
  std::vector<int> ids;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const int from = i % 2 == 0 ? a : b, to = i % 2 == 0 ? b : a;
    const Response form = browser.Get(from, "/members/new");
    ASSERT_EQ(form.status, 200);
    const auto fields = MemberForm(form.body, "Alternate" + std::to_string(i));
    const int id = SavedId(browser.Post(to, "/members/new", fields));
    ASSERT_GT(id, 0);
    ids.push_back(id);
    // The same post again, to the first process: the record the first post stored, not a second one.
    EXPECT_EQ(SavedId(browser.Post(from, "/members/new", fields)), id);
    // The member made through one process is shown by the other.
    const Response shown = browser.Get(from, "/members/view?id=" + std::to_string(id));
    EXPECT_EQ(shown.status, 200);
    EXPECT_THAT(shown.body, HasSubstr("Alternate" + std::to_string(i)));
  }
  EXPECT_EQ(
      db_.Rows(
          "SELECT count(*), count(DISTINCT surname) FROM individual WHERE surname COLLATE \"C\" LIKE 'Alternate%'"),
      (PgRows{{"6", "6"}}));
  EXPECT_EQ(db_.Rows("SELECT count(*) FROM site_submission WHERE kind = 'member'"), (PgRows{{"6"}}));

  // A request moves the session's last-seen time when it is over a minute old, not at every request.
  db_.Exec("UPDATE site_session SET seen_at = clock_timestamp() - interval '2 minutes'");
  EXPECT_EQ(browser.Get(b, "/members/search").status, 200);
  EXPECT_EQ(db_.Rows("SELECT seen_at > clock_timestamp() - interval '1 minute' FROM site_session"), (PgRows{{"t"}}));
  // Unseen for longer than the idle time (8 hours), the session is over on every process.
  db_.Exec("UPDATE site_session SET seen_at = clock_timestamp() - interval '9 hours'");
  for (int port : {a, b}) {
    const Response r = browser.Get(port, "/members/search");
    EXPECT_EQ(r.status, 303);
    EXPECT_EQ(r.headers.count("location") ? r.headers.at("location") : "", "/login");
  }
}

TEST_F(PgSiteTest, FailedSignInsCountForEveryProcess) {
  ASSERT_EQ(Cli({"staff", "add", "alice", "--db", db_.ConnectionString()}, "correct horse battery\n"), 0);
  Start();
  Browser browser;
  const std::string token = HiddenField(browser.Get(a_->port(), "/login").body, "_token");
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Response r = browser.Post(i % 2 == 0 ? a_->port() : b_->port(), "/login",
                                    {{"_token", token}, {"user", "alice"}, {"password", "wrong"}});
    EXPECT_EQ(r.status, 403);
  }
  // The sixth try is refused unchecked by either process, the right password too.
  for (ServeProcess* p : {a_.get(), b_.get()}) {
    const Response r = browser.Post(p->port(), "/login",
                                    {{"_token", token}, {"user", "alice"}, {"password", "correct horse battery"}});
    EXPECT_EQ(r.status, 429);
    EXPECT_THAT(r.body, HasSubstr("Too many failed sign-ins from this address."));
    ASSERT_TRUE(r.headers.count("retry-after"));
    EXPECT_GE(std::stoi(r.headers.at("retry-after")), 1);
    EXPECT_LE(std::stoi(r.headers.at("retry-after")), 61);
  }
  EXPECT_EQ(db_.Rows("SELECT address, count(*) FROM site_login_failure GROUP BY address"),
            (PgRows{{"127.0.0.1", "5"}}));
  EXPECT_EQ(db_.Rows("SELECT count(*) FROM site_session"), (PgRows{{"0"}}));
}

// The site's own statements on this engine: every page linked from the start pages answers, none with
// a server error (a statement the server refused).
TEST_F(PgSiteTest, EveryLinkedPageAnswers) {
  Start();
  Browser browser;
  std::vector<std::string> todo = {"/",
                                   "/members/search?surname=a",
                                   "/members/search?town=f&sort=number",
                                   "/members/search?number=1",
                                   "/members/search?postcode=zz1",
                                   "/common/paf-lookup?postcode=ZZ1",
                                   "/members/search.csv?surname=a",
                                   "/organisations/search?name=a&sort=number",
                                   "/members/view?id=1",
                                   "/organisations/view?id=1",
                                   "/reports/",
                                   "/mailmerge/",
                                   "/cpd/statement?programme=1"};
  std::set<std::string> seen;
  std::vector<std::string> failed;
  while (!todo.empty() && seen.size() < 150) {
    const std::string target = todo.front();
    todo.erase(todo.begin());
    if (!seen.insert(target).second) continue;
    const Response r = browser.Get(a_->port(), target);
    if (r.status == 0 || r.status >= 500) failed.push_back(std::to_string(r.status) + " " + target);
    static const std::regex link("href=\"(/[^\"]*)\"");
    for (auto it = std::sregex_iterator(r.body.begin(), r.body.end(), link); it != std::sregex_iterator(); ++it) {
      std::string found = (*it)[1];
      for (size_t at; (at = found.find("&amp;")) != std::string::npos;) found.replace(at, 5, "&");
      if (found.rfind("/common/", 0) != 0 && !seen.count(found)) todo.push_back(found);
    }
  }
  EXPECT_GT(seen.size(), 60u);
  EXPECT_THAT(failed, ::testing::IsEmpty()) << ReadLog("a.log");
}

// A server the site cannot sign in to, or that does not answer, stops the start with its reason and
// without the password.
TEST(PgSiteStartTest, AServerThatCannotBeUsedStopsTheStart) {
  const PgCluster& c = PgCluster::Get();
  PgDatabase db;
  const struct {
    std::string connection;
    std::string reason;
  } cases[] = {
      {c.ConnectionString(db.name()) + "x", "password authentication failed for user \"tarnbeck\""},
      {"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=s3cret", "Connection refused"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.reason);
    TempDir dir;
    const std::string line = "timeout 30 '" + std::string(TARNBECK_BINARY_DIR) + "/tarnbeck' serve --db '" +
                             k.connection + "' --port 0 >/dev/null 2>'" + dir.File("err") + "'";
    const int status = std::system(line.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    std::ifstream in(dir.File("err"));
    const std::string err((std::istreambuf_iterator<char>(in)), {});
    EXPECT_THAT(err, ::testing::StartsWith("tarnbeck serve: the database server cannot be reached: -2147467259: "));
    EXPECT_THAT(err, HasSubstr(k.reason));
    EXPECT_THAT(err, ::testing::Not(HasSubstr(c.password)));
    EXPECT_THAT(err, ::testing::Not(HasSubstr("s3cret")));
  }
}

// Visitors post new members to both processes; A is killed with SIGKILL while they do. Every post
// either process acknowledged (303 with the member's id) is in the database with all of its rows;
// none is there twice; and no member is there without the rows of its one transaction.
TEST_F(PgSiteTest, OneKilledUnderLoadLosesNoAcknowledgedPost) {
  Start();
  const int ports[2] = {a_->port(), b_->port()};
  std::mutex mutex;
  std::map<std::string, int> acknowledged;  // surname -> id
  std::atomic<bool> killed{false};
  std::atomic<int> after_kill{0};
  std::vector<std::thread> visitors;
  for (int v = 0; v < 4; ++v) {
    visitors.emplace_back([&, v] {
      Browser browser;
      const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      for (int i = 0; after_kill.load() < 40 && std::chrono::steady_clock::now() < stop; ++i) {
        const int port = ports[(i + v) % 2];
        const Response form = browser.Get(port, "/members/new");
        if (form.status != 200) continue;  // the killed process
        const std::string surname = "Load" + std::to_string(v) + "x" + std::to_string(i);
        const int id = SavedId(browser.Post(port, "/members/new", MemberForm(form.body, surname)));
        if (id > 0) {
          std::lock_guard lock(mutex);
          acknowledged[surname] = id;
        }
        if (killed.load()) ++after_kill;
      }
    });
  }
  // Kill A once posts are arriving at both.
  for (int waited = 0; waited < 200; ++waited) {
    {
      std::lock_guard lock(mutex);
      if (acknowledged.size() >= 12) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  a_->Stop(SIGKILL);
  killed = true;
  for (std::thread& t : visitors) t.join();
  RecordProperty("acknowledged", static_cast<int>(acknowledged.size()));
  ASSERT_GE(acknowledged.size(), 12u);
  EXPECT_GE(after_kill.load(), 40);  // B went on answering

  PgRows stored = db_.Rows(
      "SELECT i.surname, i.individual_ref, (SELECT count(*) FROM email e WHERE e.individual_ref = i.individual_ref), "
      "(SELECT count(*) FROM telephone t WHERE t.individual_ref = i.individual_ref), "
      "(SELECT count(*) FROM individual_loc l WHERE l.individual_ref = i.individual_ref) "
      "FROM individual i WHERE i.surname COLLATE \"C\" LIKE 'Load%' ORDER BY i.surname");
  std::map<std::string, std::string> stored_ids;
  for (const auto& row : stored) {
    SCOPED_TRACE(row[0]);
    EXPECT_EQ(stored_ids.count(row[0]), 0u) << "stored twice";
    stored_ids[row[0]] = row[1];
    EXPECT_EQ(row[2] + " " + row[3] + " " + row[4], "1 1 1") << "a member without all of its rows";
  }
  for (const auto& [surname, id] : acknowledged) {
    SCOPED_TRACE(surname);
    ASSERT_EQ(stored_ids.count(surname), 1u) << "an acknowledged member is missing";
    EXPECT_EQ(stored_ids[surname], std::to_string(id));
  }
  // At most the posts in flight when A died were stored without their answer.
  EXPECT_LE(stored.size(), acknowledged.size() + 4);
}

}  // namespace
}  // namespace tarnbeck::testing
