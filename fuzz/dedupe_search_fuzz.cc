// Fuzz entry point for the duplicate search, which writes a page's column keys and values into one
// query, run against a demo database made once from db/.
// Input: at most four columns split by the byte 0x01, each a selector byte and UTF-8 text: a selector
// below 0x80 picks a known column key and the text is the value; from 0x80 the text is "key=value".
// Checks: no crash; a refusal is an Error numbered 5, 9, 13 or 457 before the query runs; the query
// runs (a statement failure only where a column type has no written form and leaves its condition
// incomplete), and search gives "0", "-1" or a member reference.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_errors.h"
#include "data/database_init.h"
#include "support/scratch_dir.h"
#include "tarnbeck/dedupe.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::u16string_view kKeys[] = {
    u"individual.surname",  u"individual.forenames", u"individual.date_of_birth", u"individual.individual_ref",
    u"organisation.company_name", u"organisation.head_count", u"member.account_name", u"member.member_ref",
    u"location.postcode",   u"location.address1",    u"location.country_ref",     u"email.email_address",
    u"individual_loc.location_ref", u"organisation_loc.organisation_ref"};

const std::u16string& ConnectionString() {
  static const std::u16string text = [] {
    const std::string path = tarnbeck::fuzzing::ScratchDir("dedupe-fuzz") + "/demo.db";
    tarnbeck::data::CreateSqliteDatabase(path, /*demo=*/true, /*replace=*/true);
    return u"Provider=SQLite;Data Source=" + tarnbeck::FromUtf8(path);
  }();
  return text;
}

bool IsNumber(const std::u16string& text) {
  size_t i = text.size() > 1 && text[0] == u'-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
  }
  return true;
}

bool Incomplete(const std::u16string& sql) {
  return sql.find(u"] =  AND ") != std::u16string::npos ||
         (sql.size() >= 4 && sql.compare(sql.size() - 4, 4, u"] = ") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string_view> pieces;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0;;) {
    const size_t end = bytes.find('\x01', start);
    pieces.push_back(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos || pieces.size() == 4) break;
    start = end + 1;
  }

  tarnbeck::dedupe search;
  search.PutDNSConnectionString(ConnectionString());
  try {
    for (std::string_view piece : pieces) {
      if (piece.empty()) continue;
      const uint8_t selector = static_cast<uint8_t>(piece[0]);
      piece.remove_prefix(1);
      if (selector < 0x80) {
        search.addColumns(std::u16string(kKeys[selector % std::size(kKeys)]), tarnbeck::FromUtf8(piece));
      } else {
        const size_t equals = piece.find('=');
        search.addColumns(tarnbeck::FromUtf8(piece.substr(0, equals)),
                          equals == std::string_view::npos ? std::u16string() : tarnbeck::FromUtf8(piece.substr(equals + 1)));
      }
    }
  } catch (const tarnbeck::Error& error) {
    Check(error.number() == 457);
    return 0;
  }
  std::u16string sql;
  try {
    sql = search.GetSearchSQL();
  } catch (const tarnbeck::Error& error) {
    Check(error.number() == 5 || error.number() == 9 || error.number() == 13);
    return 0;
  }
  try {
    const std::u16string found = search.search();
    Check(found == u"0" || found == u"-1" || (IsNumber(found) && found[0] != u'-'));
  } catch (const tarnbeck::Error& error) {
    Check(error.number() == tarnbeck::data::dberr::kCommandFailed && Incomplete(sql));
  }
  return 0;
}
