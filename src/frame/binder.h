// The member binder: one declared table per class binds the names of its late-bound interface to its
// typed C++ members.
//
//   const frame::MemberTable& address::Members() const {
//     static const frame::MemberTable table(u"address", {
//         frame::Property<&address::GetLastSql, &address::PutLastSql>(u"LastSql"),
//         frame::Method<&address::SysDebug>(u"SysDebug", {frame::Arg(u"bDebug")}),
//         frame::Method<&address::GetInitials>(u"GetInitials", {frame::Arg(u"sName"), frame::Opt(u"sSep", u".")}),
//     });
//     return table;
//   }
//
// For each call the binder converts every argument Variant to the parameter's type (ArgTraits below),
// gives an omitted optional argument its stated default or else the zero value of its type, calls the
// member, and writes a by-reference argument back into the caller's slot only when the member changed
// it. Parameters taken by value or by const reference, and those marked ByVal, are never written back.
// A parameter of type std::optional<T> receives nullopt when the argument was omitted, for members
// that must know whether it was supplied.
#ifndef TARNBECK_FRAME_BINDER_H_
#define TARNBECK_FRAME_BINDER_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/object.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::frame {

// ---------------------------------------------------------------------------------------------------
// Parameters

struct Param {
  std::u16string_view name;
  bool optional = false;
  bool by_value = false;
  Variant default_value = Variant::Missing();  // Missing: no stated default, the zero value applies
};

// A required by-reference argument.
inline Param Arg(std::u16string_view name) { return Param{name}; }
// An optional argument, with the stated default (none: the zero value of its type).
inline Param Opt(std::u16string_view name, Variant default_value = Variant::Missing()) {
  return Param{name, true, false, std::move(default_value)};
}
// An argument passed by value: never written back.
inline Param ByVal(Param param) {
  param.by_value = true;
  return param;
}

// ---------------------------------------------------------------------------------------------------
// Conversions between Variant and parameter types

template <typename T, typename Enable = void>
struct ArgTraits;

template <>
struct ArgTraits<bool> {
  static bool From(const Variant& v) { return v.IsBoolean() ? v.boolean() : ToBool(v); }
  static Variant To(bool value) { return Variant(value); }
  static bool Zero() { return false; }
  static bool Same(const Variant& original, bool now) { return From(original) == now; }
};

template <>
struct ArgTraits<uint8_t> {
  static uint8_t From(const Variant& v) { return v.type() == VarType::kByte ? v.byte() : ToByte(v); }
  static Variant To(uint8_t value) { return Variant(value); }
  static uint8_t Zero() { return 0; }
  static bool Same(const Variant& original, uint8_t now) { return From(original) == now; }
};

template <>
struct ArgTraits<int16_t> {
  static int16_t From(const Variant& v) { return v.type() == VarType::kInteger ? v.integer() : ToInt16(v); }
  static Variant To(int16_t value) { return Variant(value); }
  static int16_t Zero() { return 0; }
  static bool Same(const Variant& original, int16_t now) { return From(original) == now; }
};

template <>
struct ArgTraits<int32_t> {
  static int32_t From(const Variant& v) { return v.type() == VarType::kLong ? v.long_value() : ToInt32(v); }
  static Variant To(int32_t value) { return Variant(value); }
  static int32_t Zero() { return 0; }
  static bool Same(const Variant& original, int32_t now) { return From(original) == now; }
};

template <>
struct ArgTraits<double> {
  static double From(const Variant& v) { return v.type() == VarType::kDouble ? v.double_value() : ToDouble(v); }
  static Variant To(double value) { return Variant(value); }
  static double Zero() { return 0; }
  static bool Same(const Variant& original, double now) { return From(original) == now; }
};

template <>
struct ArgTraits<Date> {
  static Date From(const Variant& v) { return v.type() == VarType::kDate ? v.date() : ToDate(v); }
  static Variant To(Date value) { return Variant(value); }
  static Date Zero() { return Date{}; }
  static bool Same(const Variant& original, Date now) { return From(original) == now; }
};

template <>
struct ArgTraits<std::u16string> {
  static std::u16string From(const Variant& v) { return v.IsString() ? v.string() : ToText(v); }
  static Variant To(const std::u16string& value) { return Variant(value); }
  static std::u16string Zero() { return std::u16string(); }
  static bool Same(const Variant& original, const std::u16string& now) {
    return original.IsString() ? original.string() == now : From(original) == now;
  }
};

template <>
struct ArgTraits<Variant> {
  static Variant From(const Variant& v) { return v; }
  static const Variant& To(const Variant& value) { return value; }
  static Variant Zero() { return Variant(); }
  static bool Same(const Variant& original, const Variant& now) { return original.SameAs(now); }
};

