// The duplicate search's query: table aliases, join rules, conditions and the values written by the
// columns' data types. A column key reaches the statement only after the join rules and the
// database catalogue know its table and column; a value only as a checked number or a quoted text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "platform/replace_all.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/dedupe.h"
#include "tarnbeck/error.h"

namespace tarnbeck {

namespace {

// Table name -> alias, in the order the joins are written.
using AliasList = std::vector<std::pair<std::u16string, std::u16string>>;

// The tables a column may belong to: those with a join rule, and member itself.
constexpr std::u16string_view kJoinedTables[] = {u"member",           u"individual", u"organisation", u"individual_loc",
                                                 u"organisation_loc", u"location",   u"email"};

// Values of these types go into the statement bare, so FormatColumnValue lets them through only
// after IsPlainNumber.
constexpr std::u16string_view kNumericTypes[] = {u"int",     u"smallint", u"decimal", u"float", u"numeric",
                                                 u"tinyint", u"bit",      u"image",   u"real"};
constexpr std::u16string_view kQuotedTypes[] = {u"varchar", u"char", u"datetime", u"nvarchar", u"text"};

// The match is exact, letter case included: callers pass words already in lower case, and N comes
// from the array itself.
template <size_t N>
bool OneOf(std::u16string_view word, const std::u16string_view (&words)[N]) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// Null when the table is not in the list. The pointer leads into the list, so it holds only until
// entries are added, erased or moved.
const std::u16string* AliasOf(const AliasList& aliases, std::u16string_view table) {
  for (const auto& [name, alias] : aliases) {
    if (name == table) return &alias;
  }
  return nullptr;
}

// Built by appends: GCC 12 at -O3 warns falsely (-Wrestrict) on a short literal + a temporary.
std::u16string Alias(size_t number) {
  std::u16string alias(u"a");
  alias += ToText(Variant(static_cast<int32_t>(number)));
  return alias;
}

// Optional sign, digits, and an optional decimal point followed by digits.
bool IsPlainNumber(std::u16string_view text) {
  // "-12.5" and "+7" pass; an empty text, "5.", ".5" and "1e3" do not, because digits are required
  // on both sides of a point and nothing may follow them.
  size_t at = (!text.empty() && (text[0] == u'-' || text[0] == u'+')) ? 1 : 0;
  const auto digits = [&] {
    const size_t from = at;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') ++at;
    return at > from;
  };
  if (!digits()) return false;
  if (at < text.size() && text[at] == u'.') {
    ++at;
    if (!digits()) return false;
  }
  return at == text.size();
}

[[noreturn]] void RefuseKey(const std::u16string& key, std::u16string_view why) {
  Raise(err::kInvalidArgument, u"column key \"" + key + u"\" " + std::u16string(why));
}

// The location's link table moves in behind the columns, and the location after it.
void LinkLocation(AliasList& aliases, size_t columns) {
  if (AliasOf(aliases, u"location") == nullptr) return;
  const bool individual = AliasOf(aliases, u"individual") != nullptr;
  std::u16string_view link;
  // An individual column takes precedence over an organisation column when both are present. A
  // link table the caller already named is not added again.
  if (individual && AliasOf(aliases, u"individual_loc") == nullptr) {
    link = u"individual_loc";
  } else if (!individual && AliasOf(aliases, u"organisation") != nullptr &&
             AliasOf(aliases, u"organisation_loc") == nullptr) {
    link = u"organisation_loc";
  }
  if (!link.empty()) {
    // Two columns on individual and location start as individual a0, location a1 and end as
    // individual a0, individual_loc a2, location a3. Existing aliases carry column indexes, all
    // below `columns`, so the new numbers cannot clash. The location's alias changes here, which
    // is why conditions are written only afterwards.
    std::erase_if(aliases, [](const auto& entry) { return entry.first == u"location"; });
    aliases.emplace_back(link, Alias(columns));
    aliases.emplace_back(u"location", Alias(columns + 1));
  }
  const bool by_individual = AliasOf(aliases, u"individual_loc") != nullptr;
  const bool by_organisation = AliasOf(aliases, u"organisation_loc") != nullptr;
  // Equal flags mean both link tables or neither. Past this check exactly one is in the list, and
  // Joins relies on that when it dereferences the link's alias.
  if (by_individual == by_organisation) {
    Raise(err::kInvalidArgument, by_individual
                                     ? u"a location column is joined through individual_loc or organisation_loc, "
                                       u"not both"
                                     : u"a location column needs an individual or organisation column to join through");
  }
  // A link table the caller named after the location: the location's join follows it, keeping its alias.
  const auto position = [&](std::u16string_view table) {
    return std::find_if(aliases.begin(), aliases.end(), [&](const auto& entry) { return entry.first == table; });
  };
  const auto location = position(u"location");
  const auto link_entry = position(by_individual ? u"individual_loc" : u"organisation_loc");
  // The location's ON clause uses the link's alias, which must be declared earlier in the
  // statement. The list location a0, individual_loc a1 becomes individual_loc a1, location a0.
  if (location < link_entry) std::rotate(location, location + 1, link_entry + 1);
}

// An entry for member adds nothing here, as member is the FROM table that the other joins start
// from.
std::u16string Joins(const AliasList& aliases) {
  std::u16string joins;
  for (const auto& [table, a] : aliases) {
    if (table == u"organisation") {
      joins += u" INNER JOIN organisation " + a + u" ON " + a + u".organisation_ref = member.organisation_ref";
    } else if (table == u"organisation_loc") {
      joins += u" INNER JOIN organisation_loc " + a + u" ON " + a + u".organisation_ref = member.organisation_ref";
    } else if (table == u"individual") {
      joins += u" INNER JOIN individual " + a + u" ON " + a + u".individual_ref = member.individual_ref";
    } else if (table == u"individual_loc") {
      joins += u" INNER JOIN individual_loc " + a + u" ON " + a + u".individual_ref = member.individual_ref";
    } else if (table == u"location") {
      const std::u16string* link = AliasOf(aliases, u"organisation_loc");
      if (link == nullptr) link = AliasOf(aliases, u"individual_loc");
      joins += u" INNER JOIN location " + a + u" ON " + a + u".location_ref = " + *link + u".location_ref";
    } else if (table == u"email") {
      // The fixed alias e cannot meet a generated one, which has digits after its letter, and
      // email is listed at most once. The inner join also drops addresses whose type has no lookup
      // row.
      joins += u" INNER JOIN email " + a + u" ON " + a + u".individual_ref = member.individual_ref" +
               u" INNER JOIN lookup e ON e.lookup_ref = " + a + u".type AND e.lookup_code not like 'WWW%'";
    }
  }
  return joins;
}

}  // namespace

std::u16string dedupe::BuildSearchSql(BoundQuery* bound) {
  struct Column {
    std::u16string key, table, column, value;
  };
  std::vector<Column> columns;
  const std::vector<Variant> keys = columns_.Keys();
  for (const Variant& key_value : keys) {
    Column c{key_value.string(), u"", u"", columns_.Item(key_value).string()};
    frame::RequireNoNul(c.key, u"key");
    frame::RequireNoNul(c.value, u"Item");
    const size_t dot = c.key.find(u'.');
    if (dot == std::u16string::npos) {
      Raise(err::kSubscriptOutOfRange, u"column key \"" + c.key + u"\" has no \".\"");
    }
    c.table = c.key.substr(0, dot);
    c.column = c.key.substr(dot + 1);
    if (!OneOf(c.table, kJoinedTables)) {
      RefuseKey(c.key, u"names no table the search can join");
    }
    columns.push_back(std::move(c));
  }

  AliasList aliases;
  for (size_t n = 0; n < columns.size(); ++n) {
    if (AliasOf(aliases, columns[n].table) == nullptr) aliases.emplace_back(columns[n].table, Alias(n));
  }
  LinkLocation(aliases, columns.size());

  std::u16string conditions;
  std::u16string bound_conditions;
  for (const Column& c : columns) {
    const std::u16string qualifier = c.table == u"member" ? std::u16string(u"member") : *AliasOf(aliases, c.table);
    const std::u16string left = u" AND " + qualifier + u".[" + platform::ReplaceAll(c.column, u"]", u"]]") + u"] = ";
    conditions += left;
    conditions += FormatColumnValue(c.table, c.column, c.value, bound);
    if (bound != nullptr) {
      bound_conditions += left;
      bound_conditions += bound->sql;
    }
  }
  const std::u16string head = u"SELECT member_ref,member.individual_ref FROM member" + Joins(aliases) + u" WHERE 1=1 ";
  if (bound != nullptr) bound->sql = head + bound_conditions;
  return head + conditions;
}

std::u16string dedupe::FormatColumnValue(const std::u16string& table, const std::u16string& column,
                                         const std::u16string& value, BoundQuery* bound) {
  frame::CurrentModuleState().ConnectionString = dns_connection_string_;
  std::u16string type = ToText(
      frame::LookupValue(u"SELECT data_type FROM information_schema.columns WHERE table_name = '" +
                             frame::SqlQuoted(table) + u"' AND column_name = '" + frame::SqlQuoted(column) + u"'",
                         u""));
  for (char16_t& c : type) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  if (type == u"false") {
    RefuseKey(table + u"." + column, u"names no column of the database");
  }
  // `written` as the bound query writes it too (bound->sql holds the last value's bound form).
  auto as_written = [bound](std::u16string written) {
    if (bound != nullptr) bound->sql = written;
    return written;
  };
  if (OneOf(type, kNumericTypes)) {
    if (value.empty()) return as_written(u"NULL");
    if (!IsPlainNumber(value)) {
      Raise(err::kTypeMismatch, u"\"" + value + u"\" is not a number for " + table + u"." + column);
    }
    // A whole number of an integer column binds as an integer; any other is written in, where the
    // engine reads it by its own rules (a decimal compared with an integer column finds nothing).
    static constexpr std::u16string_view kIntegerTypes[] = {u"int", u"smallint", u"tinyint"};
    int64_t number = 0;
    bool whole = value.find(u'.') == std::u16string::npos;
    for (char16_t c : value) {
      if (c >= u'0' && c <= u'9') number = number * 10 + (c - u'0');
      if (number > INT32_MAX) whole = false;
      if (!whole) break;
    }
    if (!value.empty() && value[0] == u'-') number = -number;
    if (bound != nullptr && whole && OneOf(type, kIntegerTypes)) {
      bound->sql = u"?";
      bound->values.emplace_back(static_cast<int32_t>(number));
      return value;
    }
    return as_written(value);
  }
  if (OneOf(type, kQuotedTypes)) {
    std::u16string quoted(u"'");
    quoted += frame::SqlQuoted(value);
    quoted += u'\'';
    if (bound != nullptr) {
      bound->sql = u"?";
      bound->values.emplace_back(value);
    }
    return quoted;
  }
  return as_written(u"");  // a type without a written form: the condition stays incomplete and the query fails
}

}  // namespace tarnbeck
