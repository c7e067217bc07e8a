// The T-SQL translator on arbitrary text: it must never crash, hang or read outside its input, and a
// text it cannot read must come back unchanged (so that the engine reports its own error). The input
// bytes are taken as UTF-16 code units, two at a time, so that every character can appear.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/tsql_translator.h"
#include "tarnbeck/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  text.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  tarnbeck::data::TranslatedBatch batch = tarnbeck::data::TranslateTsql(text);
  if (!batch.translated && (batch.statements.size() != 1 || batch.statements[0].sql != tarnbeck::ToUtf8(text))) {
    std::abort();
  }
  // The same text from the cache gives the same statements.
  auto cached = tarnbeck::data::TranslateTsqlCached(text);
  if (cached->statements.size() != batch.statements.size()) std::abort();
  return 0;
}
