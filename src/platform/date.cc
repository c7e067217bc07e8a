/*
 * Converts between calendar fields and a serial number whose whole part counts days from
 * 1899-12-30 and whose fraction holds the time of day. MakeDate builds the serial and SplitDate
 * takes it apart to the nearest second, both by way of a day count from 1970-01-01. MakeDate does
 * no range check itself; IsValidCalendarDate is a separate test for the date fields.
 */
#include "tarnbeck/date.h"

#include <cmath>
#include <cstdint>
#include <ctime>

namespace tarnbeck {

namespace {

// Days from 1970-01-01 to the zero date 1899-12-30 is -25569.
constexpr int64_t kZeroDateFromEpoch = -25569;

// Proleptic Gregorian calendar conversions (H. Hinnant's civil algorithms).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so a leap day comes last and January and February count with the
  // year before.
  y -= m <= 2;
  // Division truncates, so negative years are shifted first to round down: y = -1 gives era -1 and
  // yoe 399, never a negative yoe.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

// 1899-12-29 06:00 is day -1 with time 0.25 and becomes -1.25, not -0.75.
Date MakeDate(int year, int month, int day, int hour, int minute, int second) {
  const int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kZeroDateFromEpoch;
  const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before the zero date the day counts back while the time still runs forward.
  return Date{days < 0 ? static_cast<double>(days) - time : static_cast<double>(days) + time};
}

DateParts SplitDate(Date date) {
  DateParts parts;
  const double serial = date.serial;
  if (!std::isfinite(serial)) {
    return parts;
  }
  const double whole = std::trunc(serial);
  int64_t days = static_cast<int64_t>(whole);
  // The fraction's sign is dropped because time runs forward on both sides of zero: -1.25 gives
  // day -1 and 21600 seconds, 06:00.
  int64_t seconds = std::llround(std::fabs(serial - whole) * 86400.0);
  if (seconds >= 86400) {
    // Rounded up to the next midnight: the calendar day after.
    seconds -= 86400;
    days += 1;
  }
  CivilFromDays(days + kZeroDateFromEpoch, parts.year, parts.month, parts.day);
  parts.hour = static_cast<int>(seconds / 3600);
  parts.minute = static_cast<int>(seconds / 60 % 60);
  parts.second = static_cast<int>(seconds % 60);
  // 1 is Sunday and 7 Saturday: day 0 gives 6 + 1 = 7. The second % 7 keeps negative days in
  // range.
  parts.weekday = static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
  return parts;
}

bool IsValidCalendarDate(int year, int month, int day) {
  // The month test must precede DaysInMonth, which uses month - 1 as an array index.
  return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

Date Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // A leap second (60) is held at 59 so that it cannot spill into the next minute.
  return MakeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec > 59 ? 59 : local.tm_sec);
}

}  // namespace tarnbeck
