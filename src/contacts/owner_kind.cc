/*
 * Holds three constant records of table names, column names and SQL openings, one for each kind of
 * address owner, and a few small database checks. RequireRow counts the rows a reference matches
 * and hands a miss to RaiseNoRow, which does not return; CountryName reads a single description.
 */
#include "contacts/owner_kind.h"

#include "contacts/sql_pieces.h"
#include "frame/general_sql.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"

namespace tarnbeck::contacts {

// The two insert heads list their columns in different orders: differentiator comes second in the
// first head and sixth in the second, so the values appended must follow the head in use.
const OwnerKind kIndividual = {
    u"individual",
    u"individual_ref",
    u"individual_loc",
    u"ind_loc_ref",
    u"INSERT INTO individual_loc (individual_ref, differentiator, type, location_ref, valid_from, main_location, "
    u"edit_link, comments) VALUES (",
    u"INSERT INTO individual_loc (individual_ref, type, location_ref, valid_from, main_location, differentiator, "
    u"edit_link) VALUES (",
    true,
    u"Null",
};

const OwnerKind kOrganisation = {
    u"organisation",
    u"organisation_ref",
    u"organisation_loc",
    u"org_loc_ref",
    u"INSERT INTO organisation_loc (organisation_ref,differentiator, type, location_ref, valid_from, main_location, "
    u"edit_link, comments) VALUES (",
    u"INSERT INTO organisation_loc (organisation_ref, type, location_ref, valid_from, main_location, differentiator, "
    u"edit_link) VALUES (",
    true,
    u"'N'",
};

const OwnerKind kContact = {
    u"contact",
    u"contact_ref",
    u"contact_loc",
    u"cont_loc_ref",
    u"INSERT INTO contact_loc (contact_ref,differentiator, type, location_ref, valid_from, main_location, edit_link, "
    u"comments) VALUES (",
    u"INSERT INTO contact_loc (contact_ref, type, location_ref, valid_from, main_location, differentiator, "
    u"edit_link) VALUES (",
    false,
    u"Null",
};

void RaiseNoRow(std::u16string_view table, std::u16string_view key_column, int32_t ref) {
  Raise(err::kInvalidArgument,
        std::u16string(key_column) + u" " + Decimal(ref) + u" names no " + std::u16string(table) + u" row");
}

void RequireRow(std::u16string_view table, std::u16string_view key_column, int32_t ref) {
  // A ref below 1 is refused without a query. The table and column names go into the SQL as they
  // stand, so callers must pass fixed names; ref alone is bound.
  if (ref < 1 ||
      LookupNumber(
          BoundSql(u"SELECT count(*) FROM ").Sql(table).Sql(u" WHERE ").Sql(key_column).Sql(u" = ").Number(ref)) == 0) {
    RaiseNoRow(table, key_column, ref);
  }
}

std::u16string CountryName(int32_t country_ref) {
  return ToText(LookupText(BoundSql(u"SELECT lookup_full_desc FROM lookup WHERE lookup_ref = ").Number(country_ref)));
}

}  // namespace tarnbeck::contacts
