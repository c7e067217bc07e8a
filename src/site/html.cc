/*
 * Builds the site's markup as strings. Page wraps a finished body in the common head and
 * navigation; Escape turns plain text into something that can stand inside it. Page and TokenField
 * escape their own plain arguments, but `body` is placed as it is, so whoever builds it must have
 * escaped the values in it.
 */
#include "site/html.h"

#include "tarnbeck/text.h"

namespace tarnbeck::site {

// Works byte by byte, which suits UTF-8 because the bytes of a multi-byte character never equal
// one of the five. Escape a value once only: a second pass would escape the ampersands of the
// first.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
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

std::string Page(std::string_view title, std::string_view body) {
  std::string out;
  out.reserve(body.size() + 1024);
  out +=
      "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
      "<title>";
  out += Escape(title);
  out +=
      " - tarnbeck</title>\r\n<link rel=\"stylesheet\" href=\"/common/site.css\">\r\n</head>\r\n<body>\r\n"
      "<nav><a href=\"/members/search\">Find a member</a> <a href=\"/members/new\">New member</a> "
      "<a href=\"/reports/\">Reports</a> "
      "<a href=\"/mailmerge/\">Mail merge</a></nav>\r\n<main>\r\n<h1>";
  out += Escape(title);
  out += "</h1>\r\n";
  out += body;
  out += "</main>\r\n</body>\r\n</html>\r\n";
  return out;
}

std::string TokenField(std::string_view token) {
  return "<input type=\"hidden\" name=\"_token\" value=\"" + Escape(token) + "\">";
}

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters, as a negative char would index outside kHex. For é, the bytes C3
  // A9, the first gives 12 and 3, hence %C3, and the whole %C3%A9. A space becomes %20, not a plus
  // sign.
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
