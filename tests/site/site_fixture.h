// SiteTest: a Site over a fresh demo database, served on a free loopback port from a thread of its
// own, with an HTTP client that keeps the session cookie as a browser does.
#ifndef TARNBECK_TESTS_SITE_SITE_FIXTURE_H_
#define TARNBECK_TESTS_SITE_SITE_FIXTURE_H_

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "site/site.h"
#include "support/test_database.h"

namespace tarnbeck::site {

// The text between `begin` and the first `end` after it ("" when either is missing).
inline std::string Between(const std::string& text, const std::string& begin, const std::string& end) {
  size_t start = text.find(begin);
  if (start == std::string::npos) return {};
  start += begin.size();
  size_t stop = text.find(end, start);
  return stop == std::string::npos ? std::string() : text.substr(start, stop - start);
}

class SiteTest : public ::testing::Test {
 protected:
  SiteTest() : db_(testing::WithDemo::kYes) {}
  ~SiteTest() override { StopSite(); }

  void StartSite(SiteOptions options = {}) {
    options.connection_string = SqliteConnectionString(db_.path());
    options.port = 0;
    if (options.threads == 0) options.threads = 4;
    if (options.cpd_template.empty()) options.cpd_template = TARNBECK_SOURCE_DIR "/examples/cpd_template.dotx";
    site_ = std::make_unique<Site>(options, log_);
    port_ = site_->Bind();
    thread_ = std::thread([this] { site_->Run(); });
  }
  void StartSiteIfNeeded() {
    if (!site_) StartSite();
  }
  void StopSite() {
    if (site_) {
      site_->Stop();
      thread_.join();
      site_.reset();
    }
  }

  httplib::Client Client() {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30);
    return client;
  }

  // A GET with this test's cookie; remembers a new session cookie.
  httplib::Result Get(const std::string& path) {
    StartSiteIfNeeded();
    auto client = Client();
    httplib::Headers headers;
    if (!cookie_.empty()) headers.emplace("Cookie", cookie_);
    auto result = client.Get(path.c_str(), headers);
    Remember(result);
    return result;
  }
  // A form post with this test's cookie; `token` true adds the session's form token.
  httplib::Result Post(const std::string& path, httplib::Params params, bool token = true) {
    StartSiteIfNeeded();
    if (token) params.emplace("_token", Token());
    auto client = Client();
    httplib::Headers headers;
    if (!cookie_.empty()) headers.emplace("Cookie", cookie_);
    auto result = client.Post(path.c_str(), headers, params);
    Remember(result);
    return result;
  }
  // The Location of a form post's answer as it is on the wire (the HTTP client decodes that header).
  // `form` is sent as it is: names and values that need no encoding.
  std::string PostedLocation(const std::string& path, const std::string& form) {
    StartSiteIfNeeded();
    const std::string body = form + "&_token=" + Token();
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                "\r\nCookie: " + cookie_ +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return Between(answer.substr(0, answer.find("\r\n\r\n") + 2), "\r\nLocation: ", "\r\n");
  }
  // The session's form token, read from a page's hidden field.
  std::string Token() {
    // A form page, or the sign-in page when a password guards the site.
    for (const char* path : {"/address/edit?entity=INDIVIDUAL&sys=1&link=0", "/login"}) {
      if (!token_.empty()) break;
      auto page = Get(path);
      std::smatch match;
      std::regex field("name=\"_token\" value=\"([0-9a-f]+)\"");
      if (page && std::regex_search(page->body, match, field)) token_ = match[1];
    }
    return token_;
  }
  // A fresh one-time submission id from the form page at `path` (its hidden field "_submission").
  std::string Submission(const std::string& path) {
    auto page = Get(path);
    return page ? Between(page->body, "name=\"_submission\" value=\"", "\"") : std::string();
  }
  void Remember(const httplib::Result& result) {
    if (!result || !result->has_header("Set-Cookie")) return;
    std::string header = result->get_header_value("Set-Cookie");
    cookie_ = header.substr(0, header.find(';'));
    token_.clear();
  }

  testing::TestDatabase db_;
  std::ostringstream log_;
  std::unique_ptr<Site> site_;
  std::thread thread_;
  int port_ = 0;
  std::string cookie_;
  std::string token_;
};

}  // namespace tarnbeck::site

#endif  // TARNBECK_TESTS_SITE_SITE_FIXTURE_H_
