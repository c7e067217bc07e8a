// Location amendment: the one entry point through which a host page saves a posted address form.
#include <string>
#include <string_view>

#include "contacts/forms/validator_text.h"
#include "contacts/owner_kind.h"
#include "contacts/sql_pieces.h"
#include "contacts/text_ops.h"
#include "data/connection.h"
#include "data/data_errors.h"
#include "data/recordset.h"
#include "frame/error_trap.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "frame/writing_member.h"
#include "tarnbeck/address.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"

namespace tarnbeck {
namespace {

using contacts::OwnerKind;

const std::u16string kNoConnection;  // "use the stored connection string"
const std::u16string kNoValidity;    // an update in place leaves valid_from and valid_to alone

// Action codes.
constexpr int32_t kUpdateInPlace = 1;
constexpr int32_t kReplace = 2;

// "Description: ...<br>Source: ...<br>Step: n", with nothing after "Step: " before the first step.
std::u16string AmendmentReport(const Error& error, int step) {
  return step == 0 ? frame::StepReport(error, std::u16string_view()) : frame::StepReport(error, step);
}

// A setting compared with a number, as the platform compares a variant with a numeric constant:
// false counts as 0; a text that is not a number is a type mismatch (13).
bool SettingEquals(const Variant& setting, double number) { return ToDouble(setting) == number; }

// A stored number read as text: empty or null (an isNull(..., '') of a missing value) counts as 0.
double StoredNumber(const Variant& value) {
  if (value.IsNull() || (value.IsString() && value.string().empty())) {
    return 0;
  }
  return ToDouble(value);
}

// A further owner's link that the database refused (its creator gave 0) ends the amendment: the page
// must not be told that the new address was stored for every owner it named.
void RequireFurtherLink(int32_t link_ref, std::u16string_view owner_column, int32_t owner_ref) {
  if (link_ref == 0) {
    throw Error(data::dberr::kCommandFailed,
                u"The link of the new location to " + std::u16string(owner_column) + u" " + Decimal(owner_ref) +
                    u" was not stored",
                std::u16string(u"tarnbeck.address"));
  }
}

const OwnerKind* KindOfEntity(const std::u16string& entity_type) {
  const std::u16string upper = contacts::UpperCase(entity_type);
  if (upper == u"INDIVIDUAL") {
    return &contacts::kIndividual;
  }
  if (upper == u"ORGANISATION") {
    return &contacts::kOrganisation;
  }
  if (upper == u"CONTACT") {
    return &contacts::kContact;
  }
  return nullptr;
}

// The stored address of a link row, each column as text.
std::u16string StoredAddressSql(const OwnerKind& kind, int32_t link_ref) {
  const bool organisation = &kind == &contacts::kOrganisation;
  const bool contact = &kind == &contacts::kContact;
  return u"SELECT l.location_ref, isNull(ll.Differentiator, '') AS differentiator, isNull(l.display_name, '') AS "
         u"display_name, isNull(ll.main_location, '') AS main_location, isNull(ll.type, '') AS type, "
         u"isNull(l.address1, '') AS address1, isNull(l.address2, '') AS address2, isNull(l.address3, '') AS address3, "
         u"isNull(l.town, '') AS town, isNull(l.county, '') AS county, isNull(l.postcode, '') AS postcode, "
         u"isNull(l.country, '') AS country, isNull(l.country_ref, 0) AS country_ref, isNull(ll.comments, '') " +
         std::u16string(organisation ? u"As" : u"AS") + u" comments FROM " + std::u16string(kind.link_table) +
         u" ll JOIN location l ON l.location_ref = ll.location_ref " + std::u16string(contact ? u"" : u" ") +
         u"WHERE ll." + std::u16string(kind.link_key) + u" = " + Decimal(link_ref);
}

// One AmmendLocation call: its arguments and its progress counter, so that each step is a function.
// The counter (the report's "Step: n") goes 1 (validate), 2 (the result of the validation), 3 (the
// owner's kind), and past 3 for individuals only: 4 (main mark), 5 (a new link), 6 (count the
// changes of a link), 7 (choose the action), 8 (take it), 9 (link the further owners).
struct Amendment {
  address& self;
  int& step;
  const std::u16string& entity_type;
  int32_t sys_ref;
  int32_t& ent_loc_ref;
  std::u16string& display_name;
  const std::u16string& differentiator;
  const std::u16string& address1;
  const std::u16string& address2;
  const std::u16string& address3;
  const std::u16string& town;
  const std::u16string& county;
  const std::u16string& postcode;
  std::u16string& country;
  int32_t country_ref;
  std::u16string& main;
  int32_t type;
  const std::u16string& validator;
  bool check_only;
  bool& invoice_address;
  int32_t link_to_ind_ref;
  int32_t link_to_org_ref;
  int32_t link_to_cont_ref;
  int32_t override_action;
  const std::u16string& comments;
  const std::u16string& connection_string;

