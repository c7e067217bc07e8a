// Location amendment: the one entry point through which a host page saves a posted address form.
#include <string>
#include <string_view>

#include "contacts/owner_kind.h"
#include "contacts/sql_pieces.h"
#include "contacts/text_ops.h"
#include "data/connection.h"
#include "data/data_errors.h"
#include "data/recordset.h"
#include "data/write_lock.h"
#include "frame/error_trap.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "tarnbeck/address.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"

namespace tarnbeck {
namespace {

using contacts::Decimal;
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
  const auto body = [&]() -> int32_t {
    // Refused before the first statement: a NUL would cut short a statement of the nested members,
    // after others (an old link closed, main marks moved) had run.
    contacts::RequireNoNul({{sfDisplayName, u"sfDisplayName"},
                         {sfDifferentiator, u"sfDifferentiator"},
                         {sfAddress1, u"sfAddress1"},
                         {sfAddress2, u"sfAddress2"},
                         {sfAddress3, u"sfAddress3"},
                         {sfTown, u"sfTown"},
                         {sfCounty, u"sfCounty"},
                         {sfPostcode, u"sfPostcode"},
                         {sfCountry, u"sfCountry"},
                         {sfComments, u"sfComments"}});
    data::WriteLockScope write_lock;  // one write lock for the member's statements
    const std::u16string& connection = frame::ApplyConnectionString(connectionString);
    if (SettingEquals(frame::GetWebConfig(u"globalDisplayAsReadOnly", 0), 0)) {
      sfDisplayName.clear();  // the insert or update builds it
    }

    step = 1;
    std::u16string messages;
    std::u16string_view rest = sfValidator;
    while (!rest.empty()) {
      const size_t bar = rest.find(u'|');
      const std::u16string_view item = rest.substr(0, bar);
      rest = bar == std::u16string_view::npos ? std::u16string_view() : rest.substr(bar + 1);
      const size_t comma = item.find(u',');
      const std::u16string name = contacts::UpperCase(item.substr(0, comma));
      const std::u16string_view label = comma == std::u16string_view::npos ? item : item.substr(comma + 1);
      bool missing = false;
      if (name == u"DISPLAYNAME") {
        missing = SettingEquals(frame::GetWebConfig(u"globalDisplayAsReadOnly", 0), 1) && sfDisplayName.empty();
      } else if (name == u"DIFFERENTIATOR") {
        missing = sfDifferentiator.empty();
      } else if (name == u"ADD1") {
        missing = sfAddress1.empty();
      } else if (name == u"ADD2") {
        missing = sfAddress2.empty();
      } else if (name == u"ADD3") {
        missing = sfAddress3.empty();
      } else if (name == u"TOWN") {
        missing = sfTown.empty();
      } else if (name == u"COUNTY") {
        missing = sfCounty.empty();
      } else if (name == u"POSTCODE") {
        missing = sfPostcode.empty();
      } else if (name == u"COUNTRY") {
        missing = sfCountry.empty();
      } else if (name == u"CREF") {
        missing = sfCRef == 0;
      } else if (name == u"COMM") {
        missing = sfComments.empty();
      }
      if (missing) {
        messages += u"|";
        messages += label;
        messages += u" is a mandatory field.";
      }
    }

    step = 2;
    if (!messages.empty()) {
      last_error_ = messages;
      return -1;
    }
    if (sfCheckOnly) {
      return 0;
    }

    step = 3;
    data::Connection reading;  // closed when the body ends, however it ends
    reading.Open(connection, u"", u"", -1);
    const OwnerKind* kind = KindOfEntity(sfEntityType);
    if (kind == nullptr) {
      return sfEntLocRef;
    }
    const bool individual = kind == &contacts::kIndividual;
    const bool organisation = kind == &contacts::kOrganisation;
    // The counter goes on past 3 for individuals only.
    const auto advance = [&](int to) {
      if (individual) {
        step = to;
      }
    };
    const std::u16string owner = Decimal(sfSysRef);

    advance(4);
    if (contacts::LookupNumber(u"SELECT count(*) FROM " + std::u16string(kind->link_table) +
                               u" WHERE main_location = 'Y' AND " + std::u16string(kind->owner_column) + u" = " +
                               owner) == 0) {
      sfMain = u"Y";
    }

    // InsertIndividualAddress traps its own errors while SysDebug is on, and returns the new location
    // when its failure came after the link row and did not undo its writes. It writes LastError only
    // then, so an emptied LastError that is no longer empty tells a trapped failure, which stops the
    // amendment (result 0, the insert's report kept); otherwise LastError gets back what it held.
    bool insert_trapped = false;
    const auto insert_address = [&]() -> int32_t {
      uint8_t edit_link = 1;
      if (individual) {
        std::u16string kept = std::move(last_error_);
        last_error_.clear();
        int32_t location = 0;
        try {
          location = InsertIndividualAddress(sfSysRef, sfDisplayName, sfDifferentiator, sfAddress1, sfAddress2,
                                             sfAddress3, sfTown, sfCounty, sfPostcode, sfCountry, sfCRef, sfType, 0, 0,
                                             sfMain, edit_link, sfInvoiceAddress, sfComments, kNoConnection);
        } catch (...) {
          last_error_ = std::move(kept);
          throw;
        }
        if (last_error_.empty()) {
          last_error_ = std::move(kept);
        } else {
          insert_trapped = true;
        }
        return location;
      }
      if (organisation) {
        return InsertOrganisationAddress(sfSysRef, sfDisplayName, sfDifferentiator, sfAddress1, sfAddress2, sfAddress3,
                                         sfTown, sfCounty, sfPostcode, sfCountry, sfCRef, sfType, 0, 0, sfMain,
                                         edit_link, sfInvoiceAddress, sfComments, kNoConnection);
      }
      return InsertContactAddress(sfSysRef, sfDisplayName, sfDifferentiator, sfAddress1, sfAddress2, sfAddress3, sfTown,
                                  sfCounty, sfPostcode, sfCountry, sfCRef, sfType, 0, 0, sfMain, edit_link, sfComments,
                                  kNoConnection);
    };

    int32_t new_location = 0;
    int32_t action = 0;  // none yet
    if (sfEntLocRef == 0) {
      advance(5);
      new_location = insert_address();
      if (new_location == 0 || insert_trapped) {
        write_lock.LossReported();
        return 0;  // the insert trapped its own error (LastError holds its report)
      }
      action = kReplace;
    } else {
      advance(6);
      // The link must be this owner's: a posted link reference of another owner changes nothing.
      const std::u16string link = Decimal(sfEntLocRef);
      const int32_t link_owner = contacts::LookupNumber(u"SELECT " + std::u16string(kind->owner_column) + u" FROM " +
                                                        std::u16string(kind->link_table) + u" WHERE " +
                                                        std::u16string(kind->link_key) + u" = " + link);
      if (link_owner == 0) {
        contacts::RaiseNoRow(kind->link_table, kind->link_key, sfEntLocRef);
      }
      if (link_owner != sfSysRef) {
        Raise(err::kInvalidArgument, std::u16string(kind->link_key) + u" " + link + u" is not a link of " +
                                         std::u16string(kind->owner_column) + u" " + owner);
      }
      last_sql_ = StoredAddressSql(*kind, sfEntLocRef);
      data::Recordset stored;
      stored.Open(last_sql_, reading, -1, -1, -1);
      if (stored.Eof()) {
        contacts::RaiseNoRow(kind->link_table, kind->link_key, sfEntLocRef);
      }
      const auto text = [&](std::u16string_view column) { return ToText(stored.Value(column)); };
      int16_t changes = 0;
      const auto count = [&](bool differs) {
        if (differs) {
          ++changes;
        }
      };
      if (SettingEquals(frame::GetWebConfig(u"globalDisplayAsReadOnly", 1), 1)) {
        count(text(u"display_name") != sfDisplayName);
      }
      count(text(u"main_location") != sfMain);
      count(text(u"differentiator") != sfDifferentiator);
      count(StoredNumber(stored.Value(u"type")) != sfType);
      count(text(u"address1") != sfAddress1);
      count(text(u"address2") != sfAddress2);
      count(text(u"address3") != sfAddress3);
      count(text(u"town") != sfTown);
      count(text(u"county") != sfCounty);
      count(text(u"postcode") != sfPostcode);
      const std::u16string stored_country = text(u"country");
      if (stored_country != sfCountry) {
        const Variant named = frame::LookupValue(
            u"SELECT lookup_full_desc FROM lookup WHERE lookup_ref = " + Decimal(sfCRef), kNoConnection);
        count(named.IsBoolean() || ToText(named) != stored_country);
      }
      count(StoredNumber(stored.Value(u"country_ref")) != sfCRef);
      count(text(u"comments") != sfComments);
      const int32_t location_ref = ToInt32(stored.Value(u"location_ref"));
      stored.Close();

      advance(7);
      if (changes == 0) {
        return 0;
      }
      if (kind->has_member) {
        action = ToInt32(frame::GetWebConfig(u"globalLocationUpdate_" + Decimal(sfType), 1));
      }
      if (sfEntLocRef > 0 &&
          contacts::LookupNumber(u"SELECT count(*) FROM " + std::u16string(kind->link_table) + u" WHERE " +
                                 std::u16string(kind->link_key) + u" = " + link + u" AND edit_link = 0") > 0) {
        action = kReplace;  // this link may not edit the shared location
      }
      if (OverrideAction > 0) {
        action = OverrideAction;
      }

      advance(8);
      if (action != kUpdateInPlace && action != kReplace) {
        action = changes >= ToInt32(frame::GetWebConfig(u"globalNewUpdate", 1)) ? kReplace : kUpdateInPlace;
      }
      if (action == kUpdateInPlace) {
        if (individual) {
          UpdateIndividualAddress(location_ref, sfEntLocRef, sfDisplayName, sfDifferentiator, sfAddress1, sfAddress2,
                                  sfAddress3, sfTown, sfCounty, sfPostcode, sfCountry, sfCRef, sfType, 0, 0, sfMain,
                                  kNoValidity, kNoValidity, sfInvoiceAddress, sfComments, kNoConnection);
        } else if (organisation) {
          UpdateOrganisationAddress(location_ref, sfEntLocRef, sfDisplayName, sfDifferentiator, sfAddress1, sfAddress2,
                                    sfAddress3, sfTown, sfCounty, sfPostcode, sfCountry, sfCRef, sfType, 0, 0, sfMain,
                                    kNoValidity, kNoValidity, sfInvoiceAddress, sfComments, kNoConnection);
        } else if (UpdateContactAddress(sfEntLocRef, sfDisplayName, sfDifferentiator, sfAddress1, sfAddress2,
                                        sfAddress3, sfTown, sfCounty, sfPostcode, sfCountry, sfCRef, sfType, 0, 0,
                                        sfMain, kNoValidity, kNoValidity, sfComments, kNoConnection) == 0) {
          write_lock.LossReported();
          return 0;  // the update trapped its own error (LastError holds its report)
        }
      } else {
        InvalidateLocation(individual ? sfEntLocRef : 0, organisation ? sfEntLocRef : 0,
                           individual || organisation ? 0 : sfEntLocRef);
        new_location = insert_address();
        if (new_location == 0 || insert_trapped) {
          write_lock.LossReported();
          return 0;  // the insert trapped its own error (LastError holds its report)
        }
      }
    }

    advance(9);
    if (sfEntLocRef == 0) {
      sfEntLocRef =
          contacts::LookupNumber(u"SELECT " + std::u16string(kind->link_key) + u" FROM " +
                                 std::u16string(kind->link_table) + u" WHERE location_ref = " + Decimal(new_location));
    }
    if (new_location > 0 && action == kReplace) {
      if (sfLinkToIndRef > 0) {
        std::u16string main = u"N";
        bool invoice = false;
        RequireFurtherLink(CreateIndividualLinkAddress(sfLinkToIndRef, new_location, sfType, main, 0, invoice,
                                                       sfDifferentiator, kNoConnection),
                           u"individual_ref", sfLinkToIndRef);
      }
      if (sfLinkToOrgRef > 0) {
        std::u16string main = u"N";
        bool invoice = false;
        RequireFurtherLink(CreateOrganisationLinkAddress(sfLinkToOrgRef, new_location, sfType, main, 0, invoice,
                                                         sfDifferentiator, kNoConnection),
                           u"organisation_ref", sfLinkToOrgRef);
      }
      if (sfLinkToContRef > 0) {
        std::u16string main = u"Y";
        RequireFurtherLink(
            CreateContactLinkAddress(sfLinkToContRef, new_location, sfType, main, 0, sfDifferentiator, kNoConnection),
            u"contact_ref", sfLinkToContRef);
      }
    }
    return sfEntLocRef;
  };
  trap.Run(
      last_error_, [&] { result = body(); }, [&](const Error& error) { return AmendmentReport(error, step); });
  return result;
}

}  // namespace tarnbeck
