/*
 * Converts dates between what staff type, what the forms show and what the database keeps. Parsing
 * splits the text at its two separators, reads the parts as numbers or a month name and then
 * checks the whole against the calendar. Showing uses one shared formatter, whose text the parser
 * can read back.
 */
#include "site/form_dates.h"

#include <cstdio>

#include "data/iso_timestamp.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

constexpr std::u16string_view kMonths[] = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                           u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// After a failure out may hold part of a number, so callers use it on success alone. The callers'
// limit of 4 digits keeps the sum far from overflow.
bool Digits(std::u16string_view text, size_t min, size_t max, int& out) {
  if (text.size() < min || text.size() > max) return false;
  out = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    out = out * 10 + (c - u'0');
  }
  return true;
}

std::u16string DayText(Date date) {
  const DateParts parts = SplitDate(date);
  char text[16];
  // The month must be 1 to 12 to index the names. A four-digit year makes 11 characters, which fit
  // with the terminator.
  std::snprintf(text, sizeof text, "%02d-%s-%04d", parts.day, kMonthNames[parts.month - 1], parts.year);
  return FromUtf8(text);
}

}  // namespace

bool ParseFormDate(std::u16string_view text, Date& out) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  const size_t first = text.find_first_of(u"-/");
  if (first == std::u16string_view::npos) return false;
  const char16_t separator = text[first];
  // The second separator must equal the first: 14-07/1982 has no second "-" and is refused.
  const size_t second = text.find(separator, first + 1);
  if (second == std::u16string_view::npos) return false;
  int day = 0;
  int month = 0;
  int year = 0;
  if (!Digits(text.substr(0, first), 1, 2, day) || !Digits(text.substr(second + 1), 4, 4, year)) return false;
  const std::u16string_view middle = text.substr(first + 1, second - first - 1);
  if (separator == u'-') {
    if (middle.size() != 3) return false;
    std::u16string lower;
    for (char16_t c : middle) lower += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    for (int i = 0; i < 12; ++i) {
      if (lower == kMonths[i]) month = i + 1;
    }
  } else if (!Digits(middle, 1, 2, month)) {
    return false;
  }
  // The month is still 0 when no name matched, as in 14-Foo-1982.
  if (month == 0 || !IsValidCalendarDate(year, month, day)) return false;
  out = MakeDate(year, month, day);
  return true;
}

std::u16string FormDateText(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return {};
  // An empty string counts as no date and must not reach ToDate.
  if (value.IsString() && ToText(value).empty()) return {};
  return DayText(ToDate(value));
}

std::u16string StoredDate(Date date) { return FromUtf8(data::FormatIsoTimestamp(date)); }

std::u16string TodayText() { return DayText(Now()); }

}  // namespace tarnbeck::site
