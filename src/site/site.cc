/*
 * Runs the HTTP server and takes each page request through the same gates. The constructor checks
 * the options, loads the cache and registers the routes; Bind must then come before Run, which
 * blocks until Stop. Worker threads call Dispatch, which finds the session, checks sign-in and
 * form token, waits for a page slot, sets the thread's context and calls the route's handler.
 * Static files bypass Dispatch, and two server-wide handlers answer for errors that left no page.
 */
#include "site/site.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <ostream>
#include <semaphore>
#include <stdexcept>
#include <thread>

#include "site/html.h"
#include "site/page.h"
#include "site/request_context.h"
#include "site/static_files.h"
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

// Derives from the library's server to reach its protected listening socket.
class SiteServer : public httplib::Server {
 public:
  // Calling listen again on a socket that already listens changes its backlog. Needs a bound
  // socket, so Bind calls it last.
  void WidenBacklog() { ::listen(svr_sock_, kListenBacklog); }
};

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

void SetSessionCookie(httplib::Response& response, const Session& session) {
  response.set_header("Set-Cookie",
                      std::string(kSessionCookie) + "=" + session.id + "; Path=/; HttpOnly; SameSite=Strict");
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
    default:
      // For example, 405 gives "Refused" and 503 gives "Something went wrong".
      return status >= 500 ? "Something went wrong" : "Refused";
  }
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

// Holds the parts that need httplib, which the header only declares. As a nested class it may use
// Site's private members through site_.
class Site::Impl {
 public:
  Impl(Site& site, std::ostream& log) : site_(site), log_(log) {}

  // Called from several worker threads at once; the mutex keeps lines whole.
  void Log(const std::string& line) {
    std::lock_guard lock(log_mutex_);
    log_ << "tarnbeck serve: " << line << std::endl;
  }

  void Dispatch(const Route& route, const httplib::Request& request, httplib::Response& response);
  void AddRoutes();

  Site& site_;
  std::ostream& log_;
  std::mutex log_mutex_;
  // Atomic because workers count failures concurrently. The first incident is number 1.
  std::atomic<uint64_t> incidents_{0};
  std::counting_semaphore<kConcurrentPages> pages_{kConcurrentPages};
  SiteServer server_;
  Routes routes_;
};

// Runs on a worker thread for each request to a page route. The order matters: the headers are set
// first so that refusals and redirects carry them too, and the session must be known before the
// sign-in and token checks.
void Site::Impl::Dispatch(const Route& route, const httplib::Request& request, httplib::Response& response) {
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("X-Frame-Options", "DENY");
  response.set_header("Referrer-Policy", "same-origin");
  response.set_header("Cache-Control", "no-store");
  bool created = false;
  // An unknown or expired id gives a fresh session that is not signed in, with a new token, so a
  // form from the old session fails the token check below.
  Session session = site_.sessions_.Find(CookieValue(request, kSessionCookie), created);
  if (created) {
    SetSessionCookie(response, session);
  }
  auto fail = [&](int status, std::string_view message) {
    response.status = status;
    response.set_content(Page(StatusTitle(status), ErrorBody(message)), "text/html; charset=utf-8");
  };
  // /login is exempt for both methods, or nobody could sign in. A GET is redirected there; a post
  // gets a 403, since its form data would be lost in a redirect.
  if (site_.options_.password && !session.signed_in && route.path != "/login") {
    if (!route.post) {
      response.status = 303;
      response.set_header("Location", "/login");
    } else {
      fail(403, "Sign in first.");
    }
    return;
  }
  // Applies to the sign-in form as well. A missing field is compared as an empty text.
  if (route.post &&
      !SameToken(request.has_param("_token") ? request.get_param_value("_token") : std::string(), session.token)) {
    fail(403,
         "This form did not come from this site's own page, or its session has ended. Open the page again and "
         "send the form from there.");
    return;
  }
  // Taken after the checks, so refused requests never wait for a slot. The worker thread blocks
  // here while all slots are in use.
  pages_.acquire();
  // Gives the slot back on every way out of the function, including an exception; a lost slot
  // would lower the limit until the site restarts.
  struct Release {
    std::counting_semaphore<kConcurrentPages>& pages;
    ~Release() { pages.release(); }
  } release{pages_};
  try {
    // Must run on this thread and before the handler, because the library keeps its context per
    // thread and the last request's values are still there.
    std::shared_ptr<Object> address = EnterRequestContext(site_.connection_string_, site_.options_.text_id,
                                                          request.remote_addr, site_.cache_.Current());
    PageRequest page(request, response, session, std::move(address), site_.render_key_, site_.options_.cpd_template);
    route.handler(page);
    // The handler may have replaced the session, as a sign-in does. The browser still holds the
    // old id, so it needs a new cookie.
    if (page.session().id != session.id) {
      SetSessionCookie(response, page.session());
    }
  } catch (const PageError& error) {
    // A PageError's message is shown to the visitor, escaped by ErrorBody, under the status it
    // carries. It is not logged here.
    fail(error.status(), error.what());
  } catch (const std::exception& error) {
    // The exception's text goes to the log alone; the visitor sees the number that links to it.
    uint64_t incident = ++incidents_;
    Log("incident " + std::to_string(incident) + ": " + request.method + " " + request.path + ": " + error.what());
    fail(500, "The page could not be made. The failure was logged as incident " + std::to_string(incident) + ".");
  }
}

