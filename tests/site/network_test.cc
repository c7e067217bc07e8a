// The site on a network: the listening socket, the Host check, TLS, bounds on request heads and
// bodies, ranges, sessions of anonymous visitors, the sign-in throttle, where the form token may
// travel, the access log and the health check.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "site/login_throttle.h"
#include "site/site_fixture.h"
#include "site/staff_password.h"
#include "support/temp_dir.h"

namespace tarnbeck::site {
namespace {

using namespace std::chrono_literals;

// A raw connection to the site: what a hostile client sends, byte for byte.
class RawClient {
 public:
  // The constructor does not throw when the connection fails: the result is kept for connected(),
  // so a test can assert on it. Port and address go into the structure in network byte order.
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  // One send may take only part of the bytes, so the loop goes on from where the last one stopped.
  // MSG_NOSIGNAL makes a write to a connection the server has closed return an error; without it
  // SIGPIPE could end the whole test process. False therefore means that the connection ended
  // before everything was written.
  bool Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      done += static_cast<size_t>(sent);
    }
    return true;
  }
  // Everything the server sends until it closes the connection or `limit` passes.
  std::string ReadAll(std::chrono::milliseconds limit = 10s) {
    std::string out;
    // One deadline covers the whole read, not each recv: with a limit of 1 s, data arriving after
    // 400 ms leaves about 600 ms for the next poll. A timeout, a close and an error all return
    // what has arrived so far, so callers judge by the text or by the time taken.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[65536];
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // This check also keeps a negative timeout away from poll, which would take it as waiting
      // without end.
      if (left.count() <= 0) break;
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
      ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      out.append(buffer, static_cast<size_t>(got));
    }
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Without a line end, find gives npos and substr returns the whole text. An empty response gives
// an empty string, so a comparison fails with a readable message instead of an exception.
std::string StatusLine(const std::string& response) { return response.substr(0, response.find("\r\n")); }

class NetworkTest : public SiteTest {
 protected:
  // Changes the Host header alone; the connection is still the one the fixture's client makes. A
  // test that needs its own options starts the site before its first call here.
  httplib::Result GetWithHost(const std::string& path, const std::string& host) {
    StartSiteIfNeeded();
    auto client = Client();
    return client.Get(path.c_str(), {{"Host", host}});
  }
  // The options come by value, so the caller's copy stays without the password. It has to be set
  // before StartSite, which is handed the finished options.
  void StartWithPassword(SiteOptions options = {}) {
    options.password = StaffPassword::Parse(HashStaffPassword("letmein", 1000));
    StartSite(options);
  }
  // An ASSERT in a helper returns from the helper alone: after a failed sign-in the calling test
  // carries on, and its later checks may fail as well. Look at the first failure reported.
  void SignIn() {
    auto signed_in = Post("/login", {{"password", "letmein"}});
    ASSERT_TRUE(signed_in);
    ASSERT_EQ(signed_in->status, 303);
  }
};

// --- Listening ---

TEST_F(NetworkTest, ASecondServerOnAPortInUseDoesNotStart) {
  StartSite();
  SiteOptions options;
  options.connection_string = SqliteConnectionString(db_.path());
  // The second site takes the port the first one is already listening on. The clash must surface
  // in Bind as a runtime_error that names address and port; reaching the line after Bind is the
  // failure.
  options.port = port_;
  Site second(options, log_);
  try {
    second.Bind();
    ADD_FAILURE() << "a second server listened on port " << port_;
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot listen on 127.0.0.1 port " + std::to_string(port_));
  }
  // The failed attempt must leave the first server working.
  auto page = Get("/members/search");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

TEST_F(NetworkTest, PortsOutsideTheRangeAreRefusedAndPortZeroNamesTheChosenOne) {
  SiteOptions options;
  options.connection_string = SqliteConnectionString(db_.path());
  // These are refused by the constructor, before any socket is bound. Cut to 16 bits, 65536 would
  // become 0 and quietly mean any free port, and 99999 would become 34463.
  for (int port : {99999, 65536, -1}) {
    SCOPED_TRACE(port);
    options.port = port;
    try {
      Site site(options, log_);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()),
                "the port " + std::to_string(port) + " is not one of 0 to 65535 (0: any free port)");
    }
  }
  options.port = 0;
  Site site(options, log_);
  // Bind returns the port the system picked. Nothing more has to run for the connection below:
  // once a socket listens, the kernel completes a connection before the server accepts it.
  const int chosen = site.Bind();
  EXPECT_GT(chosen, 0);
  RawClient client(chosen);
  EXPECT_TRUE(client.connected());
}

