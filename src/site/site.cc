#include "site/site.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <semaphore>
#include <stdexcept>
#include <thread>

#include "data/connection_string.h"
#include "data/pool.h"
#include "host/db_command.h"
#include "site/edit_pages.h"
#include "site/html.h"
#include "site/page.h"
#include "site/page_gate.h"
#include "site/request_context.h"
#include "site/rows.h"
#include "site/site_tables.h"
#include "site/staff_accounts.h"
#include "site/static_files.h"
#include "site/submission.h"
#include "tarnbeck/error.h"
#include "tarnbeck/settings.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// A keep-alive connection holds a worker thread until it closes, so there are more threads than
// processors: a browser alone opens several connections.
constexpr int kMinThreads = 32;
// The server closes a connection after this many requests; a high limit spares browsers from
// reconnecting.
constexpr size_t kKeepAliveRequests = 10000;
// The library's listening socket takes a backlog of 5, too few for a burst of new connections (the
// ones dropped wait a second for their SYN to be sent again).
constexpr int kListenBacklog = 1024;

// Pages made at once. Each holds one database session at a time; more pages at once than the data
// layer keeps idle sessions (16 per connection string) would close and reopen sessions on every
// request, so the rest wait their turn.
constexpr std::ptrdiff_t kConcurrentPages = 12;
// Password checks at once (each a deliberately slow key derivation); a sign-in beyond them is told to
// try again, so that guessing never takes the workers that serve signed-in staff.
constexpr std::ptrdiff_t kConcurrentPasswordChecks = 2;

// The files a visitor who has not signed in may fetch: the sign-in page's own style.
bool OpenWithoutSignIn(std::string_view path) { return path == "/common/site.css"; }

// Who made the current request, for its access log line.
thread_local std::string current_user = "-";

class SiteServer : public httplib::Server {
 public:
  // Calling listen again on a socket that already listens changes its backlog. Needs a bound
  // socket, so Bind calls it last.
  void WidenBacklog() { ::listen(svr_sock_, kListenBacklog); }

  ConnectionLimits limits;
  const TlsContext* tls = nullptr;
  std::atomic<bool> stopping{false};
  std::function<void(const std::string&, int)> refused;

 private:
  // Every connection through SiteConnection: the site's bounds on the head and body, TLS, and an
  // end to idle keep-alive connections when the server stops.
  bool process_and_close_socket(socket_t sock) override {
    {
      SiteConnection connection(sock, limits, tls, stopping, refused);
      if (connection.Open()) {
        const std::function<void(httplib::Request&)> no_setup;
        for (size_t served = 0; served < kKeepAliveRequests; ++served) {
          if (stopping.load() || !connection.WaitForRequest()) break;
          connection.BeginRequest();
          bool closed = false;
          const bool last = served + 1 == kKeepAliveRequests || stopping.load();
          const bool ok = process_request(connection, last, closed, no_setup);
          if (!ok || closed || last || connection.finished()) break;
        }
      }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
  }
};

// Listening without SO_REUSEPORT (which the library sets by default): a second server on a port in
// use fails to bind instead of sharing its connections. SO_REUSEADDR only lets a restart bind while
// old connections are in TIME_WAIT; on Linux it never lets two sockets listen on one port.
void ListenAlone(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Returns the first cookie of that name, or "" when there is none, which Find then answers with a
// new session. In "a=1; tb_session=ab" the first pair ends at the semicolon, the blank before the
// second is dropped, and the result is "ab".
std::string CookieValue(const httplib::Request& request, std::string_view name) {
  const std::string header = request.get_header_value("Cookie");
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string_view pair(header.data() + at, end - at);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    // Requiring '=' right after the name keeps a longer name such as tb_session2 from matching.
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    at = end + 1;
  }
  return {};
}

// A field of a post's body (URL-encoded or multipart), never of its query string.
std::string BodyField(const httplib::Request& request, const std::string& name) {
  if (request.is_multipart_form_data()) {
    return request.has_file(name.c_str()) ? request.get_file_value(name.c_str()).content : std::string();
  }
  const std::string& body = request.body;
  size_t at = 0;
  while (at <= body.size()) {
    size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    std::string_view pair(body.data() + at, end - at);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
      return httplib::detail::decode_url(std::string(pair.substr(name.size() + 1)), true);
    }
    at = end + 1;
  }
  return {};
}

