/*
 * Reads and writes timestamps by fixed positions: the date takes characters 0 to 9, and the time
 * parts follow as far as the text goes. ParseIsoDateTime builds on ParseIsoTimestamp, and outputs
 * are set only after every check has passed.
 */
#include "data/iso_timestamp.h"

#include <cstddef>
#include <cstdio>

namespace tarnbeck::data {

IsoTimestamp ParseIsoTimestamp(std::string_view s, Date& out, double& fraction) {
  auto digits = [&](size_t at, size_t count, int& value) {
    if (at + count > s.size()) return false;
    value = 0;
    for (size_t k = at; k < at + count; ++k) {
      if (s[k] < '0' || s[k] > '9') return false;
      value = value * 10 + (s[k] - '0');
    }
    return true;
  };
  int y, mo, d, h = 0, mi = 0, sec = 0;
  double part = 0;
  if (!(s.size() >= 10 && s[4] == '-' && s[7] == '-' && digits(0, 4, y) && digits(5, 2, mo) && digits(8, 2, d))) {
    return IsoTimestamp::kNotIso;
  }
  // The date part has matched, so from here a mismatch is kInvalid, no longer kNotIso:
  // "2024-01-05x" ends up there because p stays at 10 of 11.
  size_t p = 10;
  if (p < s.size() && (s[p] == ' ' || s[p] == 'T')) {
    if (!digits(p + 1, 2, h) || p + 3 >= s.size() || s[p + 3] != ':' || !digits(p + 4, 2, mi)) {
      return IsoTimestamp::kInvalid;
    }
    p += 6;
    if (p < s.size() && s[p] == ':') {
      if (!digits(p + 1, 2, sec)) return IsoTimestamp::kInvalid;
      p += 3;
      if (p < s.size() && s[p] == '.') {
        double scale = 0.1;
        // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1 and 5 * 0.01.
        for (++p; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p, scale /= 10) part += (s[p] - '0') * scale;
      }
    }
  }
  if (p != s.size() || !IsValidCalendarDate(y, mo, d) || h > 23 || mi > 59 || sec > 59) {
    return IsoTimestamp::kInvalid;
  }
  out = MakeDate(y, mo, d, h, mi, sec);
  fraction = part;
  return IsoTimestamp::kValid;
}

bool ParseIsoDateTime(std::string_view s, Date& out) {
  Date date;
  double fraction = 0;
  if (ParseIsoTimestamp(s, date, fraction) != IsoTimestamp::kValid) return false;
  // In a negative serial the time of day counts away from zero, so the fraction is subtracted
  // there.
  date.serial += (date.serial >= 0 ? fraction : -fraction) / 86400.0;
  out = date;
  return true;
}

std::string FormatIsoTimestamp(Date date) {
  DateParts p = SplitDate(date);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return buffer;
}

}  // namespace tarnbeck::data
