// dedupe: the duplicate search a page runs before it creates a new member. It takes column/value
// pairs ("individual.surname" -> "Marrable", "location.postcode" -> "ZZ1 4AB"), builds one query
// that finds the members matching all of them, joining member to the tables the columns belong to,
// and reports no match, one member or several.
//
// Column keys are "{table}.{column}" (kept in lower case). Tables: member (compared on itself),
// individual, organisation, individual_loc, organisation_loc, location (joined through the owner's
// link table: individual_loc when an individual column is given, else organisation_loc) and email
// (rows whose type is a lookup code beginning with WWW do not count). Each value is written by the
// column's data type in the database catalogue: numeric types as a number (empty: NULL), text and
// date types quoted with their single quotes doubled.
//
// Thread rules: used on the thread that created it. Building a query stores DNSConnectionString in
// the thread's ModuleState.ConnectionString, which later database steps of any class then use.
// Ownership: the host holds it. No member traps errors.
#ifndef TARNBECK_DEDUPE_H_
#define TARNBECK_DEDUPE_H_

#include <string>
#include <vector>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/dictionary.h"
#include "tarnbeck/export.h"

namespace tarnbeck {

class TARNBECK_EXPORT dedupe final : public BoundObject {
 public:
  // The connection string of every database access of the object.
  const std::u16string& GetDNSConnectionString() const { return dns_connection_string_; }
  void PutDNSConnectionString(const std::u16string& value) { dns_connection_string_ = value; }

  // Adds lower-case(`key`) -> `Item`. Columns accumulate for the object's life. Errors: 457 when the
  // key is present in any letter case.
  void addColumns(const std::u16string& key, const std::u16string& Item);

  // "0" when no member matches, the member's member_ref when one does (however many of its addresses
  // or e-mails match), "-1" when several do. Errors: those of SearchSQL; the database's.
  std::u16string search();

  // The query search runs:
  //   SELECT member_ref,member.individual_ref FROM member{joins} WHERE 1=1 { AND {alias}.[{column}] = {value}}...
  // with the aliases a{n}, n the position of a table's first column (the link table a location needs
  // comes after the columns); a location is joined after its link table. Errors: 9 for a key without "."; 5 for a table without a join, a column
  // the catalogue does not know, a location column without an individual or organisation column or
  // with both link tables, or a key or value holding U+0000; 13 for a numeric column's value that is
  // not a number (optional sign, digits, optional decimal point and digits).
  std::u16string GetSearchSQL() { return BuildSearchSql(); }

  const frame::MemberTable& Members() const override;

 private:
  // The query; with `bound`, also the same query with a '?' for each value that can be bound (a
  // text, a whole number of an integer column) and those values in order.
  struct BoundQuery {
    std::u16string sql;
    std::vector<Variant> values;
  };
  std::u16string BuildSearchSql(BoundQuery* bound = nullptr);
  // The value as the query writes it, by the column's data type; in `bound`, as it is bound.
  std::u16string FormatColumnValue(const std::u16string& table, const std::u16string& column,
                                   const std::u16string& value, BoundQuery* bound);

  std::u16string dns_connection_string_;
  Dictionary columns_;  // column key -> value
};

}  // namespace tarnbeck

#endif  // TARNBECK_DEDUPE_H_
