// Error: the failure of a call, as the host sees it: a number in the platform's standard numbering,
// the component that raised it and a message. Thrown as a C++ exception by every layer; a trapping
// method catches it and writes a report (frame/error_trap.h).
#ifndef TARNBECK_ERROR_H_
#define TARNBECK_ERROR_H_

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "tarnbeck/export.h"

namespace tarnbeck {

// The standard error numbers the library raises.
namespace err {
inline constexpr int32_t kInvalidArgument = 5;        // Invalid procedure call or argument
inline constexpr int32_t kOverflow = 6;               // Overflow
inline constexpr int32_t kOutOfMemory = 7;            // Out of memory
inline constexpr int32_t kSubscriptOutOfRange = 9;    // Subscript out of range
inline constexpr int32_t kTypeMismatch = 13;          // Type mismatch
inline constexpr int32_t kInternal = 51;              // Internal error
inline constexpr int32_t kFileNotFound = 53;          // File not found
inline constexpr int32_t kPathFileAccess = 75;        // Path/File access error
inline constexpr int32_t kObjectNotSet = 91;          // Object variable or With block variable not set
inline constexpr int32_t kInvalidUseOfNull = 94;      // Invalid use of Null
inline constexpr int32_t kObjectRequired = 424;       // Object required
inline constexpr int32_t kCannotCreateObject = 429;   // Cannot create object
inline constexpr int32_t kNotSupported = 438;         // Object doesn't support this property or method
inline constexpr int32_t kNamedArgumentNotFound = 448;  // Named argument not found
inline constexpr int32_t kArgumentNotOptional = 449;  // Argument not optional
inline constexpr int32_t kWrongArgumentCount = 450;   // Wrong number of arguments or invalid property assignment
inline constexpr int32_t kDuplicateKey = 457;         // This key is already associated with an element
}  // namespace err

// The source named by errors the library itself raises.
inline constexpr std::u16string_view kLibrarySource = u"tarnbeck";

class TARNBECK_EXPORT Error : public std::exception {
 public:
  // An error with the standard message of `number`.
  explicit Error(int32_t number);
  // An error with its own message; the source defaults to the library.
  Error(int32_t number, std::u16string description, std::u16string source = std::u16string(kLibrarySource));

  int32_t number() const { return number_; }
  const std::u16string& source() const { return source_; }
  const std::u16string& description() const { return description_; }

  // UTF-8 "number: description", for std::exception callers.
  const char* what() const noexcept override { return what_.c_str(); }

  // The platform's standard message of `number` ("Type mismatch" for 13, ...); "Application-defined or
  // object-defined error" for numbers it does not know.
  static std::u16string_view StandardMessage(int32_t number);

 private:
  int32_t number_;
  std::u16string description_;
  std::u16string source_;
  std::string what_;
};

// Raises `number` with its standard message followed by ": " and `detail` (when not empty).
[[noreturn]] TARNBECK_EXPORT void Raise(int32_t number, std::u16string_view detail = {});

}  // namespace tarnbeck

#endif  // TARNBECK_ERROR_H_
