// Date: a date and time as the platform keeps it, and its calendar arithmetic.
#ifndef TARNBECK_DATE_H_
#define TARNBECK_DATE_H_

#include "tarnbeck/export.h"

namespace tarnbeck {

// Days since 30/12/1899 (the zero date), the time of day as the fraction. Negative serials count
// back, with the fraction still forward in time (-1.25 is 29/12/1899 06:00).
struct Date {
  double serial = 0;
  friend bool operator==(Date a, Date b) { return a.serial == b.serial; }
};

struct DateParts {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 7;  // 1 = Sunday ... 7 = Saturday, as the platform's Weekday
};

// A date from its parts. REQUIRES: a valid calendar date in years 100..9999 and a valid time.
TARNBECK_EXPORT Date MakeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The parts of `date`, to the nearest second.
TARNBECK_EXPORT DateParts SplitDate(Date date);
// True when year/month/day is a calendar date the platform accepts (years 100..9999).
TARNBECK_EXPORT bool IsValidCalendarDate(int year, int month, int day);
// The current local date and time, to the second.
TARNBECK_EXPORT Date Now();

// Smallest and largest serials the platform accepts (01/01/100 and 31/12/9999 23:59:59).
inline constexpr double kMinDateSerial = -657434.0;
inline constexpr double kMaxDateSerial = 2958465.99999;

}  // namespace tarnbeck

#endif  // TARNBECK_DATE_H_
