/*
 * Checks the conversion between calendar parts and a day serial in both directions, first against
 * fixed tables and then by a round trip. Serial 0 is midnight on 30 December 1899; whole days
 * count from there and the fraction is the time of day. The fraction runs forward from midnight
 * even when the serial is negative, so -1.25 is 06:00 on 29 December 1899.
 */
#include "tarnbeck/date.h"

#include <gtest/gtest.h>

#include <ctime>

namespace tarnbeck {
namespace {

TEST(MakeDate, Serials) {
  struct Case {
    int y, m, d, h, mi, s;
    double serial;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0},         {1899, 12, 31, 0, 0, 0, 1},
      {1900, 1, 1, 0, 0, 0, 2},           {1900, 3, 1, 0, 0, 0, 61},
      {2000, 1, 1, 0, 0, 0, 36526},       {2026, 12, 22, 0, 0, 0, 46378},
      {2026, 12, 22, 18, 0, 0, 46378.75}, {1899, 12, 29, 6, 0, 0, -1.25},
      {1899, 12, 30, 12, 0, 0, 0.5},      {100, 1, 1, 0, 0, 0, kMinDateSerial},
      {9999, 12, 31, 0, 0, 0, 2958465},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    EXPECT_DOUBLE_EQ(MakeDate(c.y, c.m, c.d, c.h, c.mi, c.s).serial, c.serial);
  }
}

// Times round to the nearest second: 0.499 s past midnight stays 00:00:00, while 0.501 s becomes
// 00:00:01. -0.5 is noon on day 0, the same moment as 0.5. Weekdays run from 1 for Sunday to 7 for
// Saturday.
TEST(SplitDate, PartsAndWeekday) {
  struct Case {
    double serial;
    DateParts parts;
  } cases[] = {
      {0, {1899, 12, 30, 0, 0, 0, 7}},
      {1, {1899, 12, 31, 0, 0, 0, 1}},
      {46378.75, {2026, 12, 22, 18, 0, 0, 3}},
      {-1.25, {1899, 12, 29, 6, 0, 0, 6}},
      {-0.5, {1899, 12, 30, 12, 0, 0, 7}},
      {-2.75, {1899, 12, 28, 18, 0, 0, 5}},
      {46378 + 0.499 / 86400, {2026, 12, 22, 0, 0, 0, 3}},
      {46378 + 0.501 / 86400, {2026, 12, 22, 0, 0, 1, 3}},
      {46378 + 86399.6 / 86400, {2026, 12, 23, 0, 0, 0, 4}},  // rounds into the next day
      {-1 - 86399.6 / 86400, {1899, 12, 30, 0, 0, 0, 7}},
      {kMinDateSerial, {100, 1, 1, 0, 0, 0, 6}},
      {2958465 + 86399.0 / 86400, {9999, 12, 31, 23, 59, 59, 6}},
      {60, {1900, 2, 28, 0, 0, 0, 4}},
      {61, {1900, 3, 1, 0, 0, 0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    DateParts p = SplitDate(Date{c.serial});
    EXPECT_EQ(p.year, c.parts.year);
    EXPECT_EQ(p.month, c.parts.month);
    EXPECT_EQ(p.day, c.parts.day);
    EXPECT_EQ(p.hour, c.parts.hour);
    EXPECT_EQ(p.minute, c.parts.minute);
    EXPECT_EQ(p.second, c.parts.second);
    EXPECT_EQ(p.weekday, c.parts.weekday);
  }
}

TEST(SplitDate, InvertsMakeDateAcrossTheRange) {
  for (int year : {100, 1600, 1899, 1900, 1970, 2000, 2024, 9999}) {
    for (int month = 1; month <= 12; ++month) {
      // These days exist in every month, so no combination is an invalid date. 13:14:15 has no
      // exact binary fraction of a day, so the split has to round back to it.
      for (int day : {1, 15, 28}) {
        SCOPED_TRACE(year * 10000 + month * 100 + day);
        DateParts p = SplitDate(MakeDate(year, month, day, 13, 14, 15));
        EXPECT_EQ(p.year, year);
        EXPECT_EQ(p.month, month);
        EXPECT_EQ(p.day, day);
        EXPECT_EQ(p.hour, 13);
        EXPECT_EQ(p.minute, 14);
        EXPECT_EQ(p.second, 15);
      }
    }
  }
}

// Years 100 to 9999 are valid. 1900 has no 29 February, being divisible by 100 but not by 400;
// 2000 has one.
TEST(IsValidCalendarDate, Cases) {
  struct Case {
    int y, m, d;
    bool valid;
  } cases[] = {
      {2020, 2, 29, true},  {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},  {2020, 2, 31, false},
      {2020, 4, 31, false}, {2020, 12, 31, true}, {2020, 13, 1, false}, {2020, 0, 1, false},  {2020, 1, 0, false},
      {99, 12, 31, false},  {100, 1, 1, true},    {9999, 12, 31, true}, {10000, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y * 10000 + c.m * 100 + c.d);
    EXPECT_EQ(IsValidCalendarDate(c.y, c.m, c.d), c.valid);
  }
}

TEST(Now, IsTheLocalTimeToTheSecond) {
  std::time_t before = std::time(nullptr);
  Date now = Now();
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets below.
  std::tm local{};
  localtime_r(&before, &local);
  DateParts p = SplitDate(now);
  EXPECT_EQ(p.year, local.tm_year + 1900);
  EXPECT_EQ(p.month, local.tm_mon + 1);
  // Two readings of the clock a moment apart: within two seconds.
  double expected = MakeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                             local.tm_sec > 59 ? 59 : local.tm_sec)
                        .serial;
  // Serials count days, so 2.0 / 86400 is two seconds.
  EXPECT_NEAR(now.serial, expected, 2.0 / 86400);
}

}  // namespace
}  // namespace tarnbeck
