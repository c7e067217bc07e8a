// The owner of a telephone number or an e-mail address edited on the site: a member (INDIVIDUAL) or
// an organisation (ORGANISATION), by reference. The numbers and addresses of a contact (a person at an
// organisation) are not the owner's own and are never offered for editing as if they were.
#ifndef TARNBECK_SITE_DETAIL_OWNER_H_
#define TARNBECK_SITE_DETAIL_OWNER_H_

#include <cstdint>
#include <string>

#include "platform/decimal.h"
#include "site/page.h"
#include "site/rows.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {

struct DetailOwner {
  std::u16string entity;  // INDIVIDUAL or ORGANISATION, as the change log names it
  std::u16string column;  // individual_ref or organisation_ref
  int32_t ref = 0;
  std::string name;  // as its page heads it
  std::string page;  // its page's path and query

  // "entity=...&amp;sys=..." for a link to a page about one of its details.
  std::string Query() const { return "entity=" + ToUtf8(entity) + "&amp;sys=" + std::to_string(ref); }
};

// PageError 400 for an entity that is neither, 404 for an owner not on record.
inline DetailOwner DetailOwnerOf(const std::string& entity, int32_t ref) {
  DetailOwner owner;
  owner.ref = ref;
  std::u16string sql;
  if (entity == "INDIVIDUAL") {
    owner.entity = u"INDIVIDUAL";
    owner.column = u"individual_ref";
    owner.page = "/members/view?id=" + std::to_string(ref);
    sql =
        u"SELECT isNull(title + ' ', '') + isNull(forenames + ' ', '') + isNull(surname, '') AS name FROM "
        u"individual WHERE individual_ref = ";
  } else if (entity == "ORGANISATION") {
    owner.entity = u"ORGANISATION";
    owner.column = u"organisation_ref";
    owner.page = "/organisations/view?id=" + std::to_string(ref);
    sql = u"SELECT company_name AS name FROM organisation WHERE organisation_ref = ";
  } else {
    throw PageError(400, "A telephone number or an e-mail address belongs to an INDIVIDUAL or an ORGANISATION.");
  }
  sql += Decimal(ref);
  std::vector<Row> rows = QueryRows(sql);
  if (rows.empty()) throw PageError(404, "There is no such member or organisation.");
  owner.name = rows[0].Text(u"name");
  return owner;
}

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_DETAIL_OWNER_H_
