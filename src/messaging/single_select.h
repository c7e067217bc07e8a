// Whether a T-SQL text is, for the embedded engine, one SELECT and nothing else: what may run inside a
// merge's read transaction (mail_merge_text.cc) and straight through the engine's prepared statements.
#ifndef TARNBECK_MESSAGING_SINGLE_SELECT_H_
#define TARNBECK_MESSAGING_SINGLE_SELECT_H_

#include <memory>
#include <string>

#include "data/tsql_translator.h"

namespace tarnbeck::messaging {

// The translation of `tsql` (TranslateTsqlCached) when it is a single SELECT statement, else null.
// Errors: none (a text the translator passes on unchanged is no SELECT of this kind).
std::shared_ptr<const data::TranslatedBatch> SingleSelect(const std::u16string& tsql);

}  // namespace tarnbeck::messaging

#endif  // TARNBECK_MESSAGING_SINGLE_SELECT_H_