TEST_F(NetworkTest, OnlyTheSitesOwnHostNamesAreAnswered) {
  SiteOptions options;
  // The mixed case is deliberate: the requests below use the name in lower case, so the comparison
  // has to ignore case.
  options.public_names = {"Members.Example.org"};
  StartSite(options);
  const std::string port = std::to_string(port_);
  const std::vector<std::pair<std::string, int>> cases = {
      {"127.0.0.1:" + port, 200},
      {"127.0.0.1", 200},
      {"localhost:" + port, 200},
      {"members.example.org", 200},
      {"members.example.org:443", 200},  // a proxy's own port
      {"rebound.attacker.example:" + port, 421},
      {"rebound.attacker.example", 421},
      {"127.0.0.1:1", 421},
      {"127.0.0.2:" + port, 421},
      {"[::1]:" + port, 421},
      {"127.0.0.1:x", 421},
  };
  for (const auto& [host, status] : cases) {
    SCOPED_TRACE(host);
    auto page = GetWithHost("/members/search", host);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, status);
    if (status == 421) {
      EXPECT_EQ(Between(page->body, "<p class=\"error\">", "</p>"),
                "This site does not answer to the name this request was sent to.");
    }
  }
  // Posts too: nothing is stored through a rebound name.
  const long long before = db_.Count("SELECT count(*) FROM location");
  auto client = Client();
  auto post = client.Post("/address/save", {{"Host", "rebound.attacker.example:" + port}},
                          httplib::Params{{"_token", Token()},
                                          {"EntityType", "INDIVIDUAL"},
                                          {"SysRef", "6"},
                                          {"LocRef", "0"},
                                          {"Add1", "1 Rebind Row"},
                                          {"Town", "Fellgate"},
                                          {"Postcode", "ZZ5 1AA"},
                                          {"LocType", "1"}});
  ASSERT_TRUE(post);
  // The status tells which check answered: a refused form token gives 403, so 421 means the
  // request was stopped for its name.
  EXPECT_EQ(post->status, 421);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM location"), before);
}

TEST_F(NetworkTest, ANonLoopbackBindNeedsTlsOrAProxyAndTheCookieIsThenSecure) {
  testing::TempDir dir;
  const std::string cert = dir.File("site.crt");
  const std::string key = dir.File("site.key");
  // The certificate is made afresh, so the test needs the openssl program on the path. Its output
  // is discarded; when it fails, the assertion prints the command to run by hand.
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" + key +
                              "' -out '" + cert + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  SiteOptions options;
  options.tls_cert = cert;
  // A certificate whose key file does not exist must be refused by the constructor, not at the
  // first handshake. The same options are then used again with the real key.
  options.tls_key = dir.File("missing.key");
  options.connection_string = SqliteConnectionString(db_.path());
  EXPECT_THROW(Site(options, log_), std::invalid_argument);
  options.tls_key = key;
  StartSite(options);
  httplib::SSLClient tls("127.0.0.1", port_);
  // The certificate is self-signed, so verification would reject it. The test is about the site's
  // answers over TLS, not about a chain of trust.
  tls.enable_server_certificate_verification(false);
  tls.set_read_timeout(30);
  auto page = tls.Get("/members/search");
  ASSERT_TRUE(page) << httplib::to_string(page.error());
  EXPECT_EQ(page->status, 200);
  // Matching the separators on both sides finds Secure as an attribute of its own and not as part
  // of a longer word.
  EXPECT_NE(page->get_header_value("Set-Cookie").find("; Secure; "), std::string::npos)
      << page->get_header_value("Set-Cookie");
  // Plain HTTP to the TLS port gets no page.
  auto plain = Client().Get("/members/search");
  // The plain request may end with no result at all or with an error status. Both are fine, and
  // the first operand keeps an empty result from being dereferenced.
  EXPECT_FALSE(plain && plain->status == 200);
  StopSite();

  SiteOptions proxied;
  // This connection is plain HTTP, yet the cookie must still be Secure, because the visitor's
  // browser talks to the proxy and not to this socket.
  proxied.behind_proxy = true;
  StartSite(proxied);
  page = Get("/members/search");
  ASSERT_TRUE(page);
  EXPECT_NE(page->get_header_value("Set-Cookie").find("; Secure; "), std::string::npos);
}

