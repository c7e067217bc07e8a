// The damage each kind of fault could leave in a database after a soak run (a lost, doubled or
// orphaned row, a second main address, a changed row no flow writes), each with a piece of the
// problem the soak's check must report for it. The statements are plain SQL that the embedded engine
// and PostgreSQL both run; the keys of the demo rows are those of db/demo on either.
#ifndef TARNBECK_TESTS_SOAK_DAMAGE_CASES_H_
#define TARNBECK_TESTS_SOAK_DAMAGE_CASES_H_

#include <stdexcept>
#include <string>
#include <vector>

#include "soak/soak.h"

namespace tarnbeck::soak {

struct DamageCase {
  const char* name;
  std::string damage;
  std::string reported;  // a piece of the problem text
};

// The first owner a worker of `report` created, with an open main address.
inline const OwnerModel& FirstCreated(const Report& report) {
  for (const Ledger& ledger : report.ledgers) {
    for (const OwnerModel& owner : ledger.owners) {
      if (owner.created) return owner;
    }
  }
  throw std::runtime_error("no owner was created");
}

// The cases, damaging `owner` (a created one, FirstCreated) or the demo rows.
inline std::vector<DamageCase> DamageCases(const OwnerModel& owner) {
  const std::string who = std::to_string(owner.individual_ref);
  const LinkModel& link = owner.open.front();
  const std::string link_ref = std::to_string(link.link_ref);
  const std::string location_ref = std::to_string(link.location_ref);
  return {
      {"a committed address lost", "DELETE FROM individual_loc WHERE ind_loc_ref = " + link_ref,
       "individual " + who + ": open addresses differ"},
      {"a link row doubled",
       "INSERT INTO individual_loc (individual_ref, differentiator, type, location_ref, valid_from, main_location, "
       "edit_link) SELECT individual_ref, differentiator, type, location_ref, valid_from, main_location, edit_link "
       "FROM individual_loc WHERE ind_loc_ref = " +
           link_ref,
       "individual " + who + ": 2 main addresses"},
      {"a second main address on a closed link", "UPDATE individual_loc SET main_location = 'Y' WHERE ind_loc_ref = 2",
       "individual 1: 2 main addresses (1 on closed links)"},
      {"an owner without a main address",
       "UPDATE individual_loc SET main_location = NULL WHERE individual_ref = " + who,
       "individual " + who + ": 0 main addresses"},
      {"a telephone number lost", "DELETE FROM telephone WHERE individual_ref = " + who,
       "individual " + who + ": 0 telephone rows"},
      {"an e-mail doubled",
       "INSERT INTO email (individual_ref, type, email_address, main_email) SELECT individual_ref, type, "
       "email_address, main_email FROM email WHERE individual_ref = " +
           who,
       "individual " + who + ": 2 e-mail rows"},
      {"a location no link refers to", "INSERT INTO location (address1) VALUES ('Nowhere')",
       "locations no link refers to: 1"},
      {"a link to a missing location",
       "UPDATE individual_loc SET location_ref = 999999 WHERE ind_loc_ref = " + link_ref,
       "individual_loc rows of no location: 1"},
      {"a person doubled",
       "INSERT INTO individual (surname, forenames) SELECT surname, forenames FROM individual WHERE individual_ref = " +
           who,
       "individual " + who + ": 2 individual rows"},
      {"a person without a member row", "DELETE FROM member WHERE individual_ref = " + who,
       "individuals without a member row: 1"},
      {"a member row doubled",
       "INSERT INTO member (individual_ref, account_name) SELECT individual_ref, account_name FROM member WHERE "
       "individual_ref = " +
           who,
       "individuals with more than one member row: 1"},
      {"an invoice address lost", "UPDATE member SET invoice_location = NULL WHERE individual_ref = " + who,
       "individual " + who + ": member row is not the one stored"},
      {"an address stored otherwise",
       "UPDATE location SET postcode = lower(postcode) WHERE location_ref = " + location_ref,
       "individual " + who + ": open addresses differ"},
      {"an organisation's address changed", "UPDATE location SET town = 'Elsewhere' WHERE location_ref = 4",
       "rows no flow writes were changed: locations of organisations and contacts"},
      {"a demo person's telephone changed", "UPDATE telephone SET number = '000' WHERE telephone_ref = 1",
       "rows no flow writes were changed: demo telephone"},
      {"a link closed that the flows left open",
       "UPDATE individual_loc SET valid_to = '2024-01-01 00:00:00' WHERE ind_loc_ref = " + link_ref,
       "individual " + who + ": 1 closed links"},
  };
}

}  // namespace tarnbeck::soak

#endif  // TARNBECK_TESTS_SOAK_DAMAGE_CASES_H_
