// The `general` module's SQL helpers: the only place, with the few methods that read whole rows,
// where connections are opened. Every helper opens and closes its own connection; the
// connection-string argument follows ApplyConnectionString (module_state.h).
#ifndef TARNBECK_FRAME_GENERAL_SQL_H_
#define TARNBECK_FRAME_GENERAL_SQL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "tarnbeck/variant.h"

namespace tarnbeck::frame {

// `text` with every single quote doubled, as a String variant.
Variant SqlQuote(const std::u16string& text);
// The same as plain text, for building statements.
std::u16string SqlQuoted(const std::u16string& text);

// Raises 5 (naming `argument`) when `text`, a value that will be written into a SQL text, holds
// U+0000: the engines end a statement's text there, so the statement would run cut short. Members
// that write SQL check every text argument with it before their first statement runs.
void RequireNoNul(std::u16string_view text, std::u16string_view argument);

// Runs `sql`. Errors: every connection or statement failure, unchanged.
void ExecuteSql(const std::u16string& sql, const std::u16string& connection_string);

// The trimmed text of the first column of the first row, or the boolean false for no row or a
// blank or null value.
Variant LookupValue(const std::u16string& sql, const std::u16string& connection_string);
// As LookupValue, with the empty string where LookupValue gives false.
Variant LookupText(const std::u16string& sql, const std::u16string& connection_string);

// Runs "SET NOCOUNT ON" CR LF sql CR LF "SELECT SCOPE_IDENTITY() as IDENT" and gives IDENT, or the
// boolean false when the batch fails (a failure to connect is raised).
Variant InsertAndGetIdentity(const std::u16string& sql, const std::u16string& connection_string);

// A site setting from the host's setting dictionary or web_config, converted by `value_kind`:
// 1 Integer, 2 Date, 3 text, 4 Boolean, other: unchanged.
Variant GetWebConfig(const std::u16string& setting_name, int16_t value_kind);

// The thread's stored connection string.
std::u16string CurrentConnectionString();

}  // namespace tarnbeck::frame

#endif  // TARNBECK_FRAME_GENERAL_SQL_H_
