// The error numbers and sources of the data layer. Numbers follow the platform's data-access
// component, so that a page sees the same failure on either engine; the message is the engine's own.
#ifndef TARNBECK_DATA_DATA_ERRORS_H_
#define TARNBECK_DATA_DATA_ERRORS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnbeck::data {

namespace dberr {
inline constexpr int32_t kConnectionFailed = -2147467259;     // 0x80004005: cannot connect / open
inline constexpr int32_t kCommandFailed = -2147217900;        // 0x80040E14: the statement failed
inline constexpr int32_t kIntegrityViolation = -2147217873;   // 0x80040E2F: a constraint refused it
inline constexpr int32_t kTimeout = -2147217871;              // 0x80040E31: locked past the busy timeout
inline constexpr int32_t kItemNotFound = 3265;                // no field or parameter of that name/position
inline constexpr int32_t kWrongType = 3421;                   // a parameter value of the wrong type
inline constexpr int32_t kNoCurrentRecord = 3021;             // EOF is true: no current row
inline constexpr int32_t kObjectClosed = 3704;                // the object is closed
inline constexpr int32_t kObjectOpen = 3705;                  // the object is already open
inline constexpr int32_t kProviderNotFound = 3706;            // no provider for that connection string
inline constexpr int32_t kInvalidArgument = 3001;             // arguments of the wrong type or range
}  // namespace dberr

// The source of errors raised by the interface itself, and by each provider.
inline constexpr std::u16string_view kDataSource = u"tarnbeck.data";
inline constexpr std::u16string_view kSqliteSource = u"tarnbeck.data.SQLite";
inline constexpr std::u16string_view kOdbcSource = u"tarnbeck.data.ODBC";

// Raises an interface error (`number` with its standard message, and `detail` after it when given).
[[noreturn]] void RaiseData(int32_t number, std::u16string_view detail = {});

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_DATA_ERRORS_H_
