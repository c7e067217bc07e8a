// Variant: the value of the late-bound interface, a tag and a union. Which kinds convert to which, and
// the error each refusal raises, is in one place: src/platform/convert.cc (functions in convert.h).
//
// Kinds: Empty (no value yet), Null (a database NULL), Boolean (true is -1), Byte (0..255), Integer
// (16-bit), Long (32-bit), Double, Date, String (UTF-16), Object (a shared reference, possibly none:
// the platform's Nothing) and Missing (an optional argument the caller left out).
#ifndef TARNBECK_VARIANT_H_
#define TARNBECK_VARIANT_H_

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "tarnbeck/date.h"
#include "tarnbeck/export.h"

namespace tarnbeck {

class Object;

enum class VarType : uint8_t {
  kEmpty,
  kNull,
  kBoolean,
  kByte,
  kInteger,
  kLong,
  kDouble,
  kDate,
  kString,
  kObject,
  kMissing,
};

// The platform's kind name: "Empty", "Null", "Boolean", "Byte", "Integer", "Long", "Double", "Date",
// "String", "Object", "Missing".
TARNBECK_EXPORT std::u16string_view TypeName(VarType type);

class TARNBECK_EXPORT Variant {
 public:
  Variant() noexcept : type_(VarType::kEmpty), long_(0) {}
  Variant(bool value) noexcept : type_(VarType::kBoolean), boolean_(value ? -1 : 0) {}
  Variant(uint8_t value) noexcept : type_(VarType::kByte), byte_(value) {}
  Variant(int16_t value) noexcept : type_(VarType::kInteger), integer_(value) {}
  Variant(int32_t value) noexcept : type_(VarType::kLong), long_(value) {}
  Variant(double value) noexcept : type_(VarType::kDouble), double_(value) {}
  Variant(Date value) noexcept : type_(VarType::kDate), double_(value.serial) {}
  Variant(std::u16string value) : type_(VarType::kString) { new (&string_) std::u16string(std::move(value)); }
  Variant(std::u16string_view value) : Variant(std::u16string(value)) {}
  Variant(const char16_t* value) : Variant(std::u16string(value)) {}
  Variant(std::shared_ptr<Object> value) : type_(VarType::kObject) {
    new (&object_) std::shared_ptr<Object>(std::move(value));
  }
  // Other integer and pointer types would choose a kind by accident.
  Variant(int64_t) = delete;
  Variant(uint32_t) = delete;
  Variant(const char*) = delete;

  static Variant Null() noexcept { return Variant(VarType::kNull); }
  static Variant Missing() noexcept { return Variant(VarType::kMissing); }
  static Variant Nothing() { return Variant(std::shared_ptr<Object>()); }

  Variant(const Variant& other) : type_(VarType::kEmpty), long_(0) { CopyFrom(other); }
  Variant(Variant&& other) noexcept : type_(VarType::kEmpty), long_(0) { MoveFrom(std::move(other)); }
  Variant& operator=(const Variant& other) {
    if (this != &other) {
      Variant copy(other);
      Reset();
      MoveFrom(std::move(copy));
    }
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      Reset();
      MoveFrom(std::move(other));
    }
    return *this;
  }
  ~Variant() { Reset(); }

  VarType type() const { return type_; }
  bool IsEmpty() const { return type_ == VarType::kEmpty; }
  bool IsNull() const { return type_ == VarType::kNull; }
  bool IsMissing() const { return type_ == VarType::kMissing; }
  bool IsString() const { return type_ == VarType::kString; }
  bool IsObject() const { return type_ == VarType::kObject; }
  bool IsBoolean() const { return type_ == VarType::kBoolean; }
  // Byte, Integer, Long or Double.
  bool IsNumeric() const {
    return type_ == VarType::kByte || type_ == VarType::kInteger || type_ == VarType::kLong || type_ == VarType::kDouble;
  }

  // Raw access. REQUIRES: the variant holds that kind.
  bool boolean() const { return boolean_ != 0; }
  uint8_t byte() const { return byte_; }
  int16_t integer() const { return integer_; }
  int32_t long_value() const { return long_; }
  double double_value() const { return double_; }
  Date date() const { return Date{double_}; }
  const std::u16string& string() const { return string_; }
  std::u16string& string() { return string_; }
  const std::shared_ptr<Object>& object() const { return object_; }

  // Same kind and same value (strings by code units, objects by identity). Null equals Null.
  bool SameAs(const Variant& other) const;

 private:
  explicit Variant(VarType type) noexcept : type_(type), long_(0) {}
  void Reset() noexcept {
    if (type_ == VarType::kString) {
      string_.~basic_string();
    } else if (type_ == VarType::kObject) {
      object_.~shared_ptr();
    }
    type_ = VarType::kEmpty;
    long_ = 0;
  }
  // The value of a kind that owns nothing (not String, not Object); the type is left to the caller.
  void CopyScalarFrom(const Variant& other) noexcept;
  void CopyFrom(const Variant& other);
  void MoveFrom(Variant&& other) noexcept;

  VarType type_;
  union {
    int16_t boolean_;
    uint8_t byte_;
    int16_t integer_;
    int32_t long_;
    double double_;
    std::u16string string_;
    std::shared_ptr<Object> object_;
  };
};

}  // namespace tarnbeck

#endif  // TARNBECK_VARIANT_H_
