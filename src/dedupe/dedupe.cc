#include "tarnbeck/dedupe.h"

#include <memory>
#include <optional>
#include <string>

#include "data/connection.h"
#include "data/recordset.h"
#include "data/sqlite_functions.h"
#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "tarnbeck/convert.h"

namespace tarnbeck {

namespace {

constexpr int32_t kUseClient = 3;
constexpr int32_t kOpenStatic = 3;
constexpr int32_t kLockReadOnly = 1;
constexpr int32_t kCommandText = 1;

}  // namespace

void dedupe::addColumns(const std::u16string& key, const std::u16string& Item) {
  std::u16string lower(key);
  for (char16_t& c : lower) c = static_cast<char16_t>(data::FoldCase(c));
  columns_.Add(Variant(std::move(lower)), Variant(Item));
}

std::u16string dedupe::search() {
  data::Connection connection;
  connection.Open(dns_connection_string_, u"", u"", -1);
  BoundQuery bound;
  const std::u16string sql = BuildSearchSql(&bound);
  // The query gives a row per matching address or e-mail, so a member may come more than once: the
  // outcome counts members, not rows.
  std::u16string found = u"0";
  // On a server that binds values, one prepared query serves every search of the same columns.
  if (std::optional<std::unique_ptr<data::Cursor>> rows = connection.session()->RunBound(bound.sql, bound.values)) {
    data::Cursor* cursor = rows->get();
    if (cursor != nullptr && !cursor->AtEnd()) {
      found = ToText(cursor->Value(0));
      for (cursor->Next(); !cursor->AtEnd(); cursor->Next()) {
        if (ToText(cursor->Value(0)) != found) {
          found = u"-1";
          break;
        }
      }
    }
    connection.Close();
    return found;
  }
  data::Recordset rows;
  rows.SetCursorLocation(kUseClient);
  rows.Open(sql, connection, kOpenStatic, kLockReadOnly, kCommandText);
  if (!rows.Eof()) {
    found = ToText(rows.Value(0));
    for (rows.MoveNext(); !rows.Eof(); rows.MoveNext()) {
      if (ToText(rows.Value(0)) != found) {
        found = u"-1";
        break;
      }
    }
  }
  rows.Close();
  connection.Close();
  return found;
}

using frame::Arg;
using frame::Method;
using frame::Property;
using frame::PropertyGet;

// The late-bound interface of dedupe, in slot order.
const frame::MemberTable& dedupe::Members() const {
  static const frame::MemberTable table(
      u"dedupe", {
                     Property<&dedupe::GetDNSConnectionString, &dedupe::PutDNSConnectionString>(u"DNSConnectionString"),
                     Method<&dedupe::addColumns>(u"addColumns", {Arg(u"key"), Arg(u"Item")}),
                     Method<&dedupe::search>(u"search"),
                     PropertyGet<&dedupe::GetSearchSQL>(u"SearchSQL"),
                 });
  return table;
}

TARNBECK_REGISTER_CLASS(dedupe)

}  // namespace tarnbeck