// --- Requests ---

TEST_F(NetworkTest, OversizedRequestHeadsAreRefusedWith431) {
  StartSite();
  // Two ways to be too large: 500 short lines, about 28,000 bytes in all, and ten lines of about
  // 7,000 bytes each, about 70,000 in all. Each lambda is called on the spot to build its text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"many lines",
       [] {
         std::string head;
         for (int i = 0; i < 500; ++i) head += "X-Filler-" + std::to_string(i) + ": " + std::string(40, 'a') + "\r\n";
         return head;
       }()},
      {"few long lines",
       [] {
         std::string head;
         for (int i = 0; i < 10; ++i) head += "X-Long-" + std::to_string(i) + ": " + std::string(7000, 'b') + "\r\n";
         return head;
       }()},
  };
  for (const auto& [what, headers] : cases) {
    SCOPED_TRACE(what);
    RawClient client(port_);
    ASSERT_TRUE(client.connected());
    // The result of Send is ignored on purpose: the server may refuse and close before it has
    // taken the whole head, and then the last bytes cannot be written.
    client.Send("GET /members/search HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
    const std::string response = client.ReadAll();
    EXPECT_EQ(StatusLine(response), "HTTP/1.1 431 Request Header Fields Too Large");
    EXPECT_NE(response.find("\r\n\r\nThe request's headers are larger than this site accepts.\n"), std::string::npos);
  }
  // Within the bounds, a request with many headers is served.
  RawClient client(port_);
  std::string headers;
  for (int i = 0; i < 50; ++i) headers += "X-Ok-" + std::to_string(i) + ": 1\r\n";
  // With "Connection: close" the server ends the connection after the page, so ReadAll returns
  // then instead of waiting out its limit.
  client.Send("GET /members/search HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n");
  EXPECT_EQ(StatusLine(client.ReadAll()), "HTTP/1.1 200 OK");
  // A refused head still gets its access line, with "-" in the places of the method and the path.
  EXPECT_NE(log_.str().find(" 127.0.0.1 - - 431 "), std::string::npos) << log_.str();
}

