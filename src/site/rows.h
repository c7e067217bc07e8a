// The site's own reads of the membership database, through the library's data layer on the thread's
// connection string. Values written into SQL go through Quoted (texts) or are whole numbers.
#ifndef TARNBECK_SITE_ROWS_H_
#define TARNBECK_SITE_ROWS_H_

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

// Every row of `sql`. Errors: those of the data layer.
std::vector<Row> QueryRows(const std::u16string& sql);

// `text` as a SQL text literal, single quotes doubled.
std::u16string Quoted(std::u16string_view text);

// A datetime column as "dd/mm/yyyy", "" for null.
std::string DayText(const Variant& value);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_ROWS_H_
