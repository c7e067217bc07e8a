// Fuzz entry point for the demo site's request handling: query strings, cookies, url-encoded and
// multipart form bodies sent to every page of a site served over a fresh demo database. Built by
// scripts/fuzz.
// Input: byte 0 picks the page (GET or POST), byte 1 holds flags (bit 0: the session's cookie, bit 1:
// its form token, bit 2: a multipart body, bit 3: that body as given rather than built from fields,
// bit 4: '~' stands for the markup "\"'<tbx>"), bytes 2 and 3 the lengths of the query string and
// the cookie header's extra text; the rest is the body. In built forms "&" separates fields and "="
// names them.
// Checks: every request is answered with a status of its own (never 5xx, never an incident in the
// log); a post without its session's token changes nothing in the database; markup sent in never
// comes back as markup.
// TARNBECK_FUZZ_TRACE set in the environment prints every request with its status line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/db_command.h"
#include "site/site.h"

namespace {

void Check(bool condition, const std::string& what) {
  if (!condition) {
    std::fprintf(stderr, "site_request_fuzz: %s\n", what.c_str());
    std::abort();
  }
}


// One request over a new loopback connection; the whole answer (the server closes it).
std::string Exchange(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  Check(fd >= 0, "no socket");
  timeval timeout{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Check(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "no connection");
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may answer (413) before reading everything
    sent += static_cast<size_t>(n);
  }
  std::string answer;
  char buffer[16384];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return answer;
}

struct Target {
  bool post;
  std::string path;
};

// The site, its session cookie and form token, and a connection that sees the database's changes.
struct Fixture {
  std::filesystem::path dir;
  std::ostringstream log;
  std::unique_ptr<tarnbeck::site::Site> site;
  int port = 0;
  std::vector<Target> targets;  // every route of the site, and a path none answers
  std::string cookie;
  std::string token;
  sqlite3* db = nullptr;

  Fixture() {
    char pattern[] = "/tmp/tarnbeck-site-fuzz-XXXXXX";
    Check(::mkdtemp(pattern) != nullptr, "no temporary directory");
    dir = pattern;
    static std::filesystem::path made;
    made = dir;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    const std::string path = (dir / "site.db").string();
    std::ostringstream out, err;
    Check(tarnbeck::host::RunDbInit(path, true, false, out, err) == 0, "no demo database: " + err.str());
    tarnbeck::site::SiteOptions options;
    options.connection_string = tarnbeck::site::SqliteConnectionString(path);
    options.port = 0;
    options.threads = 4;
    options.cpd_template = (std::filesystem::path(__FILE__).parent_path().parent_path() / "examples" /
                            "cpd_template.dotx")
                               .string();
    site = std::make_unique<tarnbeck::site::Site>(options, log);
    port = site->Bind();
    for (const auto& [post, path] : site->RoutePaths()) targets.push_back({post, path});
    targets.push_back({false, "/no/such/page"});
    std::thread([this] { site->Run(); }).detach();
    const std::string page =
        Exchange(port, "GET /members/new HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    std::smatch match;
    Check(std::regex_search(page, match, std::regex("Set-Cookie: (tb_session=[0-9a-f]+)")), "no session cookie");
    cookie = match[1];
    Check(std::regex_search(page, match, std::regex("name=\"_token\" value=\"([0-9a-f]+)\"")), "no form token");
    token = match[1];
    Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "database not opened");
  }

  // Counts the commits of other connections.
  long long DataVersion() {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &statement, nullptr);
    long long version = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return version;
  }
};

Fixture& TheFixture() {
  static Fixture* fixture = new Fixture();  // lives as long as the process: the server thread uses it
  return *fixture;
}

// `text` with the bytes a request target cannot hold percent-encoded; '&', '=', '%' and '+' stay.
std::string TargetSafe(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("-_.~&=%+").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A multipart body of the fields of `fields` ("name=value&..."), with the token first when given.
std::string Multipart(std::string_view fields, const std::string& token, std::string_view boundary) {
  std::string out;
  auto part = [&](std::string_view name, std::string_view value) {
    out += "--" + std::string(boundary) + "\r\nContent-Disposition: form-data; name=\"" + std::string(name) +
           "\"\r\n\r\n" + std::string(value) + "\r\n";
  };
  if (!token.empty()) part("_token", token);
  size_t at = 0;
  while (at <= fields.size()) {
    size_t end = fields.find('&', at);
    if (end == std::string_view::npos) end = fields.size();
    std::string_view field = fields.substr(at, end - at);
    size_t equals = field.find('=');
    std::string name(field.substr(0, equals));
    for (char& c : name) {
      if (c == '"' || c == '\r' || c == '\n') c = '_';
    }
    part(name, equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1));
    at = end + 1;
  }
  return out + "--" + std::string(boundary) + "--\r\n";
}

std::string Marked(std::string_view text, bool mark) {
  std::string out;
  for (char c : text) {
    if (mark && c == '~') {
      out += "\"'<tbx>";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Fixture& fixture = TheFixture();
  const Target& target = fixture.targets[data[0] % fixture.targets.size()];
  const uint8_t flags = data[1];
  const bool with_cookie = flags & 1;
  const bool with_token = (flags & 2) && with_cookie;
  const bool multipart = flags & 4;
  const bool raw_multipart = flags & 8;
  const bool mark = flags & 16;
  std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
  std::string query(rest.substr(0, data[2]));
  rest.remove_prefix(query.size());
  std::string cookie_extra(rest.substr(0, data[3]));
  rest.remove_prefix(cookie_extra.size());
  std::string body = Marked(rest, mark);
  query = Marked(query, mark);
  for (char& c : cookie_extra) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }

  std::string request = std::string(target.post ? "POST " : "GET ") + target.path;
  if (!query.empty()) request += "?" + TargetSafe(query);
  request += " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  std::string cookie = with_cookie ? fixture.cookie : std::string();
  if (!cookie_extra.empty()) cookie += (cookie.empty() ? "" : "; ") + cookie_extra;
  if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
  if (target.post) {
    const std::string token = with_token ? fixture.token : std::string();
    if (multipart) {
      constexpr std::string_view kBoundary = "tbfuzzboundary";
      if (!raw_multipart) body = Multipart(body, token, kBoundary);
      request += "Content-Type: multipart/form-data; boundary=" + std::string(kBoundary) + "\r\n";
    } else {
      if (!token.empty()) body = "_token=" + token + "&" + body;
      request += "Content-Type: application/x-www-form-urlencoded\r\n";
    }
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  } else {
    request += "\r\n";
  }

  const long long before = fixture.DataVersion();
  const std::string answer = Exchange(fixture.port, request);
  Check(answer.compare(0, 9, "HTTP/1.1 ") == 0 && answer.size() >= 12, "no answer to: " + request);
  const int status = std::atoi(answer.substr(9, 3).c_str());
  if (std::getenv("TARNBECK_FUZZ_TRACE") != nullptr) {
    std::fprintf(stderr, "%s\n-> %s\n", request.c_str(), answer.substr(0, answer.find("\r\n")).c_str());
  }
  Check(status >= 200 && status < 500, "status " + std::to_string(status) + " for: " + request + "\n" + answer);
  Check(fixture.log.str().find("incident") == std::string::npos,
        "an incident: " + fixture.log.str() + "\nfor: " + request);
  if (target.post && !with_token) {
    Check(fixture.DataVersion() == before, "a post without its token changed the database: " + request);
  }
  Check(answer.find("<tbx>") == std::string::npos, "markup came back as markup: " + request + "\n" + answer);
  return 0;
}