// A response's head is held back to go out with its body in one send: an answer without a body, and
// the interim "100 Continue" a client waits for before it sends its body, still go out at once.
TEST_F(NetworkTest, AnAnswerGoesOutWholeAndAtOnce) {
  StartSite();
  RawClient client(port_);
  ASSERT_TRUE(client.connected());
  client.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // The request does not ask for a close, so the read may last its full second. A head still held
  // back for a body that never comes would leave this string empty. The next request goes out on
  // the same connection, which shows that it was kept open.
  const std::string redirect = client.ReadAll(1s);
  EXPECT_EQ(StatusLine(redirect), "HTTP/1.1 303 See Other");
  EXPECT_NE(redirect.find("\r\nLocation: /members/search\r\n"), std::string::npos) << redirect;
  client.Send("GET /members/search HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string page = client.ReadAll();
  EXPECT_EQ(StatusLine(page), "HTTP/1.1 200 OK");
  EXPECT_NE(page.find("</html>"), std::string::npos);

  const std::string body = "_token=not-the-session-s";
  RawClient poster(port_);
  ASSERT_TRUE(poster.connected());
  poster.Send("POST /address/save HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
              "Connection: close\r\nExpect: 100-continue\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n");
  // Equality, not a search: before the body is sent, the interim answer must be there and nothing
  // else. The 403 for the wrong token may come only after the body.
  EXPECT_EQ(poster.ReadAll(1s), "HTTP/1.1 100 Continue\r\n\r\n");
  poster.Send(body);
  EXPECT_EQ(StatusLine(poster.ReadAll()), "HTTP/1.1 403 Forbidden");
}

TEST_F(NetworkTest, RangesAreIgnored) {
  StartSite();
  auto whole = Get("/common/paf.js");
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->status, 200);
  // The first value asks for the whole file 501 times over; served as asked, a short request would
  // produce a huge answer. The others are an ordinary range and one whose end lies before its
  // start.
  std::string ranges = "bytes=0-";
  for (int i = 0; i < 500; ++i) ranges += ",0-";
  for (const std::string& range : {ranges, std::string("bytes=0-9"), std::string("bytes=5-2")}) {
    SCOPED_TRACE(range.substr(0, 20));
    auto client = Client();
    auto ranged = client.Get("/common/paf.js", {{"Range", range}});
    ASSERT_TRUE(ranged);
    if (ranged->status == 416) continue;  // a range that cannot be parsed at all
    EXPECT_EQ(ranged->status, 200);
    EXPECT_EQ(ranged->body, whole->body);
  }
}

TEST_F(NetworkTest, SlowClientsHoldAWorkerOnlyUntilTheirHeadsDeadline) {
  SiteOptions options;
  // Two workers and two slow clients: if a slow head could keep its worker, none would be left for
  // the third request. Lines come every 300 ms, well within 1.5 s of one another, so a limit on
  // the pause between lines would not help; the limit has to cover the head as a whole.
  options.threads = 2;
  options.limits.head_timeout = 1500ms;
  StartSite(options);
  // Two clients, as many as there are workers, each sending a header line every 300 ms for 8 s.
  std::atomic<bool> done{false};
  std::vector<std::string> answers(2);
  std::vector<std::thread> slow;
  for (int i = 0; i < 2; ++i) {
    slow.emplace_back([&, i] {
      RawClient client(port_);
      client.Send("GET /members/search HTTP/1.1\r\nHost: 127.0.0.1\r\n");
      // 26 lines at 300 ms make 7.8 s, longer than the 5 s allowed for the page below. The loop
      // ends sooner once the page has arrived or the server has closed the connection.
      for (int line = 0; line < 26 && !done; ++line) {
        if (!client.Send("X-Slow-" + std::to_string(line) + ": 1\r\n")) break;
        std::this_thread::sleep_for(300ms);
      }
      // Each thread writes to its own element of a vector that was sized beforehand, and the
      // elements are read after the joins, so no lock is needed.
      answers[static_cast<size_t>(i)] = client.ReadAll(1s);
    });
  }
  // Gives both slow clients time to occupy the workers before the ordinary request is made.
  std::this_thread::sleep_for(300ms);
  const auto started = std::chrono::steady_clock::now();
  auto page = Client().Get("/members/search");
  const auto waited = std::chrono::steady_clock::now() - started;
  done = true;
  // The joins must come before ASSERT_TRUE. A failed assertion returns from the test, and
  // destroying a std::thread that is still joinable ends the process.
  for (std::thread& thread : slow) thread.join();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_LT(waited, 5s);
  for (const std::string& answer : answers) {
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 408 Request Timeout") << answer;
  }
}

TEST_F(NetworkTest, ABodyThatDoesNotArriveInTimeEndsTheConnection) {
  SiteOptions options;
  options.limits.body_timeout = 1s;
  StartSite(options);
  RawClient client(port_);
  // The head promises 1000 bytes but 14 follow, so the server is left waiting for 986 that never
  // come.
  client.Send(
      "POST /address/save HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: 1000\r\n\r\nEntityType=IND");
  const auto started = std::chrono::steady_clock::now();
  const std::string answer = client.ReadAll(10s);
  // The 5 s bound lies between the body timeout of 1 s and the read limit of 10 s. Staying under
  // it shows that the server closed the connection, and not that ReadAll gave up.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 408 Request Timeout");
}