std::string ErrorBody(std::string_view message) { return "<p class=\"error\">" + Escape(message) + "</p>\r\n"; }

std::string_view StatusTitle(int status) {
  switch (status) {
    case 400:
      return "The request could not be used";
    case 403:
      return "Refused";
    case 404:
      return "Not found";
    case 413:
      return "Too large";
    case 421:
      return "Not this site";
    case 429:
      return "Too many attempts";
    default:
      return status >= 500 ? "Something went wrong" : "Refused";
  }
}

// The host part of a Host header ("name", "1.2.3.4", "[::1]") and its port (-1 when none).
void SplitHost(const std::string& header, std::string& host, int& port) {
  port = -1;
  host = header;
  size_t colon = std::string::npos;
  if (!header.empty() && header.front() == '[') {
    const size_t close = header.find(']');
    if (close == std::string::npos) return;
    host = header.substr(1, close - 1);
    if (close + 1 < header.size() && header[close + 1] == ':') colon = close + 1;
  } else {
    colon = header.rfind(':');
    if (colon != std::string::npos) host = header.substr(0, colon);
  }
  if (colon != std::string::npos) {
    const std::string digits = header.substr(colon + 1);
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    port = (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) ? value : -2;
  }
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
}

bool IsAddressLiteral(const std::string& host) {
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

bool IsWildcard(const std::string& host) { return host == "0.0.0.0" || host == "::" || host.empty(); }

std::string Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const int millis =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return text;
}

}  // namespace

