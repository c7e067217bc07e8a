/*
 * Runs SQL texts over connections that last for one call, passing the connection string through
 * ApplyConnectionString first. LookupValue and LookupText share FirstValueText and differ only in
 * what a blank result becomes. SqlQuoted doubles quotes but lets U+0000 through, which
 * RequireNoNul checks for separately. GetWebConfig prefers the host's dictionary to the database.
 */
#include "frame/general_sql.h"

#include <optional>

#include "data/connection.h"
#include "data/recordset.h"
#include "frame/module_state.h"
#include "frame/text_cache.h"
#include "platform/trim_spaces.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/host_dictionary.h"

namespace tarnbeck::frame {

namespace {

// The trimmed text of the first column of the first row; nullopt when there is no row.
std::optional<std::u16string> FirstValueText(const std::u16string& sql, const std::u16string& connection_string) {
  const std::u16string& cs = ApplyConnectionString(connection_string);
  data::Connection connection;
  connection.Open(cs, u"", u"", -1);
  data::Recordset rows;
  rows.Open(sql, connection, -1, -1, -1);
  // No row gives nullopt while a blank value gives an empty string, so a caller can still tell
  // them apart.
  if (rows.Eof()) {
    rows.Close();
    connection.Close();
    return std::nullopt;
  }
  // The value with one space appended, then trimmed: a null reads as blank, anything else as its
  // default text form.
  std::u16string text = platform::TrimSpaces(ToTextNullAsEmpty(rows.Value(0)) + u" ");
  rows.Close();
  connection.Close();
  return text;
}

}  // namespace

void RequireNoNul(std::u16string_view text, std::u16string_view argument) {
  if (text.find(u'\0') != std::u16string_view::npos) {
    Raise(err::kInvalidArgument,
          std::u16string(argument) + u" holds a NUL character (U+0000), which a SQL text cannot carry");
  }
}

Variant SqlQuote(const std::u16string& text) { return Variant(SqlQuoted(text)); }

std::u16string SqlQuoted(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size() + 8);
  // O'Brien becomes O''Brien; the enclosing quotes are left to the caller, as in GetWebConfig.
  for (char16_t c : text) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  return out;
}

void ExecuteSql(const std::u16string& sql, const std::u16string& connection_string) {
  const std::u16string& cs = ApplyConnectionString(connection_string);
  data::Connection connection;
  connection.Open(cs, u"", u"", -1);
  connection.Execute(sql);
  connection.Close();
}

Variant LookupValue(const std::u16string& sql, const std::u16string& connection_string) {
  std::optional<std::u16string> text = FirstValueText(sql, connection_string);
  // Only blank text or no row turns into false: a stored 0 comes back as the text "0", not as a
  // Boolean.
  if (!text || text->empty()) return Variant(false);
  return Variant(std::move(*text));
}

Variant LookupText(const std::u16string& sql, const std::u16string& connection_string) {
  std::optional<std::u16string> text = FirstValueText(sql, connection_string);
  return Variant(text ? std::move(*text) : std::u16string());
}

Variant InsertAndGetIdentity(const std::u16string& sql, const std::u16string& connection_string) {
  const std::u16string& cs = ApplyConnectionString(connection_string);
  data::Connection connection;
  connection.Open(cs, u"", u"", -1);  // a failure to connect is the caller's
  try {
    data::Recordset rows;
    // The statement and the SELECT share one batch because SCOPE_IDENTITY() sees only identities
    // made in its own scope. NOCOUNT keeps the statement's row count from arriving as a result
    // ahead of the IDENT row.
    rows.Open(u"SET NOCOUNT ON\r\n" + sql + u"\r\nSELECT SCOPE_IDENTITY() as IDENT", connection, -1, -1, -1);
    Variant identity = rows.Value(u"IDENT");
    rows.Close();
    connection.Close();
    return identity;
  } catch (...) {  // any failure of the batch reads as "no identity"
    connection.Close();
    return Variant(false);
  }
}

Variant GetWebConfig(const std::u16string& setting_name, int16_t value_kind) {
  std::shared_ptr<HostDictionary> dictionary = WebConfigDictionary();
  Variant value;
  // A setting present in the dictionary wins and the database is not asked, even when its value is
  // null, which becomes empty text.
  if (dictionary->Count() != 0 && dictionary->Exists(setting_name)) {
    value = dictionary->Item(setting_name);
    if (value.IsNull()) value = Variant(std::u16string());
  } else {
    value =
        CachedLookupValue(u"SELECT setting FROM web_config WHERE global_config = '" + SqlQuoted(setting_name) + u"'");
  }
  switch (value_kind) {
    case 1:
      return Variant(ToInt16(value));
    case 2:
      return Variant(ToDate(value));
    case 3:
      // False is how LookupValue reports no value, so as text it reads as empty. A real false from
      // the dictionary does too, while kind 4 still gives false for it.
      if (value.IsBoolean() && !value.boolean()) return Variant(std::u16string());
      return Variant(ToText(value));
    case 4:
      return Variant(ToBool(value));
    default:
      return value;
  }
}

std::u16string CurrentConnectionString() { return CurrentModuleState().ConnectionString; }

}  // namespace tarnbeck::frame
