/*
 * Puts the host dictionary beside the catalogue's classes, for creating objects and for listing
 * identifiers alike.
 */
#include "bindings/host_objects.h"

#include "tarnbeck/catalogue.h"
#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/text.h"

namespace tarnbeck::bindings {

std::shared_ptr<Object> CreateHostObject(std::u16string_view identifier) {
  // Tested first, so this name does not reach the catalogue, whatever its case.
  if (EqualsIgnoreAsciiCase(identifier, kHostDictionaryIdentifier)) {
    return std::make_shared<MemoryHostDictionary>();
  }
  return CreateObject(identifier);
}

std::vector<std::u16string> HostObjectIdentifiers() {
  std::vector<std::u16string> identifiers = RegisteredIdentifiers();
  identifiers.emplace_back(kHostDictionaryIdentifier);
  return identifiers;
}

}  // namespace tarnbeck::bindings
