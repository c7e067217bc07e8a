// ContactsTest: a fresh membership database with an address object, helpers that put owners and
// lookups in place through SQLite directly, and late-bound calls as the host makes them.
#ifndef TARNBECK_TESTS_CONTACTS_CONTACTS_FIXTURE_H_
#define TARNBECK_TESTS_CONTACTS_CONTACTS_FIXTURE_H_

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/module_state.h"
#include "support/database_test.h"
#include "support/error_of.h"
#include "tarnbeck/address.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::testing {

using Rows = std::vector<std::vector<std::string>>;

class ContactsTest : public DatabaseTest {
 protected:
  // A person without a member row; returns individual_ref.
  long long AddPerson(const std::string& surname = "Smith") {
    // The label is derived from the surname: "Smith" gets "Mr Smith".
    db().Exec("INSERT INTO individual (surname, label_name) VALUES ('" + surname + "', 'Mr " + surname + "')");
    // The highest reference is the row just inserted, as long as references grow and nothing else
    // inserts in between. The other helpers find their new row the same way.
    return db().Count("SELECT max(individual_ref) FROM individual");
  }
  // A person with a member row that has no invoice address yet.
  long long AddMemberPerson(const std::string& surname = "Smith") {
    long long ref = AddPerson(surname);
    db().Exec("INSERT INTO member (individual_ref, account_name) VALUES (" + std::to_string(ref) + ", 'acct')");
    return ref;
  }
  // Pass false for `member` to get an organisation without a member row.
  long long AddOrganisationRow(const std::string& name = "Acme Ltd", bool member = true) {
    db().Exec("INSERT INTO organisation (company_name) VALUES ('" + name + "')");
    long long ref = db().Count("SELECT max(organisation_ref) FROM organisation");
    if (member) {
      db().Exec("INSERT INTO member (organisation_ref, account_name) VALUES (" + std::to_string(ref) + ", 'org')");
    }
    return ref;
  }
  long long AddContactRow(long long organisation_ref, long long individual_ref) {
    db().Exec("INSERT INTO contact (organisation_ref, individual_ref) VALUES (" + std::to_string(organisation_ref) +
              ", " + std::to_string(individual_ref) + ")");
    return db().Count("SELECT max(contact_ref) FROM contact");
  }
  // A lookup row of `type_code` (made when missing); returns lookup_ref.
  long long AddLookup(const std::string& type_code, const std::string& code, const std::string& full_desc) {
    // The type row has to exist before the insert below, which selects from it: with no match it
    // would add nothing, and the reference returned would belong to an older lookup. Checking
    // first also keeps a second lookup of the same type from adding the type again.
    if (db().Count("SELECT count(*) FROM lookup_type WHERE lookup_type_code = '" + type_code + "'") == 0) {
      db().Exec("INSERT INTO lookup_type (lookup_type_code) VALUES ('" + type_code + "')");
    }
    db().Exec("INSERT INTO lookup (lookup_type_ref, lookup_code, lookup_full_desc) SELECT lookup_type_ref, '" + code +
              "', '" + full_desc + "' FROM lookup_type WHERE lookup_type_code = '" + type_code + "'");
    return db().Count("SELECT max(lookup_ref) FROM lookup");
  }
  // Adds a row and does not replace one, so setting the same name twice leaves two inserts behind.
  void SetConfig(const std::string& name, const std::string& value) {
    db().Exec("INSERT INTO web_config (global_config, setting) VALUES ('" + name + "', '" + value + "')");
  }
  // A stored location with an individual's link row; returns ind_loc_ref.
  long long AddIndividualLink(long long individual_ref, const std::string& main, int edit_link,
                              const std::string& address1 = "1 High St", int type = 0) {
    // The display name is made from the address and the fixed town: "1 High St" gives "1 High St,
    // Leeds".
    db().Exec("INSERT INTO location (display_name, address1, town) VALUES ('" + address1 + ", Leeds', '" + address1 +
              "', 'Leeds')");
    // Read before the link row is written, because the link needs this location's reference.
    long long loc = db().Count("SELECT max(location_ref) FROM location");
    // An empty `main` is stored as NULL, not as an empty string; "Y" is stored as 'Y'.
    db().Exec("INSERT INTO individual_loc (individual_ref, type, location_ref, main_location, edit_link) VALUES (" +
              std::to_string(individual_ref) + ", " + std::to_string(type) + ", " + std::to_string(loc) + ", " +
              (main.empty() ? std::string("NULL") : "'" + main + "'") + ", " + std::to_string(edit_link) + ")");
    return db().Count("SELECT max(ind_loc_ref) FROM individual_loc");
  }

  // Calls `member` through the late-bound interface of a fresh object; `args` are by-reference slots.
  Variant Call(std::u16string_view member, std::vector<Variant>& args) {
    if (!late_) late_ = CreateObject(u"tarnbeck.address");
    return CallByName(late_, member, CallKind::kMethod, args);
  }
  // The same with the arguments by parameter name; each holds what the member wrote back after.
  Variant Call(std::u16string_view member, NamedArgs& args) {
    if (!late_) late_ = CreateObject(u"tarnbeck.address");
    return CallByName(late_, member, CallKind::kMethod, args);
  }
  Variant Get(std::u16string_view property) {
    if (!late_) late_ = CreateObject(u"tarnbeck.address");
    std::vector<Variant> none;
    return CallByName(late_, property, CallKind::kPropertyGet, none);
  }

  static std::string U8(const std::u16string& text) { return ToUtf8(text); }
  static std::string N(long long value) { return std::to_string(value); }
  static std::u16string U16(const std::string& text) { return FromUtf8(text); }

  // Sets the flag in the thread's record, so it applies to `a` and to the late-bound object alike.
  void SysDebugOn() { frame::CurrentModuleState().SysDebug = true; }

  address a;

 private:
  // Null until the first Call or Get. GoogleTest builds a new fixture for each test, so the object
  // is not carried from one test to the next.
  std::shared_ptr<Object> late_;
};


}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_CONTACTS_CONTACTS_FIXTURE_H_
