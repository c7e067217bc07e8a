// A reader of the ODBC connection-string grammar, exactly as a driver reads it: attribute=value pairs
// ended by ';', a value in braces running to the first '}' that is not doubled ("}}" is one '}'),
// other values taken as they stand. For checking what a built connection string says to a driver;
// the library's own reader (data/connection_string.h) also takes OLE DB quoting and trims blanks.
#ifndef TARNBECK_TESTS_SUPPORT_ODBC_GRAMMAR_H_
#define TARNBECK_TESTS_SUPPORT_ODBC_GRAMMAR_H_

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnbeck::testing {

using OdbcAttributes = std::vector<std::pair<std::u16string, std::u16string>>;

// The attributes in order, braces removed; nothing when the text breaks the grammar.
inline std::optional<OdbcAttributes> ParseOdbc(std::u16string_view text) {
  OdbcAttributes attributes;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t equals = text.find(u'=', pos);
    if (equals == std::u16string_view::npos) return std::nullopt;
    std::u16string name(text.substr(pos, equals - pos));
    std::u16string value;
    pos = equals + 1;
    if (pos < text.size() && text[pos] == u'{') {
      for (++pos;; ++pos) {
        if (pos >= text.size()) return std::nullopt;
        if (text[pos] == u'}') {
          if (pos + 1 < text.size() && text[pos + 1] == u'}') {
            value += u'}';
            ++pos;
            continue;
          }
          ++pos;
          break;
        }
        value += text[pos];
      }
      if (pos < text.size() && text[pos] != u';') return std::nullopt;
    } else {
      const size_t end = std::min(text.find(u';', pos), text.size());
      value = std::u16string(text.substr(pos, end - pos));
      pos = end;
    }
    attributes.emplace_back(std::move(name), std::move(value));
    ++pos;  // the ';'
  }
  return attributes;
}

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_SUPPORT_ODBC_GRAMMAR_H_