bool IsLoopback(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::u16string SqliteConnectionString(const std::string& path) {
  std::u16string text = FromUtf8(path);
  // The comparison after a round trip through UTF-16 refuses bytes that are not valid UTF-8, which
  // would otherwise name a different file. A double quote would end the quoted form below early.
  // The view is given its length of 2 because its second character is NUL. Refusing an empty path
  // also makes front() and back() valid below.
  if (path.empty() || ToUtf8(text) != path ||
      text.find_first_of(std::u16string_view(u"\"\0", 2)) != std::u16string::npos) {
    throw std::invalid_argument("the database path cannot be used: " + path);
  }
  // A path with ';' or edge blanks is quoted so that the connection string keeps it whole.
  const bool quote = text.find(u';') != std::u16string::npos || text.front() == u' ' || text.back() == u' ';
  // For example, /data/a;b.db becomes Data Source="/data/a;b.db"; without quotes the value would
  // end at the semicolon.
  return u"Provider=SQLite;Data Source=" + (quote ? u"\"" + text + u"\"" : text);
}

std::optional<std::string> DatabaseFileOf(const std::u16string& connection_string) {
  std::optional<data::ConnectionString> parsed;
  try {
    parsed = data::ConnectionString::Parse(connection_string);
  } catch (const Error& error) {
    throw std::invalid_argument("the database connection string cannot be used: " + ToUtf8(error.description()) +
                                " (error " + std::to_string(error.number()) + ")");
  }
  std::optional<std::u16string> file = parsed->EmbeddedFile();
  if (parsed->provider() == data::ProviderKind::kSqlite && !file) {
    throw std::invalid_argument("the database connection string names no Data Source (add Data Source=PATH)");
  }
  if (!file) return std::nullopt;
  return ToUtf8(*file);
}

std::u16string DatabaseConnectionString(const std::string& value) {
  if (value.find('=') == std::string::npos) return SqliteConnectionString(value);
  std::u16string text = FromUtf8(value);
  if (ToUtf8(text) != value) throw std::invalid_argument("the database connection string is not UTF-8 text");
  DatabaseFileOf(text);  // refuses what the data layer would refuse at the first page
  return text;
}

class Site::Impl {
 public:
  Impl(Site& site, std::ostream& log) : site_(site), log_(log) {}

  void Log(const std::string& line) {
    std::string text;
    if (site_.options_.log_format == SiteOptions::LogFormat::kJson) {
      text = nlohmann::json{{"time", Now()}, {"message", line}}.dump(-1, ' ', false,
                                                                     nlohmann::json::error_handler_t::replace);
    } else {
      text = "tarnbeck serve: " + line;
    }
    text += '\n';  // one write per line, also on an unbuffered stream
    std::lock_guard lock(log_mutex_);
    log_.write(text.data(), static_cast<std::streamsize>(text.size())).flush();
  }
  // The access log line of one answered request: no query, form values or secrets in it.
  void Access(const std::string& client, const std::string& method, const std::string& path, int status) {
    RequestClock& clock = CurrentRequestClock();
    const double millis =
        clock.started_set
            ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clock.started).count()
            : 0.0;
    clock.started_set = false;
    const std::string user = current_user;
    current_user = "-";
    std::string text;
    if (site_.options_.log_format == SiteOptions::LogFormat::kJson) {
      text = nlohmann::json{{"time", Now()}, {"client", client}, {"method", method},
                            {"path", path},  {"status", status}, {"duration_ms", std::round(millis * 1000) / 1000},
                            {"user", user}}
                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
      char duration[32];
      std::snprintf(duration, sizeof duration, "%.3fms", millis);
      std::string shown_path;
      for (unsigned char c : path) {
        // One line per request whatever the path holds.
        if (c < 0x20 || c == 0x7F || c == ' ') {
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "%%%02X", c);
          shown_path += escaped;
        } else {
          shown_path += static_cast<char>(c);
        }
      }
      text = Now() + " " + client + " " + method + " " + shown_path + " " + std::to_string(status) + " " + duration +
             " " + user;
    }
    text += '\n';  // one write per line, also on an unbuffered stream
    std::lock_guard lock(log_mutex_);
    log_.write(text.data(), static_cast<std::streamsize>(text.size())).flush();
  }

  // Whether the request's Host names this site: the listening address (any address literal when it
  // listens on all of them), "localhost" on loopback, or a public name; the port, when given, must
  // be the listening one (a public name may carry any: a proxy's own).
  bool HostAccepted(const httplib::Request& request) const {
    if (!request.has_header("Host")) return true;  // HTTP/1.0: no name a page could have rebound
    std::string host;
    int port = -1;
    SplitHost(request.get_header_value("Host"), host, port);
    if (port == -2 || host.empty()) return false;
    for (const std::string& name : public_names_) {
      if (host == name) return true;
    }
    if (port != -1 && port != port_.load()) return false;
    const std::string& bound = site_.options_.host;
    if (IsWildcard(bound)) return IsAddressLiteral(host);
    if (host == bound) return true;
    return host == "localhost" && IsLoopback(bound);
  }

  void SetSessionCookie(httplib::Response& response, const Session& session) const {
    response.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + session.id + "; Path=/; HttpOnly; " +
                                          (secure_cookie_ ? "Secure; " : "") + "SameSite=Strict");
  }

  void Dispatch(const Route& route, const httplib::Request& request, httplib::Response& response);
  void SignIn(const httplib::Request& request, httplib::Response& response, Session& session);
  void Healthz(httplib::Response& response);
  void AddRoutes();

  Site& site_;
  std::ostream& log_;
  std::mutex log_mutex_;
  std::atomic<uint64_t> incidents_{0};
  std::atomic<int> port_{0};
  std::vector<std::string> public_names_;
  bool secure_cookie_ = false;
  std::unique_ptr<TlsContext> tls_;
  PageGate pages_{kConcurrentPages};  // sleepers woken in arrival order
  std::counting_semaphore<kConcurrentPasswordChecks> password_checks_{kConcurrentPasswordChecks};
  LoginThrottle throttle_{5, 50, std::chrono::seconds(60), SiteTables::ForServer(site_.connection_string_)};
  // Pages ask for a sign-in: a staff password was configured or the database holds staff accounts.
  bool require_sign_in_ = false;
  // The hash an unknown user name is checked against (made when sign-ins are asked for).
  std::optional<StaffPassword> unknown_account_;
  SiteServer server_;
  Routes routes_;
};

