// Fuzz entry point for the merge of member data into an e-mail text that a page's editor wrote, run
// against a demo database made once from db/.
// Input: a first byte choosing the e-mail row (bits 2..5), the field group (bits 0..1) and whether a
// missing value empties the result (bit 6); then the body as UTF-8.
// Checks: no crash; the body never reaches a statement, so the merge raises nothing and reports
// nothing; the result is "" or the merged body; a body without "[" comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/database_init.h"
#include "support/scratch_dir.h"
#include "tarnbeck/error.h"
#include "tarnbeck/mail_merge.h"
#include "tarnbeck/text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::u16string& ConnectionString() {
  static const std::u16string text = [] {
    const std::string path = tarnbeck::fuzzing::ScratchDir("merge-fuzz") + "/demo.db";
    tarnbeck::data::CreateSqliteDatabase(path, /*demo=*/true, /*replace=*/true);
    return u"Provider=SQLite;Data Source=" + tarnbeck::FromUtf8(path);
  }();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t group = data[0] & 3;
  const int32_t email = (data[0] >> 2) & 15;
  const bool return_if_false = (data[0] & 0x40) != 0;
  const std::u16string given = tarnbeck::FromUtf8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  tarnbeck::MailMerge merge;
  std::u16string body = given;
  std::u16string result;
  try {
    result = merge.BuildEmailText(body, email, group, return_if_false, ConnectionString());
  } catch (const tarnbeck::Error&) {
    std::abort();  // nothing of the body is run
  }
  Check(merge.GetLastError().empty());
  Check(result.empty() || result == body);
  if (given.find(u'[') == std::u16string::npos) Check(body == given && (result == given || given.empty()));
  return 0;
}
