// The site's address form: its rows with the stored or posted values, the validator the site checks
// them with, and the call of AmmendLocation they go to.
#ifndef TARNBECK_SITE_ADDRESS_FORM_H_
#define TARNBECK_SITE_ADDRESS_FORM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarnbeck/object.h"

namespace tarnbeck::site {

class PageRequest;

// The values of the form's fields.
struct AddressValues {
  std::u16string display_name, differentiator, add1, add2, add3, town, county, postcode, comments, main;
  int32_t country_ref = 0;
  int32_t type = 0;
};

// The values posted by the form (fields Add1, Town, Postcode, Cref, LocType, main_loc, Comm, ...).
AddressValues PostedAddress(const PageRequest& page);

// The rows of the form (inside a <table>), built by `address`.BuildAddress, with the postcode
// look-up button, and the hidden fields EntityType, SysRef, LocRef and AddValidate.
std::string AddressRows(const std::shared_ptr<Object>& address, const AddressValues& values,
                        const std::u16string& entity, int32_t sys_ref, int32_t link_ref);

// "<option>" elements of the lookups of `type_code`, `selected` chosen; `none` adds a first
// "[Not Specified]" option of value 0.
std::string LookupOptions(const std::u16string& type_code, int32_t selected, bool none);

// The comma-separated lookup references of `type_code`, in order; `current_only` leaves out those
// whose valid_to has passed, and `fax`, when given, picks the fax types (code "FAX...", 1) or the
// others (0).
std::u16string LookupList(std::u16string_view type_code, bool current_only = false, int fax = -1);

// A page text of area "General" (`fallback` when the text set has none).
std::u16string GeneralText(std::u16string_view key, std::u16string_view fallback);

// The items of a "|"-separated message text, empty ones dropped.
std::vector<std::u16string> SplitMessages(const std::u16string& text);

// AmmendLocation with the values and the site's own validator; `link_ref` is written back for a new
// address. With `check_only` nothing is written. Returns its result; `messages` gets the missing
// fields' messages when the result is -1.
int32_t SaveAddress(const std::shared_ptr<Object>& address, const std::u16string& entity, int32_t sys_ref,
                    int32_t& link_ref, const AddressValues& values, bool check_only,
                    std::vector<std::u16string>& messages);

// An unordered list of `messages` (nothing when empty).
std::string MessageList(const std::vector<std::u16string>& messages);

// The page of a new-record form posting to `action`: the messages and the duplicates found above
// it, `detail_rows` under `details_heading` and `address_rows` under "Address", and a save button
// for the `noun` that, once duplicates were shown, confirms saving anyway; then the look-up script.
// It goes out titled `title`.
void ShowNewRecordForm(PageRequest& page, const std::string& title, const std::string& action,
                       const std::string& form_id, const std::string& details_heading,
                       const std::string& detail_rows, const std::string& address_rows, const std::string& noun,
                       const std::vector<std::u16string>& messages, const std::string& duplicates);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_ADDRESS_FORM_H_
