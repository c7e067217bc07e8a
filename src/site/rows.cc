#include "site/rows.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "data/connection.h"
#include "data/recordset.h"
#include "data/sqlite_statements.h"
#include "data/tsql_translator.h"
#include "frame/general_sql.h"
#include "platform/decimal.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

bool IsWordCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Whether `sql` begins, after blanks, with SELECT or WITH (ASCII case ignored).
bool IsRead(std::u16string_view sql) {
  size_t at = 0;
  while (at < sql.size() && (sql[at] == u' ' || sql[at] == u'\t' || sql[at] == u'\r' || sql[at] == u'\n')) ++at;
  auto begins = [&](std::u16string_view word) {
    return sql.size() - at > word.size() && EqualsIgnoreAsciiCase(sql.substr(at, word.size()), word) &&
           !IsWordCharacter(sql[at + word.size()]);
  };
  return begins(u"SELECT") || begins(u"WITH");
}

// The number of places for values in `sql`, counted as SqlWithValues counts them.
size_t CountPlaces(std::u16string_view sql) {
  size_t places = 0;
  char16_t closing = 0;
  for (char16_t c : sql) {
    if (closing != 0) {
      if (c == closing) closing = 0;
    } else if (c == u'\'' || c == u'"') {
      closing = c;
    } else if (c == u'[') {
      closing = u']';
    } else if (c == u'?') {
      ++places;
    }
  }
  return places;
}

// The values as the engine binds them: a text as a text, a number as a 32-bit integer, null as
// null. False for a number beyond 32 bits, which the caller writes into the text instead.
bool BindValues(std::initializer_list<SqlValue> values, std::vector<Variant>& binds) {
  binds.reserve(values.size());
  for (const SqlValue& value : values) {
    if (!value.Bind(binds)) return false;
  }
  return true;
}

// Every row of `rows`, the column names shared by all of them.
std::vector<Row> ReadAll(data::Cursor& rows) {
  std::vector<Row> out;
  auto names = std::make_shared<std::vector<std::u16string>>();
  const int count = rows.ColumnCount();
  names->reserve(count);
  for (int i = 0; i < count; ++i) names->push_back(rows.ColumnName(i));
  for (; !rows.AtEnd(); rows.Next()) {
    std::vector<Variant> row;
    row.reserve(count);
    for (int i = 0; i < count; ++i) row.push_back(rows.Value(i));
    out.emplace_back(names, std::move(row));
  }
  return out;
}

}  // namespace

bool SqlValue::Bind(std::vector<Variant>& binds) const {
  switch (kind_) {
    case Kind::kText:
      frame::RequireNoNul(text_, u"text");
      binds.emplace_back(std::u16string(text_));
      return true;
    case Kind::kNumber:
      if (number_ < INT32_MIN || number_ > INT32_MAX) return false;
      binds.emplace_back(static_cast<int32_t>(number_));
      return true;
    case Kind::kNull:
      binds.push_back(Variant::Null());
      return true;
  }
  return false;
}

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

std::u16string SqlWithValues(std::u16string_view sql, std::initializer_list<SqlValue> values) {
  std::u16string out;
  out.reserve(sql.size());
  const SqlValue* next = values.begin();
  char16_t closing = 0;  // the end of the quoted text or name the scan is in; 0 outside
  for (char16_t c : sql) {
    if (closing != 0) {
      // A doubled closing quote ('' inside '...') leaves and re-enters at once: the same text.
      if (c == closing) closing = 0;
      out += c;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      closing = c;
    } else if (c == u'[') {
      closing = u']';
    } else if (c == u'?') {
      if (next == values.end()) throw std::invalid_argument("a statement has more places for values than values");
      const SqlValue& value = *next++;
      switch (value.kind_) {
        case SqlValue::Kind::kText:
          frame::RequireNoNul(value.text_, u"text");
          out += u'\'';
          out += frame::SqlQuoted(std::u16string(value.text_));
          out += u'\'';
          break;
        case SqlValue::Kind::kNumber:
          out += Decimal(value.number_);
          break;
        case SqlValue::Kind::kNull:
          out += u"NULL";
          break;
      }
      continue;
    }
    out += c;
  }
  if (next != values.end()) throw std::invalid_argument("a statement has fewer places for values than values");
  return out;
}

std::vector<Row> QueryRowsOn(const std::u16string& connection_string, std::u16string_view sql,
                             std::initializer_list<SqlValue> values) {
  if (!IsRead(sql)) {
    throw std::invalid_argument("the site's query helper runs only reads: " + ToUtf8(sql.substr(0, 40)));
  }
  const size_t places = CountPlaces(sql);
  if (places != values.size()) {
    throw std::invalid_argument(places > values.size() ? "a statement has more places for values than values"
                                                       : "a statement has fewer places for values than values");
  }
  data::Connection connection;
  connection.Open(connection_string);
  // The text runs with its places and the values bound (a number beyond 32 bits is written in
  // instead): the embedded engine keeps the statement prepared per connection, so that a page's reads
  // with other values reuse it; a server that binds values itself (RunBound) prepares it there. An
  // engine that does neither gets the text with the values written in.
  std::vector<Variant> binds;
  const bool bindable = BindValues(values, binds);
  if (auto* engine = dynamic_cast<data::SqliteStatements*>(connection.session().get()); engine != nullptr) {
    const std::shared_ptr<const data::TranslatedBatch> batch = data::TranslateTsqlCached(std::u16string(sql));
    if (bindable && batch->translated && batch->statements.size() == 1) {
      std::vector<Row> out;
      {
        const std::unique_ptr<data::Cursor> rows = engine->Rows(batch->statements.front().sql.c_str(), binds);
        out = ReadAll(*rows);
      }
      connection.Close();
      return out;
    }
  } else if (bindable) {
    if (std::optional<std::unique_ptr<data::Cursor>> bound =
            connection.session()->RunBound(std::u16string(sql), binds)) {
      std::vector<Row> out;
      if (*bound != nullptr) out = ReadAll(**bound);
      bound->reset();
      connection.Close();
      return out;
    }
  }
  data::Recordset rows;
  rows.Open(SqlWithValues(sql, values), connection);
  std::vector<Row> out;
  if (!rows.IsOpen()) {
    return out;
  }
  auto names = std::make_shared<std::vector<std::u16string>>();
  const int32_t count = rows.fields().Count();
  for (int32_t i = 0; i < count; ++i) {
    names->push_back(rows.fields().Item(i).Name());
  }
  for (; !rows.Eof(); rows.MoveNext()) {
    std::vector<Variant> row;
    row.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
      row.push_back(rows.Value(i));
    }
    out.emplace_back(names, std::move(row));
  }
  rows.Close();
  connection.Close();
  return out;
}

std::vector<Row> QueryRows(std::u16string_view sql, std::initializer_list<SqlValue> values) {
  return QueryRowsOn(frame::CurrentConnectionString(), sql, values);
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
