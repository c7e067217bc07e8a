/*
 * Names, compares, copies and moves the values of a Variant, whose `type_` tells which member
 * holds the value. Strings and object pointers are built in place with placement new, and the
 * other types go through CopyScalarFrom. Both CopyFrom and MoveFrom therefore need a target that
 * owns nothing, and set its type after its content.
 */
#include "tarnbeck/variant.h"

#include <new>
#include <utility>

namespace tarnbeck {

std::u16string_view TypeName(VarType type) {
  switch (type) {
    case VarType::kEmpty:
      return u"Empty";
    case VarType::kNull:
      return u"Null";
    case VarType::kBoolean:
      return u"Boolean";
    case VarType::kByte:
      return u"Byte";
    case VarType::kInteger:
      return u"Integer";
    case VarType::kLong:
      return u"Long";
    case VarType::kDouble:
      return u"Double";
    case VarType::kDate:
      return u"Date";
    case VarType::kString:
      return u"String";
    case VarType::kObject:
      return u"Object";
    case VarType::kMissing:
      return u"Missing";
  }
  return u"Unknown";
}

// Types are compared first, with no conversion: an Integer 1 and a Long 1 differ.
bool Variant::SameAs(const Variant& other) const {
  if (type_ != other.type_) {
    return false;
  }
  switch (type_) {
    case VarType::kEmpty:
    case VarType::kNull:
    case VarType::kMissing:
      return true;
    case VarType::kBoolean:
      return boolean_ == other.boolean_;
    case VarType::kByte:
      return byte_ == other.byte_;
    case VarType::kInteger:
      return integer_ == other.integer_;
    case VarType::kLong:
      return long_ == other.long_;
    case VarType::kDouble:
    case VarType::kDate:
      // Plain floating-point comparison, so a NaN is not the same as itself.
      return double_ == other.double_;
    case VarType::kString:
      return string_ == other.string_;
    case VarType::kObject:
      // Identity, not content: both must point to the same object.
      return object_ == other.object_;
  }
  return false;
}

void Variant::CopyScalarFrom(const Variant& other) noexcept {
  switch (other.type_) {
    case VarType::kDouble:
    case VarType::kDate:
      double_ = other.double_;
      break;
    case VarType::kBoolean:
      boolean_ = other.boolean_;
      break;
    case VarType::kByte:
      byte_ = other.byte_;
      break;
    case VarType::kInteger:
      integer_ = other.integer_;
      break;
    case VarType::kLong:
    case VarType::kEmpty:
    case VarType::kNull:
    case VarType::kMissing:
      long_ = other.long_;
      break;
    case VarType::kString:
    case VarType::kObject:
      // Nothing to do here, as CopyFrom and MoveFrom construct these two themselves.
      break;
  }
}

// REQUIRES (both): *this is Empty (Reset() or a fresh constructor ran before).
void Variant::CopyFrom(const Variant& other) {
  if (other.type_ == VarType::kString) {
    new (&string_) std::u16string(other.string_);
  } else if (other.type_ == VarType::kObject) {
    new (&object_) std::shared_ptr<Object>(other.object_);
  } else {
    CopyScalarFrom(other);
  }
  // Set last: if copying the string throws, the type still says Empty and no unbuilt string is
  // taken for a live one.
  type_ = other.type_;
}

void Variant::MoveFrom(Variant&& other) noexcept {
  if (other.type_ == VarType::kString) {
    new (&string_) std::u16string(std::move(other.string_));
  } else if (other.type_ == VarType::kObject) {
    new (&object_) std::shared_ptr<Object>(std::move(other.object_));
  } else {
    CopyScalarFrom(other);
  }
  type_ = other.type_;
  // The moved-from string or pointer is still a live object, so Reset() has to run on the source
  // as well.
  other.Reset();
}

}  // namespace tarnbeck