  const OwnerKind* kind = nullptr;
  bool individual = false;
  bool organisation = false;
  // Set when InsertIndividualAddress trapped its own failure (its report is in LastError).
  bool insert_trapped = false;

  // The counter goes on past 3 for individuals only.
  void Advance(int to) {
    if (individual) {
      step = to;
    }
  }

  // "|{label} is a mandatory field." for each field the validator names and the posted form lacks.
  std::u16string MissingFields() const {
    std::u16string messages;
    forms::ForEachValidatorItem(validator, [&](std::u16string_view field, std::u16string_view label) {
      const std::u16string name = contacts::UpperCase(field);
      bool missing = false;
      if (name == u"DISPLAYNAME") {
        missing = SettingEquals(frame::GetWebConfig(u"globalDisplayAsReadOnly", 0), 1) && display_name.empty();
      } else if (name == u"DIFFERENTIATOR") {
        missing = differentiator.empty();
      } else if (name == u"ADD1") {
        missing = address1.empty();
      } else if (name == u"ADD2") {
        missing = address2.empty();
      } else if (name == u"ADD3") {
        missing = address3.empty();
      } else if (name == u"TOWN") {
        missing = town.empty();
      } else if (name == u"COUNTY") {
        missing = county.empty();
      } else if (name == u"POSTCODE") {
        missing = postcode.empty();
      } else if (name == u"COUNTRY") {
        missing = country.empty();
      } else if (name == u"CREF") {
        missing = country_ref == 0;
      } else if (name == u"COMM") {
        missing = comments.empty();
      }
      if (missing) {
        messages += u"|";
        messages += label;
        messages += u" is a mandatory field.";
      }
    });
    return messages;
  }

  // The owner's new link to a new location: its location_ref, 0 when the insert failed.
  // InsertIndividualAddress traps its own errors while SysDebug is on, and returns the new location
  // when its failure came after the link row and did not undo its writes. It writes LastError only
  // then, so an emptied LastError that is no longer empty tells a trapped failure, which stops the
  // amendment (result 0, the insert's report kept); otherwise LastError gets back what it held.
  int32_t InsertAddress() {
    uint8_t edit_link = 1;
    if (individual) {
      std::u16string kept = self.GetLastError();
      self.PutLastError(std::u16string());
      int32_t location = 0;
      try {
        location = self.InsertIndividualAddress(sys_ref, display_name, differentiator, address1, address2, address3,
                                                town, county, postcode, country, country_ref, type, 0, 0, main,
                                                edit_link, invoice_address, comments, kNoConnection);
      } catch (...) {
        self.PutLastError(kept);
        throw;
      }
      if (self.GetLastError().empty()) {
        self.PutLastError(kept);
      } else {
        insert_trapped = true;
      }
      return location;
    }
    if (organisation) {
      return self.InsertOrganisationAddress(sys_ref, display_name, differentiator, address1, address2, address3, town,
                                            county, postcode, country, country_ref, type, 0, 0, main, edit_link,
                                            invoice_address, comments, kNoConnection);
    }
    return self.InsertContactAddress(sys_ref, display_name, differentiator, address1, address2, address3, town, county,
                                     postcode, country, country_ref, type, 0, 0, main, edit_link, comments,
                                     kNoConnection);
  }

