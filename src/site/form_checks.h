// Checks of what staff type into the site's forms, each with the message shown beside its field.
#ifndef TARNBECK_SITE_FORM_CHECKS_H_
#define TARNBECK_SITE_FORM_CHECKS_H_

#include <string>
#include <string_view>
#include <vector>

namespace tarnbeck::site {

// A telephone number's characters: digits, spaces, "+" and brackets (`digits_only`: digits and
// spaces, as an extension), with at least one digit; an empty or all-blank text passes (a field left
// empty is the mandatory check's business).
bool IsTelephoneText(std::u16string_view text, bool digits_only = false);

// A telephone number as the new-record forms post it: the messages of its dialling code (field
// TelephoneStd, `std_code`), number (Telephone) and extension (TelephoneExt), `kind` naming it in them
// ("telephone number", "fax number"). Nothing when all three pass IsTelephoneText.
std::vector<std::u16string> TelephoneMessages(std::u16string_view kind, std::u16string_view std_code,
                                              std::u16string_view number, std::u16string_view extension);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_FORM_CHECKS_H_
