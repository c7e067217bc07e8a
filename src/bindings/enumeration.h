// Walking collections for the hosts of the bindings: the next item of an enumerator (what a
// collection's NewEnum returns) and the name of a class's default member (Item of a collection).
#ifndef TARNBECK_BINDINGS_ENUMERATION_H_
#define TARNBECK_BINDINGS_ENUMERATION_H_

#include <string>

#include "tarnbeck/export.h"
#include "tarnbeck/object.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::bindings {

// Moves the enumerator `object` on: true with `item` set to its next item, false (with `item`
// untouched) once every item has been handed out. Errors: 438 for an object that is no enumerator.
TARNBECK_EXPORT bool NextItem(Object& object, Variant& item);

// Whether `object` is an enumerator.
TARNBECK_EXPORT bool IsEnumerator(const Object& object);

// The name of the member that an empty name reaches; empty for a class without one or an object
// without a member table.
TARNBECK_EXPORT std::u16string DefaultMemberName(const Object& object);

}  // namespace tarnbeck::bindings

#endif  // TARNBECK_BINDINGS_ENUMERATION_H_