void Site::Impl::SignIn(const httplib::Request& request, httplib::Response& response, Session& session) {
  auto answer = [&](int status, std::string_view message) {
    response.status = status;
    response.set_content(Page(StatusTitle(status), ErrorBody(message)), "text/html; charset=utf-8");
  };
  if (!require_sign_in_) {
    response.status = 303;
    response.set_header("Location", "/members/search");
    return;
  }
  bool overall = false;
  if (const int64_t wait = throttle_.Wait(request.remote_addr, overall); wait > 0) {
    response.set_header("Retry-After", std::to_string(wait));
    answer(429,
           overall
               ? "Too many failed sign-ins on this site just now. Try again in " + std::to_string(wait) + " seconds."
               : "Too many failed sign-ins from this address. Try again in " + std::to_string(wait) + " seconds.");
    return;
  }
  if (!password_checks_.try_acquire()) {
    response.set_header("Retry-After", "1");
    answer(503, "The site is checking other sign-ins. Try again in a moment.");
    return;
  }
  bool right = false;
  // Without a name, the password is the first account's: the shared password of before.
  std::string user = BodyField(request, "user");
  if (user.empty()) user = kFirstStaffName;
  {
    struct Release {
      std::counting_semaphore<kConcurrentPasswordChecks>& checks;
      ~Release() { checks.release(); }
    } release{password_checks_};
    try {
      EnterRequestContext(site_.connection_string_, site_.options_.text_id, request.remote_addr,
                          site_.cache_.Current());
      std::optional<StaffPassword> account = StaffAccount(user, &user);
      // An unknown name costs the same derivation as a known one, so that the answer's time does not
      // tell which names exist.
      right = (account ? *account : *unknown_account_).Verify(BodyField(request, "password")) && account;
    } catch (const std::exception& error) {
      Log("a sign-in could not read the staff accounts: " + std::string(error.what()));
      answer(503, "The site cannot check sign-ins just now. Try again in a moment.");
      return;
    }
  }
  if (!right) {
    throttle_.Failed(request.remote_addr);
    bool throttled_now = false;
    if (throttle_.Wait(request.remote_addr, throttled_now) > 0) {
      Log("sign-ins from " + request.remote_addr + " are paused after repeated failures");
    } else {
      Log("a sign-in from " + request.remote_addr + " was refused");
    }
    answer(403, "That user name and password do not match a staff account.");
    return;
  }
  session = site_.sessions_.SignIn(session.id, user);
  SetSessionCookie(response, session);
  current_user = user;
  response.status = 303;
  response.set_header("Location", "/members/search");
}

void Site::Impl::Healthz(httplib::Response& response) {
  response.set_header("Cache-Control", "no-store");
  PageGate::Slot page_slot(pages_);
  try {
    EnterRequestContext(site_.connection_string_, site_.options_.text_id, "127.0.0.1", site_.cache_.Current());
    if (QueryRows(u"SELECT 1 AS answer").size() == 1) {
      response.set_content("ok\n", "text/plain; charset=utf-8");
      return;
    }
  } catch (const std::exception& error) {
    Log("health check: the database did not answer: " + std::string(error.what()));
  }
  response.status = 503;
  response.set_content("the database does not answer\n", "text/plain; charset=utf-8");
}

