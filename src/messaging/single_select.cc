/*
 * Runs a text through the cached translator and hands back the shared batch only when its one
 * statement's SQL begins with the word select, in any letter case.
 */
#include "messaging/single_select.h"

#include "tarnbeck/text.h"

namespace tarnbeck::messaging {

std::shared_ptr<const data::TranslatedBatch> SingleSelect(const std::u16string& tsql) {
  std::shared_ptr<const data::TranslatedBatch> batch = data::TranslateTsqlCached(tsql);
  if (!batch->translated || batch->statements.size() != 1) return nullptr;
  const data::TranslatedStatement& only = batch->statements[0];
  if (only.is_insert || only.is_create) return nullptr;
  const std::string& sql = only.sql;
  const size_t p = sql.find_first_not_of(" \t\r\n");
  // Seven characters are the keyword and the blank that must follow it, so sql[p + 6] below stays
  // in range.
  if (p == std::string::npos || sql.size() - p < 7) return nullptr;
  for (size_t k = 0; k < 6; ++k) {
    if (AsciiLower(static_cast<char16_t>(sql[p + k])) != u"select"[k]) return nullptr;
  }
  const char after = sql[p + 6];
  if (after != ' ' && after != '\t' && after != '\r' && after != '\n') return nullptr;
  return batch;
}

}  // namespace tarnbeck::messaging
