/*
 * Creates objects from textual identifiers and calls their members by name. ClassRegistration
 * objects fill one shared map during static initialisation, and CreateObject later finds the
 * factory there, ignoring ASCII case.
 */
#include "tarnbeck/catalogue.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "frame/catalogue_registry.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace frame {
namespace {

constexpr std::u16string_view kPrefix = u"tarnbeck.";

std::u16string Folded(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded) {
    c = AsciiLower(c);
  }
  return folded;
}

struct Registry {
  // Written only while the library loads (static initialisation), read-only afterwards.
  std::unordered_map<std::u16string, std::pair<std::u16string, ClassFactory>> classes;
};

// The local static is built on first use, so registrations in other source files can run in
// whatever order static initialisation takes.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

ClassRegistration::ClassRegistration(std::u16string_view class_name, ClassFactory factory) {
  std::u16string identifier = std::u16string(kPrefix) + std::u16string(class_name);
  // The key is folded for lookup while the value keeps the declared spelling for listing.
  // Registering a name again replaces the earlier entry.
  TheRegistry().classes[Folded(identifier)] = {identifier, factory};
}

}  // namespace frame

std::shared_ptr<Object> CreateObject(std::u16string_view identifier) {
  const auto& classes = frame::TheRegistry().classes;
  auto found = classes.find(frame::Folded(identifier));
  if (found == classes.end()) {
    Raise(err::kCannotCreateObject, u"no class is registered as '" + std::u16string(identifier) + u"'");
  }
  return found->second.second();
}

std::vector<std::u16string> RegisteredIdentifiers() {
  std::vector<std::u16string> identifiers;
  for (const auto& [folded, entry] : frame::TheRegistry().classes) {
    identifiers.push_back(entry.first);
  }
  // An unordered map has no fixed order, so sorting makes the list repeatable.
  std::sort(identifiers.begin(), identifiers.end());
  return identifiers;
}

Variant CallByName(const std::shared_ptr<Object>& object, std::u16string_view member, CallKind kind,
                   std::span<Variant> args) {
  // A null reference has to be caught before the virtual call below.
  if (!object) {
    Raise(err::kObjectNotSet, u"calling " + std::u16string(member));
  }
  return object->Invoke(member, kind, args);
}

}  // namespace tarnbeck
