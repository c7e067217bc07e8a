// The site's own markup: every value written into it goes through Escape. Library members return HTML
// fragments of their own, which pages place as they are.
#ifndef TARNBECK_SITE_HTML_H_
#define TARNBECK_SITE_HTML_H_

#include <string>
#include <string_view>
#include <vector>

namespace tarnbeck::site {

// `text` (UTF-8) safe in HTML text and in a quoted attribute value: & < > " ' become entities.
std::string Escape(std::string_view text);
std::string Escape(std::u16string_view text);

// A whole page: the head with `title`, the navigation, `body` (markup), and the footer. `path` is the
// request's path: the navigation entry of its section carries class "current", and aria-current="page"
// when it is that very page. A `failed` page (a form sent back with its errors) has a title starting
// "Error: " and a script at its end that moves focus to the error summary (see ErrorSummaryHtml);
// its heading stays `title`.
std::string Page(std::string_view title, std::string_view body, std::string_view path = {}, bool failed = false);

// One error of a form sent back: `field_id` is the id of the input it concerns (the summary links to
// it), `message` (UTF-8) is shown as text.
struct FieldError {
  std::string field_id;
  std::string message;
};

// The "There is a problem" box at the top of a failed form:
//   <div class="error-summary" role="alert" tabindex="-1" id="error-summary"><h2>There is a problem</h2>
//   <ul><li><a href="#ID">MESSAGE</a></li>...</ul></div>
// ids and messages escaped; an error with no field id is listed without a link. "" for no errors.
std::string ErrorSummaryHtml(const std::vector<FieldError>& errors);

// The line above a form that explains its mandatory marker, once for the page.
std::string MandatoryNote();

// The hidden field that carries the session's form token.
std::string TokenField(std::string_view token);

// `text` percent-encoded for a query value.
std::string UrlEncode(std::string_view text);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_HTML_H_