// --- Sessions and sign-in ---

TEST_F(NetworkTest, AnonymousVisitorsAreNotStoredAndCannotSignStaffOut) {
  StartWithPassword();
  SignIn();
  const std::string staff = cookie_;
  EXPECT_EQ(site_->sessions().size(), 1u);
  auto client = Client();
  // This client sends no cookie, so each request counts as a new visitor and gets a cookie. The
  // store must still hold one session, the staff one, whose cookie has to work afterwards.
  for (int i = 0; i < 300; ++i) {
    auto page = client.Get("/members/search");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 303);
    ASSERT_TRUE(page->has_header("Set-Cookie"));
  }
  EXPECT_EQ(site_->sessions().size(), 1u);
  cookie_ = staff;
  auto page = Get("/members/view?id=1");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

TEST(SessionStoreTest, SignedInSessionsOutliveAnonymousTrafficAndEndWhenIdle) {
  SessionStore store(std::chrono::hours(1), 2);
  bool created = false;
  Session visitor = store.Find("", created);
  EXPECT_TRUE(created);
  EXPECT_EQ(store.size(), 0u);
  // An anonymous session is its id: the same token each time, no memory kept.
  Session again = store.Find(visitor.id, created);
  EXPECT_FALSE(created);
  EXPECT_EQ(again.token, visitor.token);
  EXPECT_FALSE(again.signed_in);
  // A well-formed id gets a token of its own even though the store never issued it, whereas a
  // malformed one is replaced by a new id of 32 characters. In the next line "created" has to
  // stand after the &&, so that it is read once Find has set it.
  EXPECT_NE(store.Find(std::string(32, 'a'), created).token, visitor.token);
  EXPECT_TRUE(store.Find("not-an-id", created).id.size() == 32 && created);

  Session staff = store.SignIn(visitor.id, "staff");
  EXPECT_TRUE(staff.signed_in);
  // Signing in changes the id, so an id that was known before the sign-in does not become a staff
  // session.
  EXPECT_NE(staff.id, visitor.id);
  for (int i = 0; i < 20000; ++i) store.Find("", created);
  EXPECT_EQ(store.size(), 1u);
  EXPECT_TRUE(store.Find(staff.id, created).signed_in);
  // The token of the signed-in session is its own, not the anonymous one of its id.
  EXPECT_EQ(store.Find(staff.id, created).token, staff.token);

  SessionStore short_lived(std::chrono::seconds(1), 2);
  Session briefly = short_lived.SignIn("", "staff");
  EXPECT_TRUE(short_lived.Find(briefly.id, created).signed_in);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_FALSE(short_lived.Find(briefly.id, created).signed_in);
  // The size shows that the expired session was removed, and not just reported as signed out.
  EXPECT_EQ(short_lived.size(), 0u);
}

// A thread keeps its token key between requests: a token must not depend on which store, or which
// thread, made one before it.
TEST(SessionStoreTest, AnAnonymousTokenIsTheStoresOwnOnEveryThread) {
  SessionStore first;
  SessionStore second;
  bool created = false;
  // Both stores are asked about the same id, so a difference between the tokens can come only from
  // the stores. The calls alternate between them, which would expose a key left on the thread by
  // the other store; the new thread then starts without any key.
  const std::string id(32, 'c');
  const std::string token = first.Find(id, created).token;
  const std::string other = second.Find(id, created).token;
  EXPECT_EQ(token.size(), 32u);
  EXPECT_NE(other, token);
  EXPECT_EQ(first.Find(id, created).token, token);
  EXPECT_EQ(second.Find(id, created).token, other);
  std::string on_thread, other_on_thread;
  std::thread([&] {
    on_thread = first.Find(id, created).token;
    other_on_thread = second.Find(id, created).token;
  }).join();
  EXPECT_EQ(on_thread, token);
  EXPECT_EQ(other_on_thread, other);
}

