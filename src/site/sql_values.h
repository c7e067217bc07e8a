// Values the pages write into their statements: a text as a SQL literal or NULL when empty, a
// reference as its digits or NULL when not above 0, a LIKE prefix. Texts are written by SqlWithValues
// (site/rows.h), the site's one writer of values into statements.
#ifndef TARNBECK_SITE_SQL_VALUES_H_
#define TARNBECK_SITE_SQL_VALUES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/decimal.h"
#include "site/rows.h"

namespace tarnbeck::site {

inline std::u16string TextOrNull(const std::u16string& text) {
  if (text.empty()) return u"NULL";
  return SqlWithValues(u"?", {text});
}

// `text` as a quoted LIKE prefix pattern with its wildcards escaped, ESCAPE clause included:
// `column LIKE <this>`.
inline std::u16string PrefixPattern(std::u16string_view text) {
  std::u16string pattern;
  for (char16_t c : text) {
    if (c == u'%' || c == u'_' || c == u'\\') pattern += u'\\';
    pattern += c;
  }
  pattern += u'%';
  return SqlWithValues(u"? ESCAPE '\\'", {pattern});
}

inline std::u16string RefOrNull(int32_t ref) { return ref > 0 ? Decimal(ref) : std::u16string(u"NULL"); }

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_SQL_VALUES_H_