// Enumerations travel as 32-bit integers.
template <typename E>
struct ArgTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static E From(const Variant& v) { return static_cast<E>(ArgTraits<int32_t>::From(v)); }
  static Variant To(E value) { return Variant(static_cast<int32_t>(value)); }
  static E Zero() { return static_cast<E>(0); }
  static bool Same(const Variant& original, E now) { return From(original) == now; }
};

// Object references: Nothing gives a null pointer; a value that is no object, or an object of
// another class, is a type mismatch.
template <typename T>
struct ArgTraits<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
  static std::shared_ptr<T> From(const Variant& v) {
    if (!v.IsObject()) {
      Raise(err::kTypeMismatch, u"an object is required");
    }
    if (!v.object()) {
      return nullptr;
    }
    auto typed = std::dynamic_pointer_cast<T>(v.object());
    if (!typed) {
      Raise(err::kTypeMismatch, u"an object of another class was given");
    }
    return typed;
  }
  static Variant To(const std::shared_ptr<T>& value) { return Variant(std::static_pointer_cast<Object>(value)); }
  static std::shared_ptr<T> Zero() { return nullptr; }
  static bool Same(const Variant& original, const std::shared_ptr<T>& now) {
    return original.IsObject() && original.object().get() == static_cast<Object*>(now.get());
  }
};

// The host's dictionaries: any object with Count, Exists and Item.
template <>
struct ArgTraits<std::shared_ptr<HostDictionary>> {
  static std::shared_ptr<HostDictionary> From(const Variant& v) {
    if (!v.IsObject()) {
      Raise(err::kTypeMismatch, u"a dictionary object is required");
    }
    return AsHostDictionary(v.object());
  }
  static Variant To(const std::shared_ptr<HostDictionary>& value) {
    return Variant(std::dynamic_pointer_cast<Object>(value));
  }
  static std::shared_ptr<HostDictionary> Zero() { return nullptr; }
  static bool Same(const Variant&, const std::shared_ptr<HostDictionary>&) { return true; }
};

template <typename T>
struct ArgTraits<std::optional<T>> {
  static std::optional<T> From(const Variant& v) { return ArgTraits<T>::From(v); }
  static Variant To(const std::optional<T>& value) { return value ? Variant(ArgTraits<T>::To(*value)) : Variant(); }
  static std::optional<T> Zero() { return std::nullopt; }
  static bool Same(const Variant& original, const std::optional<T>& now) {
    return now && ArgTraits<T>::Same(original, *now);
  }
};

// ---------------------------------------------------------------------------------------------------
// Members and tables

struct Member;
using Thunk = Variant (*)(BoundObject& self, std::span<Variant> args, const Member& member);

struct Member {
  std::u16string name;
  CallKind kind = CallKind::kMethod;
  std::vector<Param> params;
  size_t required = 0;  // the leading parameters that are not optional
  Thunk thunk = nullptr;
};

// A class's members in slot order, found by name without regard to case through a hash table.
class MemberTable {
 public:
  // `default_member` names the member that a call with an empty name reaches (Item of a
  // collection); empty: the class has none, and an empty name finds nothing.
  MemberTable(std::u16string_view class_name, std::initializer_list<std::vector<Member>> groups,
              std::u16string_view default_member = {});

  // The member of that name for that kind of call, or null. A property get also finds a method
  // without arguments and a method call also finds a property get, as late binding does. An empty
  // name finds the default member.
  const Member* Find(std::u16string_view name, CallKind kind) const;

  std::u16string_view class_name() const { return class_name_; }
  const std::vector<Member>& members() const { return members_; }

 private:
  // Open addressing over a power-of-two array, probed linearly; member names are ASCII and folded
  // to lower case for hashing and comparison.
  struct Slot {
    uint32_t hash = 0;
    int16_t method = -1;
    int16_t get = -1;
    int16_t put = -1;
    int16_t name_of = -1;  // a member holding the name; -1 for a free slot
  };
  static uint32_t FoldedHash(std::u16string_view name);
  const Slot* Lookup(std::u16string_view name, uint32_t hash) const;

  std::u16string class_name_;
  std::u16string default_member_;
  std::vector<Member> members_;
  std::vector<Slot> slots_;
  std::vector<std::u16string> folded_names_;  // beside slots_
  uint32_t mask_ = 0;
};

// Calls `member` on `self` after checking the argument count (450) and required arguments (449).
Variant InvokeMember(BoundObject& self, const Member& member, std::span<Variant> args);

// ---------------------------------------------------------------------------------------------------
// Thunks

