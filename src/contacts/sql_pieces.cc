#include "contacts/sql_pieces.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "data/connection.h"
#include "data/sqlite_statements.h"
#include "data/tsql_translator.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "platform/trim_spaces.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::contacts {

namespace {

const std::u16string kStoredConnection;  // "use the stored connection string"

// Runs `sql` by `bound(engine, statement)` on the embedded engine, the parameterised text translated
// for it, prepared once and bound; by `served(session)` on a session that runs bound statements
// itself (PostgreSQL), which gives nullopt when it ran nothing; else, where the session is another
// engine's or the translation is not one statement, by `written(text)` with the values written in.
template <typename Bound, typename Served, typename Written>
auto RunBound(const BoundSql& sql, Bound bound, Served served, Written written) {
  {
    data::Connection connection;
    connection.Open(frame::ApplyConnectionString(kStoredConnection), u"", u"", -1);
    data::Session& session = *connection.session();
    if (auto* engine = dynamic_cast<data::SqliteStatements*>(&session); engine != nullptr) {
      const std::shared_ptr<const data::TranslatedBatch> batch = data::TranslateTsqlCached(sql.parameterised());
      if (batch->translated && batch->statements.size() == 1) {
        return bound(*engine, batch->statements.front().sql.c_str());
      }
    } else if (auto result = served(session)) {
      return std::move(*result);
    }
  }
  return written(sql.text());
}

// The trimmed text of the first column of the first row, as frame::LookupValue reads it; nullopt
// when there is no row.
std::optional<std::u16string> FirstValueText(const BoundSql& sql) {
  return RunBound(
      sql,
      [&](data::SqliteStatements& engine, const char* statement) -> std::optional<std::u16string> {
        const std::unique_ptr<data::BufferedCursor> rows = engine.Query(statement, sql.values());
        if (rows->AtEnd()) return std::nullopt;
        // A null reads as blank, anything else as its default text form.
        return platform::TrimSpaces(ToTextNullAsEmpty(rows->Value(0)) + u" ");
      },
      [&](data::Session& session) -> std::optional<std::optional<std::u16string>> {
        std::optional<std::unique_ptr<data::Cursor>> rows = session.RunBound(sql.parameterised(), sql.values());
        if (!rows) return std::nullopt;
        if (*rows == nullptr || (*rows)->AtEnd()) return std::optional<std::u16string>();
        return platform::TrimSpaces(ToTextNullAsEmpty((*rows)->Value(0)) + u" ");
      },
      [](const std::u16string& text) -> std::optional<std::u16string> {
        Variant value = frame::LookupText(text, kStoredConnection);
        return ToText(value);
      });
}

}  // namespace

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

BoundSql& BoundSql::Sql(std::u16string_view sql) {
  text_ += sql;
  parameterised_ += sql;
  return *this;
}

BoundSql& BoundSql::Number(int32_t value) {
  text_ += Decimal(value);
  parameterised_ += u'?';
  values_.emplace_back(value);
  return *this;
}

BoundSql& BoundSql::Text(const std::u16string& value) {
  text_ += Quoted(value);
  parameterised_ += u'?';
  values_.emplace_back(value);
  return *this;
}

int32_t LookupNumber(const BoundSql& sql) {
  std::optional<std::u16string> text = FirstValueText(sql);
  return ToInt32(!text || text->empty() ? Variant(false) : Variant(std::move(*text)));
}

Variant LookupText(const BoundSql& sql) {
  std::optional<std::u16string> text = FirstValueText(sql);
  return Variant(text ? std::move(*text) : std::u16string());
}

void ExecuteSql(const BoundSql& sql) {
  RunBound(
      sql,
      [&](data::SqliteStatements& engine, const char* statement) {
        engine.Exec(statement, sql.values());
        return std::monostate();
      },
      [&](data::Session& session) -> std::optional<std::monostate> {
        if (!session.RunBound(sql.parameterised(), sql.values())) return std::nullopt;
        return std::monostate();
      },
      [](const std::u16string& text) {
        frame::ExecuteSql(text, kStoredConnection);
        return std::monostate();
      });
}

Variant InsertAndGetIdentity(const BoundSql& sql) {
  return RunBound(
      sql,
      [&](data::SqliteStatements& engine, const char* statement) -> Variant {
        try {
          if (engine.Exec(statement, sql.values()) == 0) return Variant::Null();  // nothing inserted: no identity
        } catch (...) {  // any failure of the insert reads as "no identity"
          return Variant(false);
        }
        const int64_t identity = engine.LastInsertId();
        if (identity >= std::numeric_limits<int32_t>::min() && identity <= std::numeric_limits<int32_t>::max()) {
          return Variant(static_cast<int32_t>(identity));
        }
        return Variant(static_cast<double>(identity));
      },
      [&](data::Session& session) -> std::optional<Variant> {
        // The batch frame::InsertAndGetIdentity runs, its values bound.
        std::u16string batch = u"SET NOCOUNT ON\r\n";
        batch += sql.parameterised();
        batch += u"\r\nSELECT SCOPE_IDENTITY() as IDENT";
        try {
          std::optional<std::unique_ptr<data::Cursor>> rows = session.RunBound(batch, sql.values());
          if (!rows) return std::nullopt;
          if (*rows == nullptr || (*rows)->AtEnd()) return Variant(false);
          return (*rows)->Value(0);
        } catch (...) {  // any failure of the batch reads as "no identity"
          return Variant(false);
        }
      },
      [](const std::u16string& text) { return frame::InsertAndGetIdentity(text, kStoredConnection); });
}

}  // namespace tarnbeck::contacts
