// The platform's conversions of a Variant, with its error numbers. Text forms follow the regional
// settings in force (regional.h): UK style by default.
//
//   from \ to   Text        Int16/Int32/Byte      Boolean            Double      Date
//   Empty       ""          0                     false              0           zero date
//   Null        94          94                    94                 94          94
//   Missing     13          13                    13                 13          13
//   Boolean     True/False  -1/0                  itself             -1/0        serial -1/0
//   numbers     decimal     rounded half-even, 6  non-zero is true   itself      serial, 6 if out of range
//   Date        short date  serial rounded, 6     non-zero is true   serial      itself
//               + long time
//   String      itself      parsed number, 13     True/False or a    parsed, 13  regional or ISO 8601
//                           if not one, 6 if out  number, else 13                date or a number, 13
//   Object      13 (424 when no object is set)
#ifndef TARNBECK_CONVERT_H_
#define TARNBECK_CONVERT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "tarnbeck/export.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

TARNBECK_EXPORT std::u16string ToText(const Variant& value);
TARNBECK_EXPORT int16_t ToInt16(const Variant& value);
TARNBECK_EXPORT int32_t ToInt32(const Variant& value);
TARNBECK_EXPORT uint8_t ToByte(const Variant& value);
TARNBECK_EXPORT bool ToBool(const Variant& value);
TARNBECK_EXPORT double ToDouble(const Variant& value);
TARNBECK_EXPORT Date ToDate(const Variant& value);

// `value` converted to `kind` by the conversion above of that kind (Boolean, Byte, Integer, Long,
// Double, Date, String); any other kind gives `value` unchanged. Errors: those of the conversion.
TARNBECK_EXPORT Variant ConvertToKind(VarType kind, const Variant& value);

// The text of `value` as the platform's "&" operator sees it: Null gives "", all else as ToText.
TARNBECK_EXPORT std::u16string ToTextNullAsEmpty(const Variant& value);

// Number and date text forms on their own.
TARNBECK_EXPORT std::u16string FormatDouble(double value);
TARNBECK_EXPORT std::u16string FormatDate(Date value);

// Parses a number the way the platform does for a conversion from text (surrounding spaces allowed,
// sign, decimals, exponent, &H hexadecimal and &O octal). False when the text is not a number.
TARNBECK_EXPORT bool ParseNumber(std::u16string_view text, double& out);

// Parses a date in the regional short date (with an optional time), ISO 8601 (yyyy-mm-dd with an
// optional Thh:mm[:ss]) or a time alone. False when the text is not a date.
TARNBECK_EXPORT bool ParseDate(std::u16string_view text, Date& out);

// Rounds half to even, as the platform's integer conversions do.
TARNBECK_EXPORT double RoundHalfEven(double value);

}  // namespace tarnbeck

#endif  // TARNBECK_CONVERT_H_
