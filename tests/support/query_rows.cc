/*
 * Runs one SQL text on a connection of its own and copies the whole result into tagged strings, so
 * nothing in the answer refers to the recordset once it is closed. QueryRows hands each value of
 * the current row to Tagged, which picks the prefix by the variant's type.
 */
#include "support/query_rows.h"

#include "data/connection.h"
#include "data/recordset.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {

std::string Tagged(const Variant& value) {
  switch (value.type()) {
    case VarType::kNull:
      return "NULL";
    case VarType::kEmpty:
      return "EMPTY";
    case VarType::kLong:
      return "L:" + ToUtf8(ToText(value));
    case VarType::kInteger:
      return "I:" + ToUtf8(ToText(value));
    case VarType::kByte:
      return "Y:" + ToUtf8(ToText(value));
    case VarType::kDouble:
      return "D:" + ToUtf8(ToText(value));
    case VarType::kBoolean:
      return "B:" + ToUtf8(ToText(value));
    case VarType::kDate:
      return "T:" + ToUtf8(ToText(value));
    case VarType::kString:
      return "S:" + ToUtf8(value.string());
    default:
      return "?:" + ToUtf8(ToText(value));
  }
}

Rows QueryRows(const std::u16string& sql, const std::u16string& connection_string) {
  data::Connection connection;
  connection.Open(connection_string);
  data::Recordset rows;
  rows.Open(sql, connection);
  Rows out;
  // A batch without a result set leaves the recordset closed; it gives the same empty Rows as a
  // query that finds nothing.
  if (!rows.IsOpen()) return out;
  while (!rows.Eof()) {
    std::vector<std::string> row;
    for (int32_t i = 0; i < rows.fields().Count(); ++i) row.push_back(Tagged(rows.Value(i)));
    out.push_back(std::move(row));
    rows.MoveNext();
  }
  rows.Close();
  connection.Close();
  return out;
}

}  // namespace tarnbeck::testing
