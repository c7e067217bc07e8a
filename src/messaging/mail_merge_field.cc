#include "messaging/mail_merge_field.h"

#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/connection.h"
#include "data/data_errors.h"
#include "data/recordset.h"
#include "data/sqlite_statements.h"
#include "data/tsql_translator.h"
#include "frame/module_state.h"
#include "platform/replace_all.h"
#include "platform/trim_spaces.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::messaging {

namespace {

constexpr size_t kMaxPlans = 256;

// How a statement is run: as text, or prepared with each placeholder a bound value.
struct Plan {
  bool bound = false;
  std::string sql;  // the engine's text, "?" for each placeholder
  size_t placeholders = 0;
  // A server's session (Session::RunBound): the T-SQL with "?" for each placeholder, empty when
  // the statement runs as text there.
  std::u16string server_tsql;
};

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

// What may follow a number without joining it: the end, a space, a closing bracket, a comma, a
// semicolon, or an operator.
bool EndsNumber(char16_t c) {
  return IsSpace(c) || std::u16string_view(u"),;+-*/%=<>!&|^").find(c) != std::u16string_view::npos;
}

// Advances `i` past the literal, name or comment that starts at `i`, or by one character. False for
// one that is not closed.
bool SkipElement(std::u16string_view s, size_t& i) {
  const size_t n = s.size();
  auto delimited = [&](size_t from, char16_t close) {
    for (size_t k = from; k < n; ++k) {
      if (s[k] != close) continue;
      if (k + 1 < n && s[k + 1] == close) {
        ++k;
        continue;
      }
      i = k + 1;
      return true;
    }
    return false;
  };
  const char16_t c = s[i];
  if (c == u'\'') return delimited(i + 1, u'\'');
  if ((c == u'N' || c == u'n') && i + 1 < n && s[i + 1] == u'\'') return delimited(i + 2, u'\'');
  if (c == u'"') return delimited(i + 1, u'"');
  if (c == u'[') return delimited(i + 1, u']');
  if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
    while (i < n && s[i] != u'\r' && s[i] != u'\n') ++i;
    return true;
  }
  if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
    int depth = 0;
    while (i < n) {
      if (s[i] == u'/' && i + 1 < n && s[i + 1] == u'*') {
        ++depth;
        i += 2;
      } else if (s[i] == u'*' && i + 1 < n && s[i + 1] == u'/') {
        i += 2;
        if (--depth == 0) return true;
      } else {
        ++i;
      }
    }
    return false;
  }
  ++i;
  return true;
}

// Whether the placeholder of `length` at `at` can be a bound value (see the header).
bool BindableAt(std::u16string_view s, size_t at, size_t length) {
  size_t before = at;
  while (before > 0 && IsSpace(s[before - 1])) --before;
  if (before == 0) return false;
  const char16_t op = s[before - 1];
  if (op != u'=' && op != u'<' && op != u'>') return false;
  if (op == u'>' && before >= 2 && s[before - 2] == u'-') return false;
  const size_t after = at + length;
  return after == s.size() || EndsNumber(s[after]);
}

bool StartsWithSelect(const std::string& sql) {
  const size_t p = sql.find_first_not_of(" \t\r\n");
  if (p == std::string::npos || sql.size() - p < 7) return false;
  for (size_t k = 0; k < 6; ++k) {
    if (AsciiLower(static_cast<char16_t>(sql[p + k])) != u"select"[k]) return false;
  }
  return sql[p + 6] == ' ' || sql[p + 6] == '\t' || sql[p + 6] == '\r' || sql[p + 6] == '\n';
}

// Whether `bound`, one SELECT translated with "?" for each of its `total` placeholders, is `written`
// (the same statement with the number written in, translated for the same engine) with each "?"
// filled by the number.
bool SameWithNumber(const data::TranslatedBatch& written, const data::TranslatedBatch& bound, size_t total,
                    const std::string& number) {
  auto single_select = [](const data::TranslatedBatch& batch) {
    return batch.translated && batch.statements.size() == 1 && !batch.statements[0].is_insert &&
           !batch.statements[0].is_create && StartsWithSelect(batch.statements[0].sql);
  };
  if (!single_select(written) || !single_select(bound)) return false;
  size_t marks = 0;
  std::string filled;
  for (char c : bound.statements[0].sql) {
    if (c == '?') {
      ++marks;
      filled += number;
    } else {
      filled += c;
    }
  }
  return marks == total && filled == written.statements[0].sql;
}

