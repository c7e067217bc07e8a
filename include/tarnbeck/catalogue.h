// The class catalogue: creates the library's public classes by programmatic identifier, "tarnbeck."
// followed by the class name ("tarnbeck.address"), matched without regard to case.
#ifndef TARNBECK_CATALOGUE_H_
#define TARNBECK_CATALOGUE_H_

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnbeck/export.h"
#include "tarnbeck/object.h"
#include "tarnbeck/variant.h"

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

// NamedArgs: the arguments of a call by name, each given by its parameter name as the class's member
// table spells it (matched without regard to case), as a host names them (`sfTown:="Leeds"`):
//
//   NamedArgs args{{u"detailsbitwise", Variant(int16_t{64})}, {u"sfTown", Variant(u"Leeds")}};
//   Variant html = CallByName(address, u"BuildAddress", CallKind::kMethod, args);
//   args[u"sfCountryRef"];  // what the member wrote back, Missing when it was not given
class TARNBECK_EXPORT NamedArgs {
 public:
  NamedArgs() = default;
  // Errors: 5 when a name is given twice.
  NamedArgs(std::initializer_list<std::pair<std::u16string_view, Variant>> given);

  // Gives (or replaces) the argument `name`.
  NamedArgs& Set(std::u16string_view name, Variant value);
  // The argument `name` as it stands (after a call: as the member left it); Missing when not given.
  const Variant& operator[](std::u16string_view name) const;

  const std::vector<std::pair<std::u16string, Variant>>& given() const { return given_; }
  std::vector<std::pair<std::u16string, Variant>>& given() { return given_; }

 private:
  std::vector<std::pair<std::u16string, Variant>> given_;
};

// Calls `member` with `args` placed in the slots of the parameters they name, from the member table
// of the object's class; a parameter not named is omitted (Missing), so it takes its default. Each
// argument the member writes back is in `args` afterwards. A property assignment takes its value
// positionally (the overload above).
// Errors: 91 when `object` is null; 438 when its class has no member table or no such member, or for
// a property assignment; 448 when a name is no parameter of the member; 5 when a parameter is named
// twice (in one list); 449 when a required parameter is not named; and all that Invoke raises.
TARNBECK_EXPORT Variant CallByName(const std::shared_ptr<Object>& object, std::u16string_view member, CallKind kind,
                                   NamedArgs& args);

}  // namespace tarnbeck

#endif  // TARNBECK_CATALOGUE_H_
