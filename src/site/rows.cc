/*
 * Reads the database for the site's pages and turns values into SQL or display text. QueryRows
 * opens a connection on the thread's current connection string, so the request context must be set
 * first, and copies the whole result into memory before closing. The Rows it returns share one
 * list of column names and look their values up through it.
 */
#include "site/rows.h"

#include <stdexcept>

#include "data/connection.h"
#include "data/recordset.h"
#include "frame/general_sql.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {

// A linear search, so the first of two columns with equal names wins. The reference points into
// this Row and ends with it.
const Variant& Row::operator[](std::u16string_view name) const {
  for (size_t i = 0; i < names_->size(); ++i) {
    if (EqualsIgnoreAsciiCase((*names_)[i], name)) {
      return values_[i];
    }
  }
  throw std::out_of_range("no column " + ToUtf8(name));
}

std::string Row::Text(std::u16string_view name) const { return ToUtf8(ToTextNullAsEmpty((*this)[name])); }

int32_t Row::Number(std::u16string_view name) const {
  const Variant& value = (*this)[name];
  return value.IsNull() || value.IsEmpty() ? 0 : ToInt32(value);
}

std::vector<Row> QueryRows(const std::u16string& sql) {
  data::Connection connection;
  connection.Open(frame::CurrentConnectionString());
  data::Recordset rows;
  rows.Open(sql, connection);
  std::vector<Row> out;
  // A statement that leaves the recordset closed gives an empty result, not an error.
  if (!rows.IsOpen()) {
    return out;
  }
  auto names = std::make_shared<std::vector<std::u16string>>();
  const int32_t count = rows.fields().Count();
  for (int32_t i = 0; i < count; ++i) {
    names->push_back(rows.fields().Item(i).Name());
  }
  for (; !rows.Eof(); rows.MoveNext()) {
    std::vector<Variant> values;
    values.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
      values.push_back(rows.Value(i));
    }
    out.emplace_back(names, std::move(values));
  }
  rows.Close();
  connection.Close();
  return out;
}

// Adds the outer quotes itself, so callers must not: O'Brien becomes 'O''Brien'. The NUL check
// comes first, before any SQL text is built.
std::u16string Quoted(std::u16string_view text) {
  frame::RequireNoNul(text, u"text");
  // Built by appends: g++ 12 at -O3 misreads a literal + temporary as an overlapping copy.
  std::u16string quoted(1, u'\'');
  quoted += frame::SqlQuoted(std::u16string(text));
  quoted += u'\'';
  return quoted;
}

std::string DayText(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) {
    return {};
  }
  std::string text = ToUtf8(FormatDate(ToDate(value)));
  // The regional form is dd/mm/yyyy followed by the time when there is one.
  size_t space = text.find(' ');
  // Cuts at the first blank: "14/03/2024 09:30" gives "14/03/2024".
  return space == std::string::npos ? text : text.substr(0, space);
}

}  // namespace tarnbeck::site
