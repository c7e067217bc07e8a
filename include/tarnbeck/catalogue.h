// The class catalogue: creates the library's public classes by programmatic identifier, "tarnbeck."
// followed by the class name ("tarnbeck.address"), matched without regard to case.
#ifndef TARNBECK_CATALOGUE_H_
#define TARNBECK_CATALOGUE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarnbeck/export.h"
#include "tarnbeck/object.h"

namespace tarnbeck {

// A new object of the class registered under `identifier`.
// Errors: 429 when no class is registered under it.
TARNBECK_EXPORT std::shared_ptr<Object> CreateObject(std::u16string_view identifier);

// Every registered identifier, sorted.
TARNBECK_EXPORT std::vector<std::u16string> RegisteredIdentifiers();

// Calls `member` on `object` by name; the arguments are by-reference slots (see Object::Invoke).
// Errors: 91 when `object` is null, and all that Invoke raises.
TARNBECK_EXPORT Variant CallByName(const std::shared_ptr<Object>& object, std::u16string_view member, CallKind kind,
                                   std::span<Variant> args);

}  // namespace tarnbeck

#endif  // TARNBECK_CATALOGUE_H_