namespace internal {

template <typename F>
struct MemberFn;
template <typename C, typename R, typename... A>
struct MemberFn<R (C::*)(A...)> {
  using Class = C;
  using Result = R;
  using Args = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct MemberFn<R (C::*)(A...) const> {
  using Class = C;
  using Result = R;
  using Args = std::tuple<A...>;
};

template <typename A>
using ValueOf = std::remove_cvref_t<A>;

template <typename A>
inline constexpr bool kWritable = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;

// Adds the argument's name and the member to a conversion error.
[[noreturn]] void RethrowForArgument(const Error& error, const Member& member, size_t index);

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <typename T>
T BindArgument(std::span<Variant> args, size_t index, const Member& member) {
  const Param& param = member.params[index];
  const Variant* source = index < args.size() ? &args[index] : nullptr;
  if (source == nullptr || source->IsMissing()) {
    if constexpr (kIsOptional<T>) {
      if (param.default_value.IsMissing()) {
        return std::nullopt;
      }
    }
    if (param.default_value.IsMissing()) {
      return ArgTraits<T>::Zero();
    }
    source = &param.default_value;
  }
  try {
    return ArgTraits<T>::From(*source);
  } catch (const Error& error) {
    RethrowForArgument(error, member, index);
  }
}

template <typename A>
void WriteBack(std::span<Variant> args, size_t index, const Member& member, const ValueOf<A>& value) {
  if constexpr (kWritable<A>) {
    if (index < args.size() && !args[index].IsMissing() && !member.params[index].by_value &&
        !ArgTraits<ValueOf<A>>::Same(args[index], value)) {
      args[index] = ArgTraits<ValueOf<A>>::To(value);
    }
  }
}

template <auto Fn, typename... A, size_t... I>
Variant CallBound(BoundObject& self, std::span<Variant> args, const Member& member, std::tuple<A...>*,
                  std::index_sequence<I...>) {
  using Fn_t = MemberFn<decltype(Fn)>;
  auto& object = static_cast<typename Fn_t::Class&>(self);
  // Braced initialisation converts the arguments left to right.
  std::tuple<ValueOf<A>...> values{BindArgument<ValueOf<A>>(args, I, member)...};
  if constexpr (std::is_void_v<typename Fn_t::Result>) {
    (object.*Fn)(std::get<I>(values)...);
    (WriteBack<A>(args, I, member, std::get<I>(values)), ...);
    return Variant();
  } else {
    Variant result(ArgTraits<ValueOf<typename Fn_t::Result>>::To((object.*Fn)(std::get<I>(values)...)));
    (WriteBack<A>(args, I, member, std::get<I>(values)), ...);
    return result;
  }
}

template <auto Fn>
Variant Thunk(BoundObject& self, std::span<Variant> args, const Member& member) {
  using Args = typename MemberFn<decltype(Fn)>::Args;
  return CallBound<Fn>(self, args, member, static_cast<Args*>(nullptr),
                       std::make_index_sequence<std::tuple_size_v<Args>>{});
}

// Checks the declared parameters against the member's arity and orders (optional ones last).
void CheckDeclaration(std::u16string_view name, size_t arity, const std::vector<Param>& params);

}  // namespace internal

// A method; `params` names every parameter in order.
template <auto Fn>
std::vector<Member> Method(std::u16string_view name, std::initializer_list<Param> params = {}) {
  using Args = typename internal::MemberFn<decltype(Fn)>::Args;
  std::vector<Param> list(params);
  internal::CheckDeclaration(name, std::tuple_size_v<Args>, list);
  size_t required = 0;
  while (required < list.size() && !list[required].optional) {
    ++required;
  }
  return {Member{std::u16string(name), CallKind::kMethod, std::move(list), required, &internal::Thunk<Fn>}};
}

// A read-only property; `index` names the parameters of an indexed property (Item(key)).
template <auto Get>
std::vector<Member> PropertyGet(std::u16string_view name, std::initializer_list<Param> index = {}) {
  std::vector<Member> get = Method<Get>(name, index);
  get[0].kind = CallKind::kPropertyGet;
  return get;
}

// A property get/put pair. The put value is passed by value unless `put_by_reference`; `index` names
// the parameters before the value for an indexed property.
template <auto Get, auto Put>
std::vector<Member> Property(std::u16string_view name, bool put_by_reference = false,
                             std::initializer_list<Param> index = {}) {
  std::vector<Member> get = PropertyGet<Get>(name, index);
  Param value{u"value"};
  value.by_value = !put_by_reference;
  std::vector<Param> put_params(index);
  put_params.push_back(value);
  using PutArgs = typename internal::MemberFn<decltype(Put)>::Args;
  internal::CheckDeclaration(name, std::tuple_size_v<PutArgs>, put_params);
  get.push_back(Member{std::u16string(name), CallKind::kPropertyPut, std::move(put_params), index.size() + 1,
                       &internal::Thunk<Put>});
  return get;
}

}  // namespace tarnbeck::frame

#endif  // TARNBECK_FRAME_BINDER_H_
