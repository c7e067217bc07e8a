#include "contacts/sql_pieces.h"

#include <string>

#include "frame/general_sql.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::contacts {

std::u16string Quoted(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size() + 2);
  out += u'\'';
  out += frame::SqlQuoted(text);
  out += u'\'';
  return out;
}

bool IsGetDate(std::u16string_view value) { return EqualsIgnoreAsciiCase(value, u"getdate()"); }

int32_t LookupNumber(const std::u16string& sql) { return ToInt32(frame::LookupValue(sql, std::u16string())); }

}  // namespace tarnbeck::contacts
