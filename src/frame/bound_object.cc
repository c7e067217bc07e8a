#include "tarnbeck/bound_object.h"

#include "frame/binder.h"

namespace tarnbeck {

Object::~Object() = default;

Variant BoundObject::Invoke(std::u16string_view name, CallKind kind, std::span<Variant> args) {
  const frame::MemberTable& table = Members();
  const frame::Member* member = table.Find(name, kind);
  if (member == nullptr) {
    Raise(err::kNotSupported,
          std::u16string(table.class_name()) +
              (name.empty() ? std::u16string(u" has no default member") : u"." + std::u16string(name)));
  }
  return frame::InvokeMember(*this, *member, args);
}

std::u16string_view BoundObject::ClassName() const { return Members().class_name(); }

}  // namespace tarnbeck
