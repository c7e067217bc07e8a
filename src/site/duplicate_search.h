// The members a set of column values finds, through the library's duplicate search (`dedupe`): its
// verdict ("0" none, a member_ref, "-1" several) and the rows of its query, for listing them.
#ifndef TARNBECK_SITE_DUPLICATE_SEARCH_H_
#define TARNBECK_SITE_DUPLICATE_SEARCH_H_

#include <string>
#include <utility>
#include <vector>

namespace tarnbeck::site {

struct FoundMember {
  int32_t member_ref = 0;
  int32_t individual_ref = 0;
  std::string name;
};

struct DuplicateResult {
  std::u16string verdict;
  std::vector<FoundMember> members;  // each member once, in member order
};

// `columns`: "table.column" -> value pairs, as dedupe.addColumns takes them. Errors: those of dedupe
// (5 for a location column without an individual one, ...).
DuplicateResult FindMembers(const std::vector<std::pair<std::u16string, std::u16string>>& columns);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_DUPLICATE_SEARCH_H_