void Site::Impl::Dispatch(const Route& route, const httplib::Request& request, httplib::Response& response) {
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("X-Frame-Options", "DENY");
  response.set_header("Referrer-Policy", "same-origin");
  response.set_header("Cache-Control", "no-store");
  bool created = false;
  Session session = site_.sessions_.Find(CookieValue(request, kSessionCookie), created);
  if (created) {
    SetSessionCookie(response, session);
  }
  if (session.signed_in) current_user = session.user;
  auto fail = [&](int status, std::string_view message) {
    response.status = status;
    response.set_content(Page(StatusTitle(status), ErrorBody(message)), "text/html; charset=utf-8");
  };
  if (require_sign_in_ && !session.signed_in && route.path != "/login") {
    if (!route.post) {
      response.status = 303;
      response.set_header("Location", "/login");
    } else {
      fail(403, "Sign in first.");
    }
    return;
  }
  if (route.post && !SameToken(BodyField(request, "_token"), session.token)) {
    fail(403,
         "This form did not come from this site's own page, or its session has ended. Open the page again and "
         "send the form from there.");
    return;
  }
  if (route.post && route.path == "/login") {
    SignIn(request, response, session);  // without a page slot: a guess never waits for, or holds, one
    return;
  }
  PageGate::Slot page_slot(pages_);
  try {
    std::shared_ptr<Object> address = EnterRequestContext(site_.connection_string_, site_.options_.text_id,
                                                          request.remote_addr, site_.cache_.Current());
    // A removed account's sessions end with its next request.
    if (session.signed_in && !StaffAccountExists(session.user)) {
      site_.sessions_.End(session.id);
      Log("the session of " + session.user + ", whose staff account is gone, was ended");
      if (route.post) {
        fail(403, "Your staff account has been removed; nothing was stored.");
      } else {
        response.status = 303;
        response.set_header("Location", "/login");
      }
      return;
    }
    PageRequest page(request, response, session, std::move(address), site_.render_key_, site_.options_.cpd_template,
                     site_.render_signing_key_);
    route.handler(page);
    if (page.session().id != session.id) {
      SetSessionCookie(response, page.session());
    }
  } catch (const PageError& error) {
    fail(error.status(), error.what());
    if (route.post) {
      Log("refused " + request.method + " " + request.path + " from " + request.remote_addr + ": " + error.what());
    }
  } catch (const NothingStored& error) {
    uint64_t incident = ++incidents_;
    Log("incident " + std::to_string(incident) + ": " + request.method + " " + request.path +
        ": nothing stored: " + error.what());
    fail(500, "Nothing was stored: the save failed as a whole and was logged as incident " + std::to_string(incident) +
                  ". Send the form again.");
  } catch (const std::exception& error) {
    uint64_t incident = ++incidents_;
    Log("incident " + std::to_string(incident) + ": " + request.method + " " + request.path + ": " + error.what());
    fail(500, "The page could not be made. The failure was logged as incident " + std::to_string(incident) + ".");
  }
}