  // The number of posted values that differ from the link's stored address (`stored`).
  int16_t CountChanges(data::Recordset& stored) const {
    const auto text = [&](std::u16string_view column) { return ToText(stored.Value(column)); };
    int16_t changes = 0;
    const auto count = [&](bool differs) {
      if (differs) {
        ++changes;
      }
    };
    if (SettingEquals(frame::GetWebConfig(u"globalDisplayAsReadOnly", 1), 1)) {
      count(text(u"display_name") != display_name);
    }
    count(text(u"main_location") != main);
    count(text(u"differentiator") != differentiator);
    count(StoredNumber(stored.Value(u"type")) != type);
    count(text(u"address1") != address1);
    count(text(u"address2") != address2);
    count(text(u"address3") != address3);
    count(text(u"town") != town);
    count(text(u"county") != county);
    count(text(u"postcode") != postcode);
    const std::u16string stored_country = text(u"country");
    if (stored_country != country) {
      const Variant named = frame::LookupValue(
          u"SELECT lookup_full_desc FROM lookup WHERE lookup_ref = " + Decimal(country_ref), kNoConnection);
      count(named.IsBoolean() || ToText(named) != stored_country);
    }
    count(StoredNumber(stored.Value(u"country_ref")) != country_ref);
    count(text(u"comments") != comments);
    return changes;
  }

  // The stored location of the posted link (which must be this owner's) and its count of changes.
  int32_t ReadLink(data::Connection& reading, int16_t& changes) {
    // The link must be this owner's: a posted link reference of another owner changes nothing.
    const std::u16string link = Decimal(ent_loc_ref);
    const int32_t link_owner = contacts::LookupNumber(contacts::BoundSql(u"SELECT ")
                                                          .Sql(kind->owner_column)
                                                          .Sql(u" FROM ")
                                                          .Sql(kind->link_table)
                                                          .Sql(u" WHERE ")
                                                          .Sql(kind->link_key)
                                                          .Sql(u" = ")
                                                          .Number(ent_loc_ref));
    if (link_owner == 0) {
      contacts::RaiseNoRow(kind->link_table, kind->link_key, ent_loc_ref);
    }
    if (link_owner != sys_ref) {
      Raise(err::kInvalidArgument, std::u16string(kind->link_key) + u" " + link + u" is not a link of " +
                                       std::u16string(kind->owner_column) + u" " + Decimal(sys_ref));
    }
    self.PutLastSql(StoredAddressSql(*kind, ent_loc_ref));
    data::Recordset stored;
    stored.Open(self.GetLastSql(), reading, -1, -1, -1);
    if (stored.Eof()) {
      contacts::RaiseNoRow(kind->link_table, kind->link_key, ent_loc_ref);
    }
    changes = CountChanges(stored);
    const int32_t location_ref = ToInt32(stored.Value(u"location_ref"));
    stored.Close();
    return location_ref;
  }

  // Update in place (1) or replace (2): the member's setting for the address type, a link that may
  // not edit the shared location, the caller's override, else the number of changes decides.
  int32_t ChooseAction(int16_t changes) {
    int32_t action = 0;  // none yet
    if (kind->has_member) {
      action = ToInt32(frame::GetWebConfig(u"globalLocationUpdate_" + Decimal(type), 1));
    }
    if (ent_loc_ref > 0 && contacts::LookupNumber(contacts::BoundSql(u"SELECT count(*) FROM ")
                                                      .Sql(kind->link_table)
                                                      .Sql(u" WHERE ")
                                                      .Sql(kind->link_key)
                                                      .Sql(u" = ")
                                                      .Number(ent_loc_ref)
                                                      .Sql(u" AND edit_link = 0")) > 0) {
      action = kReplace;  // this link may not edit the shared location
    }
    if (override_action > 0) {
      action = override_action;
    }

    Advance(8);
    if (action != kUpdateInPlace && action != kReplace) {
      action = changes >= ToInt32(frame::GetWebConfig(u"globalNewUpdate", 1)) ? kReplace : kUpdateInPlace;
    }
    return action;
  }

