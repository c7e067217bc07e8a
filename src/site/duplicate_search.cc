/*
 * Runs the library's duplicate search over the given columns and turns its outcome into members
 * with readable names. The connection string and the columns go in before the search, and its SQL
 * is read back only after a verdict other than "0". That SQL is then run here to list the members.
 */
#include "site/duplicate_search.h"

#include <set>

#include "frame/general_sql.h"
#include "site/page.h"
#include "site/rows.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {

DuplicateResult FindMembers(const std::vector<std::pair<std::u16string, std::u16string>>& columns) {
  std::shared_ptr<Object> search = CreateObject(u"tarnbeck.dedupe");
  PutProperty(search, u"DNSConnectionString", Variant(frame::CurrentConnectionString()));
  for (const auto& [key, value] : columns) {
    Call(search, u"addColumns", {Variant(key), Variant(value)});
  }
  DuplicateResult result;
  result.verdict = ToText(Call(search, u"search", {}));
  if (result.verdict == u"0") {
    return result;
  }
  std::u16string sql = ToText(GetProperty(search, u"SearchSQL"));
  std::set<int32_t> seen;
  for (const Row& row : QueryRows(sql)) {
    int32_t member = row.Number(u"member_ref");
    // The query may return a member on several rows; the first row wins and sets the
    // individual_ref kept.
    if (!seen.insert(member).second) continue;
    result.members.push_back(FoundMember{member, row.Number(u"individual_ref"), {}});
  }
  for (FoundMember& member : result.members) {
    std::vector<Row> names = QueryRows(
        u"SELECT isNull(title, '') AS title, isNull(forenames, '') AS forenames, isNull(surname, '') AS surname, "
        u"isNull(honours, '') AS honours FROM individual WHERE individual_ref = ?",
        {member.individual_ref});
    // A member without an individual row stays in the list with an empty name.
    if (names.empty()) continue;
    for (std::u16string_view column : {u"title", u"forenames", u"surname", u"honours"}) {
      std::string part = names[0].Text(column);
      // A space goes in only between filled parts: "Dr", "" and "Lee" give "Dr Lee".
      if (!part.empty()) member.name += (member.name.empty() ? "" : " ") + part;
    }
  }
  return result;
}

}  // namespace tarnbeck::site
