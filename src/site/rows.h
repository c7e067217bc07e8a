// The site's reads of the membership database: the one place in the site that opens a connection
// (through the library's data access, on the thread's connection string or a given one) and reads
// rows. Pages never paste a value into a statement: each `?` of a statement's text takes the next of
// its values, bound by the embedded engine, else written by SqlWithValues with the library's quoting
// (frame::SqlQuoted).
//
// Thread rules: any thread; each call opens and closes its own (pooled) connection.
#ifndef TARNBECK_SITE_ROWS_H_
#define TARNBECK_SITE_ROWS_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarnbeck/variant.h"

namespace tarnbeck::site {

class Row {
 public:
  Row(std::shared_ptr<const std::vector<std::u16string>> names, std::vector<Variant> values)
      : names_(std::move(names)), values_(std::move(values)) {}
  // The value of column `name` (ASCII case ignored). Throws std::out_of_range for an unknown column.
  const Variant& operator[](std::u16string_view name) const;
  // The column as UTF-8 text, "" for null.
  std::string Text(std::u16string_view name) const;
  // The column as a whole number, 0 for null.
  int32_t Number(std::u16string_view name) const;

 private:
  std::shared_ptr<const std::vector<std::u16string>> names_;
  std::vector<Variant> values_;
};

// A value of a statement: a text, a whole number or null. It refers to its text: make it in the
// call it is passed to (a braced list of values), never keep it.
class SqlValue {
 public:
  SqlValue(std::u16string_view text) : kind_(Kind::kText), text_(text) {}
  SqlValue(const std::u16string& text) : kind_(Kind::kText), text_(text) {}
  SqlValue(const char16_t* text) : kind_(Kind::kText), text_(text) {}
  SqlValue(int32_t number) : kind_(Kind::kNumber), number_(number) {}
  SqlValue(int64_t number) : kind_(Kind::kNumber), number_(number) {}
  SqlValue(std::nullptr_t) : kind_(Kind::kNull) {}

  // Appends the value as the engine binds it; false for a number beyond 32 bits (written into the
  // text instead). Errors: 5 for a text holding U+0000.
  bool Bind(std::vector<Variant>& binds) const;

 private:
  friend std::u16string SqlWithValues(std::u16string_view sql, std::initializer_list<SqlValue> values);
  enum class Kind { kText, kNumber, kNull } kind_;
  std::u16string_view text_;
  int64_t number_ = 0;
};

// `sql` with each `?` outside its quoted texts ('...') and names ([...], "...") replaced by the next
// value: a text as a quoted literal, a number in decimal, null as NULL. For the site's own writes
// (frame::ExecuteSql) as well as its reads. Errors: 5 for a text holding U+0000,
// which would cut the statement short; std::invalid_argument when the count of `?` and of values
// differ (a fault of the calling page).
std::u16string SqlWithValues(std::u16string_view sql, std::initializer_list<SqlValue> values);

// Every row of the read `sql` (values placed as SqlWithValues places them), on the thread's
// connection string. The embedded engine binds the values to the places instead, so the statement
// stays prepared for the next read of other values; the rows are the same. REQUIRES: `sql` reads (SELECT or WITH); anything else throws
// std::invalid_argument before a connection is opened. Errors: those of the data layer.
std::vector<Row> QueryRows(std::u16string_view sql, std::initializer_list<SqlValue> values = {});
// The same on `connection_string` (a reader that has no request context, as the host cache).
std::vector<Row> QueryRowsOn(const std::u16string& connection_string, std::u16string_view sql,
                             std::initializer_list<SqlValue> values = {});

// A datetime column as "dd/mm/yyyy", "" for null.
std::string DayText(const Variant& value);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_ROWS_H_
