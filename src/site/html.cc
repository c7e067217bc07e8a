/*
 * Builds the HTML that the site's pages share by appending to strings. Page puts a head, the
 * navigation and the closing tags around a body; on a failed page its last script looks for the id
 * that ErrorSummaryHtml gives its box, so the two must agree on that id. Titles, messages, field
 * ids and tokens go through Escape, but the body is appended as it comes, so whoever builds it
 * must have escaped the values in it. No call leaves state behind for the next.
 */
#include "site/html.h"

#include "tarnbeck/text.h"

namespace tarnbeck::site {

std::string Escape(std::string_view text) {
  std::string out;
  // The extra eighth leaves room for entities: 80 bytes of text reserve 90. Text with more of them
  // only makes the string grow again.
  out.reserve(text.size() + text.size() / 8);
  // Going byte by byte is enough for UTF-8: every byte of a multi-byte character is 0x80 or above,
  // so none can equal one of these five.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Escape(std::u16string_view text) { return Escape(ToUtf8(text)); }

namespace {

struct NavEntry {
  std::string_view href;
  std::string_view text;
  std::string_view section;  // the paths under this entry: a prefix, or the one path
};
constexpr NavEntry kNavigation[] = {
    {"/members/search", "Find a member", "/members/"},
    {"/members/new", "New member", "/members/new"},
    {"/organisations/search", "Organisations", "/organisations/"},
    {"/reports/", "Reports", "/reports/"},
    {"/mailmerge/", "Mail merge", "/mailmerge/"},
};

// The entry `path` belongs to: the longest matching section.
const NavEntry* SectionOf(std::string_view path) {
  // Stays null when no section matches, as for an empty path, and Page then marks no entry as
  // current.
  const NavEntry* found = nullptr;
  for (const NavEntry& entry : kNavigation) {
    // For "/members/new" both "/members/" (9 characters) and "/members/new" (12) match and the
    // longer wins; "/members/view" matches the first alone.
    if (path.starts_with(entry.section) && (!found || entry.section.size() > found->section.size())) found = &entry;
  }
  return found;
}

}  // namespace

std::string Page(std::string_view title, std::string_view body, std::string_view path, bool failed) {
  std::string out;
  out.reserve(body.size() + 1024);
  out +=
      "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
      "<title>";
  if (failed) out += "Error: ";
  out += Escape(title);
  out +=
      " - tarnbeck</title>\r\n<link rel=\"stylesheet\" href=\"/common/site.css\">\r\n</head>\r\n<body>\r\n"
      "<nav>";
  const NavEntry* current = SectionOf(path);
  for (const NavEntry& entry : kNavigation) {
    if (&entry != &kNavigation[0]) out += ' ';
    out += "<a href=\"";
    out += entry.href;
    out += '"';
    if (&entry == current)
      out += path == entry.href ? " class=\"current\" aria-current=\"page\"" : " class=\"current\"";
    out += '>';
    out += entry.text;
    out += "</a>";
  }
  out += "</nav>\r\n<main>\r\n<h1>";
  out += Escape(title);
  out += "</h1>\r\n";
  out += body;
  out += "</main>\r\n";
  if (failed) {
    out +=
        "<script>var summary = document.getElementById(\"error-summary\"); if (summary) { summary.focus(); }"
        "</script>\r\n";
  }
  out += "</body>\r\n</html>\r\n";
  return out;
}

std::string ErrorSummaryHtml(const std::vector<FieldError>& errors) {
  if (errors.empty()) return {};
  std::string out =
      "<div class=\"error-summary\" role=\"alert\" tabindex=\"-1\" id=\"error-summary\"><h2>There is a problem</h2>"
      "\r\n<ul>\r\n";
  for (const FieldError& error : errors) {
    if (error.field_id.empty()) {
      out += "<li>" + Escape(error.message) + "</li>\r\n";
    } else {
      out += "<li><a href=\"#" + Escape(error.field_id) + "\">" + Escape(error.message) + "</a></li>\r\n";
    }
  }
  return out + "</ul></div>\r\n";
}

std::string MandatoryNote() {
  return "<p class=\"mandatory-note\" id=\"mandatory-note\">Fields marked * must be filled in.</p>\r\n";
}

std::string TokenField(std::string_view token) {
  return "<input type=\"hidden\" name=\"_token\" value=\"" + Escape(token) + "\">";
}

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: a negative char shifted right would index outside kHex. A space
  // becomes %20, and a two-byte character becomes two escapes.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace tarnbeck::site
