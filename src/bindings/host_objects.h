// Creation by identifier for the hosts of the bindings: the library's classes ("tarnbeck.address",
// through the catalogue) and the host's own text and setting cache, "host.Dictionary" (a
// MemoryHostDictionary), which the page-script host offers under the same name.
#ifndef TARNBECK_BINDINGS_HOST_OBJECTS_H_
#define TARNBECK_BINDINGS_HOST_OBJECTS_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarnbeck/export.h"
#include "tarnbeck/object.h"

namespace tarnbeck::bindings {

inline constexpr std::u16string_view kHostDictionaryIdentifier = u"host.Dictionary";

// A new object of `identifier` (matched without regard to case).
// Errors: 429 when there is no such class.
TARNBECK_EXPORT std::shared_ptr<Object> CreateHostObject(std::u16string_view identifier);

// Every identifier CreateHostObject accepts: the catalogue's, sorted, then kHostDictionaryIdentifier.
TARNBECK_EXPORT std::vector<std::u16string> HostObjectIdentifiers();

}  // namespace tarnbeck::bindings

#endif  // TARNBECK_BINDINGS_HOST_OBJECTS_H_
