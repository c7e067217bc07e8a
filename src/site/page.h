// PageRequest: what a page handler gets for one request: the request, its session, the request's
// parameters, and an `address` object made for the request after the thread's context was set
// (connection, text set, caller's address, the host's dictionaries). Pages build their markup with
// html.h and call the library by name.
//
// A handler reports a request it cannot serve by throwing PageError: its message is written for the
// visitor and shown as it is (no internals in it). Any other exception is logged and the visitor sees
// only an incident number.
#ifndef TARNBECK_SITE_PAGE_H_
#define TARNBECK_SITE_PAGE_H_

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "site/sessions.h"
#include "tarnbeck/object.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::site {

class PageError : public std::runtime_error {
 public:
  PageError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// A save that failed as a whole: nothing of it was stored. Logged as an incident; the visitor is told
// that nothing was stored and may send the form again.
class NothingStored : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PageRequest {
 public:
  PageRequest(const httplib::Request& request, httplib::Response& response, Session session,
              std::shared_ptr<Object> address, std::u16string_view render_key = {}, std::string_view template_path = {},
              std::u16string_view render_signing_key = {})
      : request_(request),
        response_(response),
        session_(std::move(session)),
        address_(std::move(address)),
        render_key_(render_key),
        template_path_(template_path),
        render_signing_key_(render_signing_key) {}

  const httplib::Request& request() const { return request_; }
  httplib::Response& response() { return response_; }
  const Session& session() const { return session_; }
  void set_session(Session session) { session_ = std::move(session); }
  const std::shared_ptr<Object>& address() const { return address_; }
  // The key of the render URLs' check sums, shared by the pages that make them and the render page.
  std::u16string_view render_key() const { return render_key_; }
  // The key this site signs its render URLs with; its render page refuses an unsigned URL.
  std::u16string_view render_signing_key() const { return render_signing_key_; }
  // The CPD statement's template.
  std::string template_path() const { return std::string(template_path_); }

  // A query or form field as UTF-8, "" when absent.
  std::string Param(std::string_view name) const;
  bool Has(std::string_view name) const;
  // The same as library text. PageError 400 when it is not UTF-8 or holds U+0000.
  std::u16string Text(std::string_view name) const;
  // A whole number field; `fallback` when absent or empty. PageError 400 when it is not a number
  // that fits 32 bits.
  int32_t Number(std::string_view name, int32_t fallback = 0) const;

  // Writes a whole HTML page (see Page in html.h), marked failed when set_failed was called.
  void Html(std::string_view title, std::string_view body, int status = 200);
  // The page shows a form sent back with its errors: "Error: " starts its title and focus moves to
  // its error summary. Set before Html.
  void set_failed(bool failed = true) { failed_ = failed; }
  bool failed() const { return failed_; }
  // 303 to `location` (a path of this site).
  void Redirect(const std::string& location);

 private:
  const httplib::Request& request_;
  httplib::Response& response_;
  Session session_;
  std::shared_ptr<Object> address_;
  std::u16string_view render_key_;
  std::string_view template_path_;
  std::u16string_view render_signing_key_;
  bool failed_ = false;
};

using PageHandler = std::function<void(PageRequest&)>;

// The pages, as each page file adds them.
struct Route {
  bool post = false;
  std::string path;
  PageHandler handler;
};
class Routes {
 public:
  void Get(std::string path, PageHandler handler) { routes_.push_back({false, std::move(path), std::move(handler)}); }
  void Post(std::string path, PageHandler handler) { routes_.push_back({true, std::move(path), std::move(handler)}); }
  const std::vector<Route>& all() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

// Calls `member` of `object` by name with `args` as by-reference slots (written back in place).
Variant Call(const std::shared_ptr<Object>& object, std::u16string_view member, std::vector<Variant>& args);
Variant Call(const std::shared_ptr<Object>& object, std::u16string_view member, std::vector<Variant>&& args);
// A property read.
Variant GetProperty(const std::shared_ptr<Object>& object, std::u16string_view member);
void PutProperty(const std::shared_ptr<Object>& object, std::u16string_view member, Variant value);

// The page files' registration functions (called by the Site).
void AddMemberPages(Routes& routes);
void AddSearchPages(Routes& routes);
void AddAddressPages(Routes& routes);
void AddPostcodeLookup(Routes& routes);
void AddNewMemberPages(Routes& routes);
void AddNewOrganisationPages(Routes& routes);
void AddMailMergePages(Routes& routes);
void AddReportPages(Routes& routes);
void AddCpdStatementPage(Routes& routes);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_PAGE_H_
