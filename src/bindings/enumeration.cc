/*
 * Finds out by dynamic_cast what an object can do, so callers may pass any Object: NextItem raises
 * for one that is no Enumerator, while the other two answer false or empty text.
 */
#include "bindings/enumeration.h"

#include "frame/binder.h"
#include "tarnbeck/bound_object.h"
#include "tarnbeck/enumerator.h"
#include "tarnbeck/error.h"

namespace tarnbeck::bindings {

bool NextItem(Object& object, Variant& item) {
  auto* enumerator = dynamic_cast<Enumerator*>(&object);
  if (enumerator == nullptr) {
    Raise(err::kNotSupported,
          std::u16string(object.ClassName()) + u" is no enumerator (walk what its NewEnum property returns)");
  }
  return enumerator->Next(item);
}

bool IsEnumerator(const Object& object) { return dynamic_cast<const Enumerator*>(&object) != nullptr; }

std::u16string DefaultMemberName(const Object& object) {
  const auto* bound = dynamic_cast<const BoundObject*>(&object);
  // The empty name is looked up as a method, not as a property get.
  const frame::Member* member = bound != nullptr ? bound->Members().Find(u"", CallKind::kMethod) : nullptr;
  return member != nullptr ? member->name : std::u16string();
}

}  // namespace tarnbeck::bindings