  // The update in place of the link's location; false when the contact's update trapped its own
  // error (LastError holds its report).
  bool UpdateInPlace(int32_t location_ref) {
    if (individual) {
      self.UpdateIndividualAddress(location_ref, ent_loc_ref, display_name, differentiator, address1, address2,
                                   address3, town, county, postcode, country, country_ref, type, 0, 0, main,
                                   kNoValidity, kNoValidity, invoice_address, comments, kNoConnection);
    } else if (organisation) {
      self.UpdateOrganisationAddress(location_ref, ent_loc_ref, display_name, differentiator, address1, address2,
                                     address3, town, county, postcode, country, country_ref, type, 0, 0, main,
                                     kNoValidity, kNoValidity, invoice_address, comments, kNoConnection);
    } else if (self.UpdateContactAddress(ent_loc_ref, display_name, differentiator, address1, address2, address3, town,
                                         county, postcode, country, country_ref, type, 0, 0, main, kNoValidity,
                                         kNoValidity, comments, kNoConnection) == 0) {
      return false;
    }
    return true;
  }

  // The new location linked to each further owner the form names.
  void LinkFurtherOwners(int32_t new_location) {
    if (link_to_ind_ref > 0) {
      std::u16string further_main = u"N";
      bool invoice = false;
      RequireFurtherLink(self.CreateIndividualLinkAddress(link_to_ind_ref, new_location, type, further_main, 0, invoice,
                                                          differentiator, kNoConnection),
                         u"individual_ref", link_to_ind_ref);
    }
    if (link_to_org_ref > 0) {
      std::u16string further_main = u"N";
      bool invoice = false;
      RequireFurtherLink(self.CreateOrganisationLinkAddress(link_to_org_ref, new_location, type, further_main, 0,
                                                            invoice, differentiator, kNoConnection),
                         u"organisation_ref", link_to_org_ref);
    }
    if (link_to_cont_ref > 0) {
      std::u16string further_main = u"Y";
      RequireFurtherLink(self.CreateContactLinkAddress(link_to_cont_ref, new_location, type, further_main, 0,
                                                       differentiator, kNoConnection),
                         u"contact_ref", link_to_cont_ref);
    }
  }

