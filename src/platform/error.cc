/*
 * Defines the error type thrown across the library and the standard text for each error number.
 * Raise is the usual way in: it looks up the text, appends any detail and throws. An Error keeps
 * its description in UTF-16 and also a UTF-8 line that joins number and description.
 */
#include "tarnbeck/error.h"

#include <string>
#include <utility>

#include "tarnbeck/text.h"

namespace tarnbeck {

namespace {

// Number 5 with description "abc" gives "5: abc".
std::string WhatText(int32_t number, std::u16string_view description) {
  std::string what = std::to_string(number);
  what += ": ";
  what += ToUtf8(description);
  return what;
}

}  // namespace

Error::Error(int32_t number) : Error(number, std::u16string(StandardMessage(number))) {}

Error::Error(int32_t number, std::u16string description, std::u16string source)
    : number_(number), description_(std::move(description)), source_(std::move(source)) {
  // Reads the member, not the parameter, which has been moved from by now.
  what_ = WhatText(number_, description_);
}

// The views point at string literals, so they stay valid for the whole run. An unlisted number
// gets the general text instead of failing.
std::u16string_view Error::StandardMessage(int32_t number) {
  switch (number) {
    case err::kInvalidArgument:
      return u"Invalid procedure call or argument";
    case err::kOverflow:
      return u"Overflow";
    case err::kOutOfMemory:
      return u"Out of memory";
    case err::kSubscriptOutOfRange:
      return u"Subscript out of range";
    case err::kTypeMismatch:
      return u"Type mismatch";
    case err::kInternal:
      return u"Internal error";
    case err::kFileNotFound:
      return u"File not found";
    case err::kPathFileAccess:
      return u"Path/File access error";
    case err::kObjectNotSet:
      return u"Object variable or With block variable not set";
    case err::kInvalidUseOfNull:
      return u"Invalid use of Null";
    case err::kObjectRequired:
      return u"Object required";
    case err::kCannotCreateObject:
      return u"Cannot create object";
    case err::kNotSupported:
      return u"Object doesn't support this property or method";
    case err::kArgumentNotOptional:
      return u"Argument not optional";
    case err::kWrongArgumentCount:
      return u"Wrong number of arguments or invalid property assignment";
    case err::kDuplicateKey:
      return u"This key is already associated with an element of this collection";
    default:
      return u"Application-defined or object-defined error";
  }
}

// Never returns, and callers count on that: Dictionary::Item uses its lookup result right after
// the check without an else. Detail "x" on an overflow reads "Overflow: x".
void Raise(int32_t number, std::u16string_view detail) {
  std::u16string description(Error::StandardMessage(number));
  if (!detail.empty()) {
    description += u": ";
    description += detail;
  }
  throw Error(number, std::move(description));
}

}  // namespace tarnbeck