TEST_F(NetworkTest, StaticFilesNeedTheSignInButTheSignInStyle) {
  StartWithPassword();
  for (const char* path : {"/common/paf.js", "/custom/padlock.gif"}) {
    SCOPED_TRACE(path);
    auto file = Get(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 303);
    EXPECT_EQ(file->get_header_value("Location"), "/login");
    EXPECT_TRUE(file->body.empty());
  }
  // The sign-in page needs its style sheet before anyone has signed in.
  auto style = Get("/common/site.css");
  ASSERT_TRUE(style);
  EXPECT_EQ(style->status, 200);
  SignIn();
  auto file = Get("/common/paf.js");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  // "private" keeps shared caches from storing a file that needs a sign-in.
  EXPECT_EQ(file->get_header_value("Cache-Control"), "private, max-age=3600");
}

TEST_F(NetworkTest, RepeatedFailedSignInsAreThrottled) {
  StartWithPassword();
  for (int i = 0; i < 5; ++i) {
    auto wrong = Post("/login", {{"password", "guess" + std::to_string(i)}});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403);
  }
  // The right password is refused too: once five attempts have failed, the throttle answers before
  // the password counts. Otherwise guessing could go on during the pause.
  for (const char* password : {"guess6", "letmein"}) {
    SCOPED_TRACE(password);
    auto throttled = Post("/login", {{"password", password}});
    ASSERT_TRUE(throttled);
    EXPECT_EQ(throttled->status, 429);
    EXPECT_EQ(Between(throttled->body, "<p class=\"error\">", "</p>"),
              "Too many failed sign-ins from this address. Try again in " + throttled->get_header_value("Retry-After") +
                  " seconds.");
  }
  const std::string log = log_.str();
  EXPECT_NE(log.find("sign-ins from 127.0.0.1 are paused after repeated failures"), std::string::npos) << log;
  EXPECT_EQ(log.find("guess"), std::string::npos);
}

TEST(LoginThrottleTest, PerAddressAndOverallWithinTheWindow) {
  // Two failures block an address and three block the whole site, within a window of 60 s.
  LoginThrottle throttle(2, 3, std::chrono::seconds(60));
  const auto t0 = LoginThrottle::Clock::now();
  bool overall = false;
  throttle.Failed("10.0.0.1", t0);
  EXPECT_EQ(throttle.Wait("10.0.0.1", overall, t0), 0);
  throttle.Failed("10.0.0.1", t0 + std::chrono::seconds(10));
  // The oldest failure, at 0 s, leaves the window at 60 s. Seen from 10 s that is 50 s away, and
  // one more is added, so the wait is 51. From 20 s, further down, it is 40 + 1 = 41.
  EXPECT_EQ(throttle.Wait("10.0.0.1", overall, t0 + std::chrono::seconds(10)), 51);
  EXPECT_FALSE(overall);
  EXPECT_EQ(throttle.Wait("10.0.0.2", overall, t0 + std::chrono::seconds(10)), 0);
  throttle.Failed("10.0.0.2", t0 + std::chrono::seconds(20));
  // Three failures on the site: every address waits for the oldest to leave the window.
  EXPECT_EQ(throttle.Wait("10.0.0.3", overall, t0 + std::chrono::seconds(20)), 41);
  EXPECT_TRUE(overall);
  // At 61 s the first failure has gone; the two left on the site are below the limit of three.
  EXPECT_EQ(throttle.Wait("10.0.0.3", overall, t0 + std::chrono::seconds(61)), 0);
  EXPECT_EQ(throttle.Wait("10.0.0.1", overall, t0 + std::chrono::seconds(71)), 0);
}

