// The statements of a merge that are run for every recipient: the e-mail row, the member and each
// merge statement, each a text in which a placeholder stands for a number written in decimal (the
// e-mail or individual reference; "[/MEM]", the member reference). The result is what the text with
// the number written in gives, run as it is.
//
// On the embedded engine a statement whose placeholders can each be a bound value instead is
// prepared once and run with the number bound, so that a mailing does not prepare every statement
// afresh for every recipient. A placeholder can be bound when it stands outside literals, names and
// comments, right after a comparison operator (where a number and a bound number mean the same; in
// ORDER BY a number would name a column), not joined to a neighbouring word, digit or point; the
// statement is a single SELECT without any "?" of its own; and the translator gives it the same text
// with "?" in place of the written number. Every other statement, and every statement on another
// engine, runs as text. Both ways give the same rows and the same errors.
//
// Thread rules: the decisions are kept per thread (bounded), by statement text and number sign.
#ifndef TARNBECK_MESSAGING_MAIL_MERGE_FIELD_H_
#define TARNBECK_MESSAGING_MAIL_MERGE_FIELD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/connection.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::messaging {

inline constexpr std::u16string_view kMemberPlaceholder = u"[/MEM]";

// The first `columns` values of the first row of `statement` with every `placeholder` written as
// `number`, run on `connection`; nullopt for no row. Errors: the statement's, as Recordset::Open
// and Value raise them.
std::optional<std::vector<Variant>> FirstRow(data::Connection& connection, const std::u16string& statement,
                                             std::u16string_view placeholder, int32_t number, int columns);

// LookupValue (general_sql.h) of `statement` with every `placeholder` written as `number`, on a
// connection of its own to the thread's stored connection string: the trimmed text of the first
// column of the first row, or the boolean false for no row or a blank or null value.
Variant LookupNumbered(const std::u16string& statement, std::u16string_view placeholder, int32_t number);

}  // namespace tarnbeck::messaging

#endif  // TARNBECK_MESSAGING_MAIL_MERGE_FIELD_H_