// Registers static files, then collects the page routes in routes_, and last hands those to the
// server.
void Site::Impl::AddRoutes() {
  for (const StaticFile& file : StaticFiles()) {
    // These need no session or password, so the sign-in page can load them too. Browsers may keep
    // them for an hour. The body is passed with its size, so it may contain NUL bytes.
    server_.Get(std::string(file.path), [file](const httplib::Request&, httplib::Response& response) {
      response.set_header("X-Content-Type-Options", "nosniff");
      response.set_header("Cache-Control", "max-age=3600");
      response.set_content(file.body.data(), file.body.size(), std::string(file.content_type).c_str());
    });
  }
  routes_.Get("/", [](PageRequest& page) { page.Redirect("/members/search"); });
  routes_.Get("/login", [this](PageRequest& page) {
    // With no password configured, or once signed in, there is nothing to ask for.
    if (!site_.options_.password || page.session().signed_in) {
      page.Redirect("/members/search");
      return;
    }
    page.Html("Sign in",
              "<form method=\"post\" action=\"/login\">\r\n" + TokenField(page.session().token) +
                  "\r\n<p><label for=\"password\">Staff password</label> <input type=\"password\" id=\"password\" "
                  "name=\"password\" autofocus> <button type=\"submit\">Sign in</button></p>\r\n</form>\r\n");
  });
  routes_.Post("/login", [this](PageRequest& page) {
    if (!site_.options_.password) {
      page.Redirect("/members/search");
      return;
    }
    if (!site_.options_.password->Verify(page.Param("password"))) {
      Log("a sign-in from " + page.request().remote_addr + " was refused");
      // Dispatch catches this and shows it as a 403 page; the session stays as it was.
      throw PageError(403, "That password is not the staff password.");
    }
    // SignIn drops the old session from the store. Setting the new one on the page is what makes
    // Dispatch send its cookie.
    page.set_session(site_.sessions_.SignIn(page.session().id));
    page.Redirect("/members/search");
  });
  AddMemberPages(routes_);
  AddAddressPages(routes_);
  AddPostcodeLookup(routes_);
  AddNewMemberPages(routes_);
  AddNewOrganisationPages(routes_);
  AddMailMergePages(routes_);
  AddReportPages(routes_);
  AddCpdStatementPage(routes_);
  // The handlers keep references to the routes, so all pages must be added before this loop, and
  // routes_ must stay unchanged while the server runs.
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
  server_.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
        // The library also calls this handler for error statuses set by Dispatch; a body that is
        // already there is kept. What remains are the server's own refusals, such as an unknown
        // path or an oversized body.
        if (!response.body.empty()) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        std::string message = response.status == 404   ? "There is no page at this address."
                              : response.status == 413 ? "The request is larger than this site accepts."
                                                       : "The request could not be served.";
        response.set_content(Page(StatusTitle(response.status), ErrorBody(message)), "text/html; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }));
  // Reached by exceptions that Dispatch does not catch: those thrown before its try block, and
  // those not derived from std::exception.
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

// Members are initialised in the order the header declares them, so options_ is ready when the
// connection string and the cache are built from it. The body reads options_, since the parameter
// has been moved from.
Site::Site(SiteOptions options, std::ostream& log)
    : options_(std::move(options)),
      connection_string_(SqliteConnectionString(options_.db_path)),
      cache_(connection_string_, options_.db_path) {
  if (!IsLoopback(options_.host) && !options_.password) {
    throw std::invalid_argument("refusing to listen on " + options_.host +
                                ", which is not a loopback address, without a staff password (set SitePasswordHash; "
                                "`tarnbeck serve --hash-password` makes one)");
  }
  struct stat info {};
  // stat follows symbolic links, so a link to a database file is accepted; a directory is refused.
  if (stat(options_.db_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw std::invalid_argument("no database file at " + options_.db_path +
                                " (`tarnbeck db init PATH --demo` makes one)");
  }
  cache_.Load();
  // With a random key, render URLs made before a restart no longer match afterwards; the option or
  // the setting keeps them valid.
  render_key_ =
      !options_.render_key.empty() ? options_.render_key : GetSettingOr("SiteRenderHashKey", FromUtf8(RandomHex(16)));
  impl_ = std::make_unique<Impl>(*this, log);
  // With 8 processors this gives 32 threads, with 24 it gives 48. hardware_concurrency may return
  // 0, which also gives 32.
  int threads = options_.threads > 0 ? options_.threads
                                     : std::max(kMinThreads, 2 * static_cast<int>(std::thread::hardware_concurrency()));
  // The server calls this when it starts to listen, and deletes the pool itself.
  impl_->server_.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  impl_->server_.set_payload_max_length(options_.max_body);
  impl_->server_.set_keep_alive_max_count(kKeepAliveRequests);
  // Headers and body go out in separate writes: without this, Nagle holds the body for the ACK.
  impl_->server_.set_tcp_nodelay(true);
  // Ten seconds each, so that a stalled client does not hold its worker for long.
  impl_->server_.set_read_timeout(10);
  impl_->server_.set_write_timeout(10);
  impl_->AddRoutes();
}

// Defined here because destroying impl_ needs the complete Impl.
Site::~Site() = default;

int Site::Bind() {
  int port = options_.port;
  if (port == 0) {
    port = impl_->server_.bind_to_any_port(options_.host);
    // The library reports failure as a negative port here and as false below; both become 0, the
    // one failure mark tested afterwards.
    if (port < 0) port = 0;
  } else if (!impl_->server_.bind_to_port(options_.host, port)) {
    port = 0;
  }
  if (port == 0) {
    throw std::runtime_error("cannot listen on " + options_.host + " port " + std::to_string(options_.port));
  }
  impl_->server_.WidenBacklog();
  return port;
}

// Needs a successful Bind first.
bool Site::Run() { return impl_->server_.listen_after_bind(); }

// Ends the accept loop in which Run blocks.
void Site::Stop() { impl_->server_.stop(); }

}  // namespace tarnbeck::site
