// Dates as the site's edit forms ask for them: "14-Jul-1982" (dd-mmm-yyyy), or the regional short
// form "14/07/1982"; stored as the embedded engine keeps dates, "1982-07-14 00:00:00".
#ifndef TARNBECK_SITE_FORM_DATES_H_
#define TARNBECK_SITE_FORM_DATES_H_

#include <string>
#include <string_view>

#include "tarnbeck/date.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::site {

// The date `text` names: a day of 1 or 2 digits, then "-" and the month's first three letters (any
// case) or "/" and its number, then the same separator and a year of 4 digits; a real calendar day.
// False (and `out` unchanged) for anything else, surrounding spaces allowed.
bool ParseFormDate(std::u16string_view text, Date& out);

// A stored date as the forms show it ("14-Jul-1982"), "" for null or empty.
std::u16string FormDateText(const Variant& value);

// `date` as the database keeps it ("1982-07-14 00:00:00").
std::u16string StoredDate(Date date);

// Today as the forms show it.
std::u16string TodayText();

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_FORM_DATES_H_
