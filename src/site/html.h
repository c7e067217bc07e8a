// The site's own markup: every value written into it goes through Escape. Library members return HTML
// fragments of their own, which pages place as they are.
#ifndef TARNBECK_SITE_HTML_H_
#define TARNBECK_SITE_HTML_H_

#include <string>
#include <string_view>

namespace tarnbeck::site {

// `text` (UTF-8) safe in HTML text and in a quoted attribute value: & < > " ' become entities.
std::string Escape(std::string_view text);
std::string Escape(std::u16string_view text);

// A whole page: the head with `title`, the navigation, `body` (markup), and the footer. `path` is the
// request's path: the navigation entry of its section carries class "current", and aria-current="page"
// when it is that very page.
std::string Page(std::string_view title, std::string_view body, std::string_view path = {});

// The hidden field that carries the session's form token.
std::string TokenField(std::string_view token);

// `text` percent-encoded for a query value.
std::string UrlEncode(std::string_view text);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_HTML_H_
