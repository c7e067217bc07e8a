// The owner of a telephone number or an e-mail address edited on the site: a member (INDIVIDUAL), an
// organisation (ORGANISATION) or a contact link, a person at an organisation (CONTACT), by reference.
// A contact's numbers and addresses are its own: rows with its contact reference, never offered for
// editing as the person's or the organisation's, whose own rows have none.
#ifndef TARNBECK_SITE_DETAIL_OWNER_H_
#define TARNBECK_SITE_DETAIL_OWNER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/decimal.h"
#include "site/page.h"
#include "site/rows.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {

struct DetailOwner {
  std::u16string entity;  // INDIVIDUAL, ORGANISATION or CONTACT, as the change log names it
  int32_t ref = 0;
  // The person and the organisation of a contact link (its rows carry them as the stored ones do);
  // for a member or an organisation, its own reference in its own column and 0 in the other.
  int32_t individual_ref = 0;
  int32_t organisation_ref = 0;
  std::string name;  // as its page heads it
  std::string page;  // its page's path and query

  bool contact() const { return entity == u"CONTACT"; }

  // The condition that picks the owner's own rows of `telephone` or `email`, whose contact reference
  // column is `contact_column`.
  std::u16string Rows(std::u16string_view contact_column) const {
    std::u16string where;
    if (contact()) {
      where.append(contact_column).append(u" = ").append(Decimal(ref));
    } else {
      where.append(individual_ref > 0 ? u"individual_ref = " : u"organisation_ref = ")
          .append(Decimal(ref))
          .append(u" AND ")
          .append(contact_column)
          .append(u" IS NULL");
    }
    return where;
  }

  // The same condition with the owner's reference at a `?` place (bound as `ref`), so that the
  // statement's text is the same for every owner of the kind and stays prepared.
  std::u16string RowsAtPlace(std::u16string_view contact_column) const {
    std::u16string where;
    if (contact()) {
      where.append(contact_column).append(u" = ?");
    } else {
      where.append(individual_ref > 0 ? u"individual_ref = ? AND " : u"organisation_ref = ? AND ")
          .append(contact_column)
          .append(u" IS NULL");
    }
    return where;
  }

  // "entity=...&amp;sys=..." for a link to a page about one of its details.
  std::string Query() const {
    std::string query = "entity=";
    query.append(ToUtf8(entity)).append("&amp;sys=").append(std::to_string(ref));
    return query;
  }
};

// PageError 400 for an entity that is none of the three, 404 for an owner not on record, 403 for a
// contact link that has ended (its numbers and addresses are kept as history, no longer edited).
inline DetailOwner DetailOwnerOf(const std::string& entity, int32_t ref) {
  DetailOwner owner;
  owner.ref = ref;
  std::u16string sql;
  if (entity == "INDIVIDUAL") {
    owner.entity = u"INDIVIDUAL";
    owner.individual_ref = ref;
    owner.page = "/members/view?id=" + std::to_string(ref);
    sql =
        u"SELECT isNull(title + ' ', '') + isNull(forenames + ' ', '') + isNull(surname, '') AS name, 0 AS ended "
        u"FROM individual WHERE individual_ref = ";
  } else if (entity == "ORGANISATION") {
    owner.entity = u"ORGANISATION";
    owner.organisation_ref = ref;
    owner.page = "/organisations/view?id=" + std::to_string(ref);
    sql = u"SELECT company_name AS name, 0 AS ended FROM organisation WHERE organisation_ref = ";
  } else if (entity == "CONTACT") {
    owner.entity = u"CONTACT";
    owner.page = "/contacts/view?contact=" + std::to_string(ref);
    sql =
        u"SELECT isNull(i.title + ' ', '') + isNull(i.forenames + ' ', '') + isNull(i.surname, '') + ' at ' + "
        u"o.company_name AS name, c.individual_ref, c.organisation_ref, CASE WHEN c.valid_to IS NULL OR c.valid_to > "
        u"getdate() THEN 0 ELSE 1 END AS ended FROM contact c JOIN individual i ON i.individual_ref = "
        u"c.individual_ref JOIN organisation o ON o.organisation_ref = c.organisation_ref WHERE c.contact_ref = ";
  } else {
    throw PageError(400,
                    "A telephone number or an e-mail address belongs to an INDIVIDUAL, an ORGANISATION or a CONTACT.");
  }
  sql += Decimal(ref);
  std::vector<Row> rows = QueryRows(sql);
  if (rows.empty()) throw PageError(404, "There is no such member, organisation or contact.");
  owner.name = rows[0].Text(u"name");
  if (owner.contact()) {
    if (rows[0].Number(u"ended") != 0) {
      throw PageError(403, "That contact link has ended; its numbers and addresses are kept as history.");
    }
    owner.individual_ref = rows[0].Number(u"individual_ref");
    owner.organisation_ref = rows[0].Number(u"organisation_ref");
  }
  return owner;
}

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_DETAIL_OWNER_H_