  // The amendment: the link's reference, -1 for missing fields, 0 for a check only, no change, or a
  // nested member's trapped failure.
  int32_t Run() {
    // Refused before the first statement: a NUL would cut short a statement of the nested members,
    // after others (an old link closed, main marks moved) had run.
    frame::WritingMember member({{display_name, u"sfDisplayName"},
                                 {differentiator, u"sfDifferentiator"},
                                 {address1, u"sfAddress1"},
                                 {address2, u"sfAddress2"},
                                 {address3, u"sfAddress3"},
                                 {town, u"sfTown"},
                                 {county, u"sfCounty"},
                                 {postcode, u"sfPostcode"},
                                 {country, u"sfCountry"},
                                 {comments, u"sfComments"}},
                                connection_string);
    if (SettingEquals(frame::GetWebConfig(u"globalDisplayAsReadOnly", 0), 0)) {
      display_name.clear();  // the insert or update builds it
    }

    step = 1;
    const std::u16string messages = MissingFields();

    step = 2;
    if (!messages.empty()) {
      self.PutLastError(messages);
      return -1;
    }
    if (check_only) {
      return 0;
    }

    step = 3;
    data::Connection reading;  // closed when the amendment ends, however it ends
    reading.Open(member.connection_string(), u"", u"", -1);
    kind = KindOfEntity(entity_type);
    if (kind == nullptr) {
      return ent_loc_ref;
    }
    individual = kind == &contacts::kIndividual;
    organisation = kind == &contacts::kOrganisation;

    Advance(4);
    if (contacts::LookupNumber(contacts::BoundSql(u"SELECT count(*) FROM ")
                                   .Sql(kind->link_table)
                                   .Sql(u" WHERE main_location = 'Y' AND ")
                                   .Sql(kind->owner_column)
                                   .Sql(u" = ")
                                   .Number(sys_ref)) == 0) {
      main = u"Y";
    }

    int32_t new_location = 0;
    int32_t action = 0;  // none yet
    if (ent_loc_ref == 0) {
      Advance(5);
      new_location = InsertAddress();
      if (new_location == 0 || insert_trapped) {
        member.LossReported();
        return 0;  // the insert trapped its own error (LastError holds its report)
      }
      action = kReplace;
    } else {
      Advance(6);
      int16_t changes = 0;
      const int32_t location_ref = ReadLink(reading, changes);

      Advance(7);
      if (changes == 0) {
        return 0;
      }
      action = ChooseAction(changes);
      if (action == kUpdateInPlace) {
        if (!UpdateInPlace(location_ref)) {
          member.LossReported();
          return 0;  // the update trapped its own error (LastError holds its report)
        }
      } else {
        self.InvalidateLocation(individual ? ent_loc_ref : 0, organisation ? ent_loc_ref : 0,
                                individual || organisation ? 0 : ent_loc_ref);
        new_location = InsertAddress();
        if (new_location == 0 || insert_trapped) {
          member.LossReported();
          return 0;  // the insert trapped its own error (LastError holds its report)
        }
      }
    }

    Advance(9);
    if (ent_loc_ref == 0) {
      ent_loc_ref = contacts::LookupNumber(contacts::BoundSql(u"SELECT ")
                                               .Sql(kind->link_key)
                                               .Sql(u" FROM ")
                                               .Sql(kind->link_table)
                                               .Sql(u" WHERE location_ref = ")
                                               .Number(new_location));
    }
    if (new_location > 0 && action == kReplace) {
      LinkFurtherOwners(new_location);
    }
    return ent_loc_ref;
  }
};

}  // namespace

int32_t address::AmmendLocation(const std::u16string& sfEntityType, const int32_t& sfSysRef, int32_t& sfEntLocRef,
                                std::u16string& sfDisplayName, const std::u16string& sfDifferentiator,
                                const std::u16string& sfAddress1, const std::u16string& sfAddress2,
                                const std::u16string& sfAddress3, const std::u16string& sfTown,
                                const std::u16string& sfCounty, const std::u16string& sfPostcode,
                                std::u16string& sfCountry, const int32_t& sfCRef, std::u16string& sfMain,
                                const int32_t& sfType, const std::u16string& sfValidator, const bool& sfCheckOnly,
                                bool& sfInvoiceAddress, const int32_t& sfLinkToIndRef, const int32_t& sfLinkToOrgRef,
                                const int32_t& sfLinkToContRef, const int32_t& OverrideAction,
                                const std::u16string& sfComments, const std::u16string& connectionString) {
  int step = 0;  // the progress counter of the report; 0 stands for "not yet set"
  int32_t result = 0;
  frame::ErrorTrap trap;
  Amendment amendment{*this,
                      step,
                      sfEntityType,
                      sfSysRef,
                      sfEntLocRef,
                      sfDisplayName,
                      sfDifferentiator,
                      sfAddress1,
                      sfAddress2,
                      sfAddress3,
                      sfTown,
                      sfCounty,
                      sfPostcode,
                      sfCountry,
                      sfCRef,
                      sfMain,
                      sfType,
                      sfValidator,
                      sfCheckOnly,
                      sfInvoiceAddress,
                      sfLinkToIndRef,
                      sfLinkToOrgRef,
                      sfLinkToContRef,
                      OverrideAction,
                      sfComments,
                      connectionString};
  trap.Run(
      last_error_, [&] { result = amendment.Run(); }, [&](const Error& error) { return AmendmentReport(error, step); });
  return result;
}

}  // namespace tarnbeck