Plan MakePlan(const std::u16string& statement, std::u16string_view placeholder, const std::u16string& decimal) {
  if (placeholder.empty() || statement.find(u'?') != std::u16string::npos) return {};
  size_t total = 0;
  for (size_t at = statement.find(placeholder); at != std::u16string::npos;
       at = statement.find(placeholder, at + placeholder.size())) {
    ++total;
  }
  if (total == 0) return {};  // the same text every time: the session keeps it prepared as it is
  // Each placeholder outside literals, names and comments, where a bound value means the number.
  const std::u16string_view s(statement);
  size_t placed = 0;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, placeholder.size(), placeholder) == 0) {
      if (!BindableAt(s, i, placeholder.size())) return {};
      ++placed;
      i += placeholder.size();
    } else if (!SkipElement(s, i)) {
      return {};
    }
  }
  if (placed != total) return {};
  // The translator must give the same text for the bound form as for the written number.
  Plan plan;
  const std::u16string written_tsql = platform::ReplaceAll(statement, placeholder, decimal);
  const std::u16string bound_tsql = platform::ReplaceAll(statement, placeholder, u"?");
  const std::string number = ToUtf8(decimal);
  if (SameWithNumber(*data::TranslateTsqlCached(written_tsql, nullptr, data::SqlDialect::kPostgresql),
                     *data::TranslateTsqlCached(bound_tsql, nullptr, data::SqlDialect::kPostgresql), total, number)) {
    plan.server_tsql = bound_tsql;
    plan.placeholders = total;
  }
  const std::shared_ptr<const data::TranslatedBatch> bound = data::TranslateTsqlCached(bound_tsql);
  if (SameWithNumber(*data::TranslateTsqlCached(written_tsql), *bound, total, number)) {
    plan.bound = true;
    plan.sql = bound->statements[0].sql;
    plan.placeholders = total;
  }
  return plan;
}

const Plan& PlanFor(const std::u16string& statement, std::u16string_view placeholder, int32_t number,
                    const std::u16string& decimal) {
  // A negative number is written with a sign, which the translator reads as an operator.
  thread_local std::unordered_map<std::u16string, Plan> plans[2];
  std::unordered_map<std::u16string, Plan>& kept = plans[number < 0 ? 1 : 0];
  std::u16string key;  // the placeholder, a NUL (which no statement holds), the statement
  key.reserve(placeholder.size() + 1 + statement.size());
  key.append(placeholder).push_back(u'\0');
  key.append(statement);
  auto it = kept.find(key);
  if (it != kept.end()) return it->second;
  if (kept.size() >= kMaxPlans) kept.clear();
  Plan plan = MakePlan(statement, placeholder, decimal);
  return kept.emplace(std::move(key), std::move(plan)).first->second;
}

}  // namespace

std::optional<std::vector<Variant>> FirstRow(data::Connection& connection, const std::u16string& statement,
                                             std::u16string_view placeholder, int32_t number, int columns) {
  const std::u16string decimal = ToText(Variant(number));
  const Plan& plan = PlanFor(statement, placeholder, number, decimal);
  std::optional<std::vector<Variant>> row;
  auto* engine = plan.bound ? dynamic_cast<data::SqliteStatements*>(connection.session().get()) : nullptr;
  if (engine != nullptr) {
    const std::vector<Variant> binds(plan.placeholders, Variant(number));
    std::unique_ptr<data::Cursor> rows = engine->Rows(plan.sql.c_str(), binds);
    if (!rows->AtEnd()) {
      row.emplace();
      for (int i = 0; i < columns; ++i) {
        if (i >= rows->ColumnCount()) data::RaiseData(data::dberr::kItemNotFound);  // as Fields::Item
        row->push_back(rows->Value(i));
      }
    }
    return row;
  }
  if (!plan.server_tsql.empty()) {
    std::optional<std::unique_ptr<data::Cursor>> rows =
        connection.session()->RunBound(plan.server_tsql, std::vector<Variant>(plan.placeholders, Variant(number)));
    if (rows) {
      if (*rows != nullptr && !(*rows)->AtEnd()) {
        row.emplace();
        for (int i = 0; i < columns; ++i) {
          if (i >= (*rows)->ColumnCount()) data::RaiseData(data::dberr::kItemNotFound);  // as Fields::Item
          row->push_back((*rows)->Value(i));
        }
      }
      return row;
    }
  }
  data::Recordset rows;
  rows.Open(platform::ReplaceAll(statement, placeholder, decimal), connection, -1, -1, -1);
  if (!rows.Eof()) {
    row.emplace();
    for (int i = 0; i < columns; ++i) row->push_back(rows.Value(i));
  }
  rows.Close();
  return row;
}

Variant LookupNumbered(const std::u16string& statement, std::u16string_view placeholder, int32_t number) {
  data::Connection connection;
  connection.Open(frame::ApplyConnectionString(std::u16string()), u"", u"", -1);
  std::optional<std::vector<Variant>> row = FirstRow(connection, statement, placeholder, number, 1);
  connection.Close();
  if (!row) return Variant(false);
  // A null reads as blank, anything else as its text.
  std::u16string text = platform::TrimSpaces(ToTextNullAsEmpty(row->front()) + u" ");
  if (text.empty()) return Variant(false);
  return Variant(std::move(text));
}

}  // namespace tarnbeck::messaging
