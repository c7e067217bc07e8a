// The text form of dates and timestamps that the databases give and store:
// "yyyy-mm-dd[ hh:mm[:ss[.fff]]]", with 'T' allowed in place of the space.
#ifndef TARNBECK_DATA_ISO_TIMESTAMP_H_
#define TARNBECK_DATA_ISO_TIMESTAMP_H_

#include <string>
#include <string_view>

#include "tarnbeck/date.h"

namespace tarnbeck::data {

enum class IsoTimestamp {
  kNotIso,   // `s` does not begin with "dddd-dd-dd"
  kInvalid,  // it does, but the rest is not of the form or the parts name no valid date and time
  kValid,
};

// Parses `s` in the form above. On kValid `out` is the date to the whole second and `fraction` the
// fraction of a second the text gives (0 to < 1; 0 when it gives none); otherwise neither changes.
IsoTimestamp ParseIsoTimestamp(std::string_view s, Date& out, double& fraction);

// As ParseIsoTimestamp, with the fraction of a second kept in `out`; false unless kValid (`out`
// then does not change).
bool ParseIsoDateTime(std::string_view s, Date& out);

// "yyyy-mm-dd hh:mm:ss" of `date` (to the whole second).
std::string FormatIsoTimestamp(Date date);

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_ISO_TIMESTAMP_H_