void Site::Impl::AddRoutes() {
  for (const StaticFile& file : StaticFiles()) {
    server_.Get(std::string(file.path), [this, file](const httplib::Request& request, httplib::Response& response) {
      response.set_header("X-Content-Type-Options", "nosniff");
      if (require_sign_in_ && !OpenWithoutSignIn(file.path)) {
        bool created = false;
        const Session session = site_.sessions_.Find(CookieValue(request, kSessionCookie), created);
        if (!session.signed_in) {
          response.status = 303;
          response.set_header("Location", "/login");
          response.set_header("Cache-Control", "no-store");
          return;
        }
        current_user = session.user;
        // Behind the password, a shared cache must not keep it for others.
        response.set_header("Cache-Control", "private, max-age=3600");
      } else {
        response.set_header("Cache-Control", "max-age=3600");
      }
      response.set_content(file.body.data(), file.body.size(), std::string(file.content_type).c_str());
    });
  }
  server_.Get("/healthz", [this](const httplib::Request&, httplib::Response& response) { Healthz(response); });
  routes_.Get("/", [](PageRequest& page) { page.Redirect("/members/search"); });
  routes_.Get("/login", [this](PageRequest& page) {
    if (!require_sign_in_ || page.session().signed_in) {
      page.Redirect("/members/search");
      return;
    }
    page.Html("Sign in",
              "<form method=\"post\" action=\"/login\">\r\n" + TokenField(page.session().token) +
                  "\r\n<p><label for=\"user\">User name:</label> <input id=\"user\" name=\"user\" "
                  "autocomplete=\"username\" autofocus></p>\r\n<p><label for=\"password\">Password:</label> <input "
                  "type=\"password\" id=\"password\" name=\"password\" autocomplete=\"current-password\"></p>\r\n"
                  "<p><button type=\"submit\">Sign in</button></p>\r\n</form>\r\n");
  });
  routes_.Post("/login", [](PageRequest&) {});  // answered by Dispatch (SignIn)
  AddMemberPages(routes_);
  AddSearchPages(routes_);
  AddAddressPages(routes_);
  AddPostcodeLookup(routes_);
  AddNewMemberPages(routes_);
  AddNewOrganisationPages(routes_);
  AddMailMergePages(routes_);
  AddReportPages(routes_);
  AddCpdStatementPage(routes_);
  AddPersonEditPages(routes_);
  AddOrganisationEditPages(routes_);
  AddTelephonePages(routes_);
  AddEmailPages(routes_);
  AddContactPages(routes_);
  for (const Route& route : routes_.all()) {
    auto handler = [this, &route](const httplib::Request& request, httplib::Response& response) {
      Dispatch(route, request, response);
    };
    if (route.post) {
      server_.Post(route.path, handler);
    } else {
      server_.Get(route.path, handler);
    }
  }
  server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    current_user = "-";
    // Ranges are not served: every answer is small, and a list of overlapping ranges would multiply
    // one small request into a large answer. (The request is the library's own non-const object.)
    const_cast<httplib::Request&>(request).ranges.clear();
    if (request.path != "/healthz" && !HostAccepted(request)) {
      response.status = 421;
      response.set_content(
          Page(StatusTitle(421), ErrorBody("This site does not answer to the name this request was sent to.")),
          "text/html; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    Access(request.remote_addr, request.method, request.path, response.status);
  });
  server_.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        std::string message = response.status == 404   ? "There is no page at this address."
                              : response.status == 413 ? "The request is larger than this site accepts."
                              : response.status == 416 ? "This site does not serve ranges."
                                                       : "The request could not be served.";
        response.set_content(Page(StatusTitle(response.status), ErrorBody(message)), "text/html; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }));
  server_.set_exception_handler(
      [this](const httplib::Request& request, httplib::Response& response, std::exception_ptr) {
        uint64_t incident = ++incidents_;
        Log("incident " + std::to_string(incident) + ": " + request.method + " " + request.path +
            ": an exception outside the pages");
        response.status = 500;
        response.set_content(
            Page(StatusTitle(500), ErrorBody("The failure was logged as incident " + std::to_string(incident) + ".")),
            "text/html; charset=utf-8");
      });
}

Site::Site(SiteOptions options, std::ostream& log)
    : options_(std::move(options)),
      connection_string_(options_.connection_string),
      database_file_(DatabaseFileOf(connection_string_)),
      cache_(connection_string_, database_file_),
      sessions_(options_.session_idle, 10000, SiteTables::ForServer(connection_string_)) {
  if (options_.port < 0 || options_.port > 65535) {
    throw std::invalid_argument("the port " + std::to_string(options_.port) +
                                " is not one of 0 to 65535 (0: any free port)");
  }
  if (options_.tls_cert.empty() != options_.tls_key.empty()) {
    throw std::invalid_argument("TLS needs both --tls-cert FILE and --tls-key FILE");
  }
  const bool tls = !options_.tls_cert.empty();
  if (!IsLoopback(options_.host) && !tls && !options_.behind_proxy) {
    throw std::invalid_argument("refusing to listen on " + options_.host +
                                ", which is not a loopback address, over plain HTTP: the staff password and the "
                                "session cookie would travel unencrypted. Give --tls-cert FILE --tls-key FILE, or "
                                "--behind-proxy when a proxy in front of the site terminates TLS");
  }
  struct stat info {};
  if (database_file_ && (stat(database_file_->c_str(), &info) != 0 || !S_ISREG(info.st_mode))) {
    // A connection string of more than the file is named too, last (a masked password's value runs to
    // the next ';').
    std::string named_by = "; it is the Data Source of " + host::MaskPasswords(ToUtf8(connection_string_));
    try {
      if (connection_string_ == SqliteConnectionString(*database_file_)) named_by.clear();
    } catch (const std::invalid_argument&) {
      // A file name that only a connection string of its own can carry: named by it.
    }
    throw std::invalid_argument("no database file at " + *database_file_ +
                                " (`tarnbeck db init PATH --demo` makes one)" + named_by);
  }
  impl_ = std::make_unique<Impl>(*this, log);
  if (tls) impl_->tls_ = std::make_unique<TlsContext>(options_.tls_cert, options_.tls_key);
  impl_->secure_cookie_ = tls || options_.behind_proxy;
  for (std::string name : options_.public_names) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    impl_->public_names_.push_back(name);
  }
  cache_.Load();
  EnterRequestContext(connection_string_, options_.text_id, "127.0.0.1", cache_.Current());
  EnsureSubmissionTable();
  EnsureStaffTables();
  if (options_.password && AdoptSharedPassword(options_.password->Line())) {
    impl_->Log("the staff password became the password of the staff account \"" + std::string(kFirstStaffName) +
               "\" (`tarnbeck staff` manages the accounts)");
  }
  impl_->require_sign_in_ = options_.password.has_value() || StaffAccountCount() > 0;
  if (impl_->require_sign_in_) impl_->unknown_account_ = StaffPassword::Parse(HashStaffPassword(RandomHex(16)));
  if (!IsLoopback(options_.host) && !impl_->require_sign_in_) {
    throw std::invalid_argument("refusing to listen on " + options_.host +
                                ", which is not a loopback address, without staff accounts (`tarnbeck staff add NAME "
                                "--db PATH` makes one; or set SitePasswordHash, which `tarnbeck serve --hash-password` "
                                "makes)");
  }
  render_key_ =
      !options_.render_key.empty() ? options_.render_key : GetSettingOr("SiteRenderHashKey", FromUtf8(RandomHex(16)));
  render_signing_key_ = !options_.render_signing_key.empty() ? options_.render_signing_key
                                                             : GetSettingOr("RenderUrlSigningKey", std::u16string());
  if (render_signing_key_.empty()) render_signing_key_ = FromUtf8(RandomHex(32));
  int threads = options_.threads > 0 ? options_.threads
                                     : std::max(kMinThreads, 2 * static_cast<int>(std::thread::hardware_concurrency()));
  impl_->server_.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  impl_->server_.set_payload_max_length(options_.max_body);
  impl_->server_.set_socket_options(ListenAlone);
  impl_->server_.limits = options_.limits;
  impl_->server_.tls = impl_->tls_.get();
  impl_->server_.refused = [this](const std::string& client, int status) { impl_->Access(client, "-", "-", status); };
  impl_->AddRoutes();
}

// Defined here because destroying impl_ needs the complete Impl.
Site::~Site() = default;

int Site::Bind() {
  int port = options_.port;
  if (port == 0) {
    port = impl_->server_.bind_to_any_port(options_.host);
    if (port < 0) port = 0;
  } else if (!impl_->server_.bind_to_port(options_.host, port)) {
    port = 0;
  }
  if (port == 0) {
    throw std::runtime_error("cannot listen on " + options_.host + " port " + std::to_string(options_.port));
  }
  impl_->server_.WidenBacklog();
  impl_->port_ = port;
  return port;
}

bool Site::Run() {
  const bool served = impl_->server_.listen_after_bind();
  // Every worker has finished its request; the idle sessions close, so the engine checkpoints and the
  // database file alone holds every write.
  data::ClearSessionPool();
  return served;
}

void Site::Stop() {
  impl_->server_.stopping = true;
  impl_->server_.stop();
}

bool Site::Secure() const { return impl_->secure_cookie_; }

std::vector<std::pair<bool, std::string>> Site::RoutePaths() const {
  std::vector<std::pair<bool, std::string>> paths;
  for (const Route& route : impl_->routes_.all()) paths.emplace_back(route.post, route.path);
  return paths;
}

}  // namespace tarnbeck::site
