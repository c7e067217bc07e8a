// Site: the demo membership site over one database, served by cpp-httplib on a pool of worker
// threads. Each request sets its thread's context before the page runs (RequestContext), so the
// library's per-thread state never carries one request's values into another.
//
// Safe by default: it binds to loopback; any other address is refused unless a staff password is
// configured, which then guards every page and file but the sign-in page's style, and the site either
// speaks TLS itself or is told it sits behind a proxy that does. The listening socket is never shared
// with another process. Requests are answered only for the Host names the site is reached by (421
// otherwise), within the bounds of ConnectionLimits; Range headers are ignored. Every post must carry
// its session's form token in its body; failed sign-ins are throttled. Failures are logged and shown
// to the visitor only as an incident number; every request gets an access log line.
//
// Thread rules: Bind, Run and Stop may be called from different threads (Run blocks until Stop, lets
// the requests in flight finish, then closes the idle database sessions so that the engine
// checkpoints). Stop may be called from any thread but not from a signal handler.
#ifndef TARNBECK_SITE_SITE_H_
#define TARNBECK_SITE_SITE_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "site/connection.h"
#include "site/host_cache.h"
#include "site/login_throttle.h"
#include "site/sessions.h"
#include "site/staff_password.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace tarnbeck::site {

struct SiteOptions {
  // The membership database: a connection string (DatabaseConnectionString makes one from `--db`).
  // The site reaches the database only through it.
  std::u16string connection_string;
  std::string host = "127.0.0.1";
  // 0: any free port (Bind returns it); 0 to 65535.
  int port = 8080;
  // Further Host names the site answers to (a name in DNS, the proxy's public name); the listening
  // address, and "localhost" on loopback, are always accepted.
  std::vector<std::string> public_names;
  // PEM files: with both, the site speaks only TLS.
  std::string tls_cert;
  std::string tls_key;
  // A proxy in front terminates TLS: the session cookie is marked Secure.
  bool behind_proxy = false;
  // The access log's form: one text line or one JSON object per request.
  enum class LogFormat { kText, kJson } log_format = LogFormat::kText;
  ConnectionLimits limits;
  // A signed-in session ends after this long without a request.
  std::chrono::seconds session_idle = std::chrono::hours(8);
  // Worker threads, each serving one connection at a time; 0: two per processor, at least 32.
  int threads = 0;
  // The text set of the page texts.
  int32_t text_id = 1;
  // When set, every page asks for this password first.
  std::optional<StaffPassword> password;
  // The key of the render URLs' check sums; empty: the setting SiteRenderHashKey, else a random key
  // made at start (the render page is this site's own, so no other party needs it).
  std::u16string render_key;
  // The key the site signs its render URLs with; empty: the setting RenderUrlSigningKey, else a
  // random key made at start. The render page refuses an unsigned URL.
  std::u16string render_signing_key;
  // The Word template of the CPD statement (.dotx or .docx).
  std::string cpd_template;
  // Largest request body accepted (bytes); larger ones get 413.
  size_t max_body = 64 * 1024;
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopback(const std::string& host);

// The connection string of the embedded database at `path`. Throws std::invalid_argument for a path
// the connection string cannot carry.
std::u16string SqliteConnectionString(const std::string& path);

// The connection string `--db VALUE` names: VALUE itself when it holds '=' (a connection string:
// "Provider=SQLite;Data Source=PATH", "Driver={PostgreSQL Unicode};Server=...", a DSN), else the
// embedded database at the path VALUE (SqliteConnectionString; a path holding '=' is given as
// Provider=SQLite;Data Source="PATH"). Throws std::invalid_argument, with the data layer's error
// number and message, for a string that is malformed or names no engine the library has.
std::u16string DatabaseConnectionString(const std::string& value);

// The embedded database file `connection_string` names (its Data Source); nullopt for an engine on a
// server. Throws std::invalid_argument as DatabaseConnectionString does.
std::optional<std::string> DatabaseFileOf(const std::u16string& connection_string);

class Site {
 public:
  // Throws std::invalid_argument when the options are refused (a port outside 0 to 65535, a
  // non-loopback host without a password or without TLS or --behind-proxy, unusable TLS files, a
  // connection string DatabaseConnectionString would refuse, an embedded database file that does not
  // exist), and the database's errors when the page texts and settings cannot be read (a server that
  // does not answer, a login refused).
  Site(SiteOptions options, std::ostream& log);
  ~Site();

  // Binds the listening socket (no address or port sharing); returns the port really bound. Throws
  // std::runtime_error "cannot listen on HOST port N" when it cannot.
  int Bind();
  // Serves until Stop; false when the server failed.
  bool Run();
  void Stop();
  // Whether the session cookie carries Secure (TLS, or behind a proxy).
  bool Secure() const;
  // The site's pages as its route table holds them: method (true for POST) and path.
  std::vector<std::pair<bool, std::string>> RoutePaths() const;

  HostCache& cache() { return cache_; }
  SessionStore& sessions() { return sessions_; }

 private:
  class Impl;
  SiteOptions options_;
  std::u16string connection_string_;
  // The embedded engine's file; none for an engine on a server.
  std::optional<std::string> database_file_;
  std::u16string render_key_;
  std::u16string render_signing_key_;
  HostCache cache_;
  SessionStore sessions_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_SITE_H_
