/*
 * Turns a late-bound call by name into a typed one: Invoke looks the name up in the table that
 * Members() gives and hands the member found to InvokeMember. An unknown name raises kNotSupported
 * with a text such as "address.Foo".
 */
#include "tarnbeck/bound_object.h"

#include "frame/binder.h"
#include "frame/text_cache.h"

namespace tarnbeck {

Object::~Object() = default;

Variant BoundObject::Invoke(std::u16string_view name, CallKind kind, std::span<Variant> args) {
  const frame::MemberTable& table = Members();
  const frame::Member* member = table.Find(name, kind);
  if (member == nullptr) {
    std::u16string what(table.class_name());
    if (name.empty()) {
      what += u" has no default member";
    } else {
      what += u'.';
      what += name;
    }
    Raise(err::kNotSupported, what);
  }
  frame::MemberCallScope call;  // the cached texts look at the database once per call
  return frame::InvokeMember(*this, *member, args);
}

std::u16string_view BoundObject::ClassName() const { return Members().class_name(); }

}  // namespace tarnbeck
