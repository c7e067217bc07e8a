// The report store's enumerations, carried as 32-bit integers on the late-bound interface.
#ifndef TARNBECK_REPORT_ENUMS_H_
#define TARNBECK_REPORT_ENUMS_H_

#include <cstdint>

namespace tarnbeck {

// The type of a report parameter's value. Only the two date types change behaviour: they give a
// parameter the day, month and year check sums of the render URL.
enum ReportParameterDataType : int32_t {
  rpdtNumber = 1,
  rpdtDateTime = 2,
  rpdtText = 3,
  rpdtBoolean = 4,
  rpdtCurrency = 5,
  rpdtDate = 6,
  rpdtUnknown = 7,
  rpdtSQL = 8,
};

// The status of a saved page instance: loaded and saved as a number, not interpreted.
enum ReportPageInstanceStatus : int32_t {
  rpisActive = 1,
  rpisPaused = 2,
  rpisDeleted = 3,
  rpisNotConfigured = 4,
};

// The status of a report; a report reset and not loaded has rsRepStatusUnknown.
enum ReportStatusEnum : int32_t {
  rsRepStatusActive = 1,
  rsRepStatusPaused = 2,
  rsRepStatusDeleted = 3,
  rsRepStatusUnknown = 99,
};

}  // namespace tarnbeck

#endif  // TARNBECK_REPORT_ENUMS_H_