TEST_F(NetworkTest, TheFormTokenIsTakenFromThePostsBodyOnly) {
  StartSite();
  const long long before = db_.Count("SELECT count(*) FROM location");
  const std::string token = Token();
  auto client = Client();
  // The token and the cookie belong together, so the token's place in the query string is the one
  // thing wrong with this post.
  auto refused = client.Post(("/address/save?_token=" + token).c_str(), {{"Cookie", cookie_}},
                             httplib::Params{{"EntityType", "INDIVIDUAL"},
                                             {"SysRef", "6"},
                                             {"LocRef", "0"},
                                             {"Add1", "1 Query Lane"},
                                             {"Town", "Fellgate"},
                                             {"Postcode", "ZZ5 1AA"},
                                             {"LocType", "1"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(db_.Count("SELECT count(*) FROM location"), before);
}

// --- Running it as a service ---

TEST_F(NetworkTest, EveryRequestHasAnAccessLineWithoutValues) {
  StartWithPassword();
  Get("/members/view?id=1&surname=Secretname");
  Post("/login", {{"password", "wrongsecret"}});
  SignIn();
  Get("/members/view?id=1");
  Get("/no/such/page");
  StopSite();  // a line is written after its answer is sent
  const std::string log = log_.str();
  // The groups are method, path, status and user. The path may hold only small letters and slashes
  // and must be followed by a space, so a line with a query string would not match and would be
  // missing from the list compared below.
  const std::regex line(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 (GET|POST) (/[a-z/]*) (\d{3}) \d+\.\d{3}ms (-|staff))");
  std::vector<std::string> seen;
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
    seen.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str());
  }
  // The form token comes from a form page (sent to the sign-in first) or the sign-in page. A line is
  // written after its answer is sent, so lines of requests close together may come in either order.
  std::vector<std::string> expected{"GET /members/view 303 -", "GET /address/edit 303 -", "GET /login 200 -",
                                    "POST /login 403 -",       "POST /login 303 staff",   "GET /members/view 200 staff",
                                    "GET /no/such/page 404 -"};
  std::sort(seen.begin(), seen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected) << log;
  EXPECT_EQ(log.find("Secretname"), std::string::npos);
  EXPECT_EQ(log.find("wrongsecret"), std::string::npos);
  EXPECT_EQ(log.find("letmein"), std::string::npos);
  EXPECT_EQ(log.find("id=1"), std::string::npos);
}

TEST_F(NetworkTest, TheAccessLogCanBeJson) {
  SiteOptions options;
  options.log_format = SiteOptions::LogFormat::kJson;
  StartSite(options);
  Get("/members/view?id=1");
  StopSite();
  std::istringstream lines(log_.str());
  std::string text;
  // Every line must parse as a JSON object by itself; parse throws on anything else.
  std::vector<nlohmann::json> entries;
  while (std::getline(lines, text)) entries.push_back(nlohmann::json::parse(text));
  ASSERT_EQ(entries.size(), 1u) << log_.str();
  const nlohmann::json& entry = entries[0];
  EXPECT_EQ(entry["client"], "127.0.0.1");
  EXPECT_EQ(entry["method"], "GET");
  EXPECT_EQ(entry["path"], "/members/view");
  EXPECT_EQ(entry["status"], 200);
  EXPECT_EQ(entry["user"], "-");
  EXPECT_TRUE(entry["duration_ms"].is_number());
  EXPECT_TRUE(
      std::regex_match(entry["time"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
  // Seven fields are the seven checked above, so an added one, such as the query, fails here.
  EXPECT_EQ(entry.size(), 7u);
}

TEST_F(NetworkTest, HealthCheckAnswersWithoutSignInOrData) {
  StartWithPassword();
  // The second name is not one of the site's own, yet it gets 200: the health check is exempt from
  // the Host check, since a balancer may use a name of its own.
  for (const char* host : {"127.0.0.1", "balancer.internal"}) {
    SCOPED_TRACE(host);
    auto health = GetWithHost("/healthz", host);
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, "ok\n");
    EXPECT_FALSE(health->has_header("Set-Cookie"));
  }
  db_.Exec("DROP TABLE telephone");  // the database still answers
  auto health = Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
}

}  // namespace
}  // namespace tarnbeck::site
