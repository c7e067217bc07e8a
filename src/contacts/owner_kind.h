// The three kinds of address owner and the tables that hold them and their links to locations.
#ifndef TARNBECK_CONTACTS_OWNER_KIND_H_
#define TARNBECK_CONTACTS_OWNER_KIND_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnbeck::contacts {

struct OwnerKind {
  std::u16string_view owner_table;   // individual
  std::u16string_view owner_column;  // individual_ref
  std::u16string_view link_table;    // individual_loc
  std::u16string_view link_key;      // ind_loc_ref
  // The heads of the link inserts of the address inserts and of the link creators.
  std::u16string_view address_link_head;
  std::u16string_view create_link_head;
  // The member row of the owner carries an invoice address (individuals and organisations).
  bool has_member;
  // The main mark an update writes when the link is not the main one.
  std::u16string_view not_main_literal;
};

extern const OwnerKind kIndividual;
extern const OwnerKind kOrganisation;
extern const OwnerKind kContact;

// Raises 5: `ref` names no row of `table`.
[[noreturn]] void RaiseNoRow(std::u16string_view table, std::u16string_view key_column, int32_t ref);

// Raises 5 unless `table` has a row whose `key_column` is `ref`: a reference that names no row is
// refused before anything is written.
void RequireRow(std::u16string_view table, std::u16string_view key_column, int32_t ref);

// The trimmed lookup_full_desc of country `country_ref`; "" when there is none.
std::u16string CountryName(int32_t country_ref);

}  // namespace tarnbeck::contacts

#endif  // TARNBECK_CONTACTS_OWNER_KIND_H_
