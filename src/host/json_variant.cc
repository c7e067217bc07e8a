/*
 * Converts between the JSON of a page script and Variant values, in both directions. On the way
 * in, VariantFromJson sends plain scalars to ScalarVariant and JSON objects to
 * ObjectEncodingFromJson, which handles the missing and object forms itself and passes typed
 * values on to TypedFromJson. On the way out, VariantToJson writes the kind first and then a value
 * that JSON can hold. What is not accepted ends in Malformed, which throws, so no half-read value
 * is returned.
 */
#include "host/json_variant.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

#include "host/script_text.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::host {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The kinds a script can name in "type": KindFromName searches this table, and KindList prints it
// in this order in error messages.
constexpr VarType kKinds[] = {VarType::kEmpty,   VarType::kNull,   VarType::kBoolean, VarType::kByte,
                              VarType::kInteger, VarType::kLong,   VarType::kDouble,  VarType::kDate,
                              VarType::kString,  VarType::kObject, VarType::kMissing};

std::u16string KindList() {
  std::u16string list;
  for (VarType kind : kKinds) {
    if (!list.empty()) {
      list += u", ";
    }
    list += TypeName(kind);
  }
  return list;
}

// A JSON string, number or boolean as its plain Variant. REQUIRES: `value` is one of those.
Variant ScalarVariant(const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      return Variant(FromScriptText(value.get_ref<const std::string&>()));
    case json::value_t::boolean:
      return Variant(value.get<bool>());
    case json::value_t::number_integer: {
      int64_t number = value.get<int64_t>();
      // The parser gives this JSON type to negative integers: -2147483648 still fits a Long, while
      // -2147483649 becomes a Double.
      if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
        return Variant(static_cast<int32_t>(number));
      }
      return Variant(static_cast<double>(number));
    }
    case json::value_t::number_unsigned: {
      uint64_t number = value.get<uint64_t>();
      // Integers without a minus sign arrive here: 2147483647 becomes a Long and 2147483648 a
      // Double. The limit is cast to unsigned so that the comparison does not mix signs.
      if (number <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return Variant(static_cast<int32_t>(number));
      }
      return Variant(static_cast<double>(number));
    }
    default:
      return Variant(value.get<double>());
  }
}

bool IsScalar(const json& value) { return value.is_string() || value.is_number() || value.is_boolean(); }


// REQUIRES: `value` has the key "type". The kind name is checked first, then stray keys, then
// whether a value belongs to that kind, so the message names the first of these that is wrong.
Variant TypedFromJson(const json& value) {
  const json& type = value.at("type");
  if (!type.is_string()) {
    Malformed(u"\"type\" must be a kind name (" + KindList() + u"), not " + JsonKindText(type));
  }
  VarType kind;
  if (!KindFromName(type.get_ref<const std::string&>(), kind)) {
    Malformed(u"unknown type " + Quoted(type.get_ref<const std::string&>()) + u" (the types are " + KindList() + u")");
  }
  // A misspelt key such as "vaule" is reported here by name, before the value is looked at.
  for (const auto& [key, unused] : value.items()) {
    if (key != "type" && key != "value") {
      Malformed(u"unexpected key " + Quoted(key) + u" in a typed value (its keys are \"type\" and \"value\")");
    }
  }
  const std::u16string kind_name(TypeName(kind));
  auto found = value.find("value");
  const bool has_value = found != value.end();
  switch (kind) {
    case VarType::kEmpty:
    case VarType::kMissing:
      if (has_value) {
        Malformed(u"the type " + kind_name + u" takes no \"value\"");
      }
      return kind == VarType::kEmpty ? Variant() : Variant::Missing();
    case VarType::kNull:
      if (has_value && !found->is_null()) {
        Malformed(u"the type Null takes no \"value\" but null");
      }
      return Variant::Null();
    case VarType::kObject:
      // The key must be written out even though null is its one legal value: {"type": "Object"}
      // alone is refused.
      if (!has_value || !found->is_null()) {
        Malformed(u"the type Object takes only the value null (Nothing); name an object with {\"object\": NAME}");
      }
      return Variant::Nothing();
    default:
      break;
  }
  // The kinds that reach this point hold data (Boolean, Byte, Integer, Long, Double, Date,
  // String), so each needs a scalar to convert.
  if (!has_value) {
    Malformed(u"the type " + kind_name + u" needs a \"value\"");
  }
  if (!IsScalar(*found)) {
    Malformed(u"the value of a " + kind_name + u" must be a string, a number or a boolean, not " +
              JsonKindText(*found));
  }
  try {
    return ConvertToKind(kind, ScalarVariant(*found));
  } catch (const Error& error) {
    // The conversion's error is retold with the offending JSON in front and gets the number and
    // source that Malformed sets, whatever number the conversion raised. The replace handler keeps
    // dump from throwing on text that is not valid UTF-8.
    Malformed(FromScriptText(found->dump(-1, ' ', false, json::error_handler_t::replace)) + u" does not convert to " +
              kind_name + u": " + error.description());
  }
}

Variant ObjectEncodingFromJson(const json& value, const ObjectResolver& resolve) {
  // "type" is tested first, so {"type": "Long", "missing": true} goes to TypedFromJson and fails
  // there on the unexpected key. The other two forms count only when theirs is the sole key.
  if (value.contains("type")) {
    return TypedFromJson(value);
  }
  if (value.size() == 1 && value.contains("missing")) {
    const json& missing = value.at("missing");
    if (!missing.is_boolean() || !missing.get<bool>()) {
      Malformed(u"{\"missing\": ...} takes only true");
    }
    return Variant::Missing();
  }
  if (value.size() == 1 && value.contains("object")) {
    const json& name = value.at("object");
    if (name.is_null()) {
      return Variant::Nothing();
    }
    if (!name.is_string()) {
      Malformed(u"{\"object\": NAME} takes the name of an object, not " + JsonKindText(name));
    }
    // The resolver's own error for an unknown name passes through unchanged.
    return Variant(resolve(name.get_ref<const std::string&>()));
  }
  std::u16string keys;
  for (const auto& [key, unused] : value.items()) {
    keys += keys.empty() ? Quoted(key) : u", " + Quoted(key);
  }
  Malformed(u"an object value is {\"type\": KIND, \"value\": V}, {\"missing\": true} or {\"object\": NAME}; found " +
            (keys.empty() ? std::u16string(u"an empty object") : u"the keys " + keys));
}

}  // namespace

// Always throws; callers rely on that and end a branch with this call instead of a return.
void Malformed(std::u16string description) {
  throw Error(err::kInvalidArgument, std::move(description), std::u16string(kPageScriptSource));
}

std::u16string Quoted(std::string_view text) {
  // Built by appends: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + a temporary here.
  std::u16string quoted(1, u'\'');
  quoted += FromScriptText(text);
  quoted += u'\'';
  return quoted;
}

std::u16string JsonKindText(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return u"null";
    case json::value_t::boolean:
      return u"a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return u"a number";
    case json::value_t::string:
      return u"a string";
    case json::value_t::array:
      return u"an array";
    case json::value_t::object:
      return u"an object";
    default:
      return u"an unsupported JSON value";
  }
}

// The comparison is exact, so "long" does not match "Long". When nothing matches, `kind` is left
// untouched.
bool KindFromName(std::string_view name, VarType& kind) {
  for (VarType candidate : kKinds) {
    if (ToUtf8(TypeName(candidate)) == name) {
      kind = candidate;
      return true;
    }
  }
  return false;
}

Variant VariantFromJson(const json& value, const ObjectResolver& resolve) {
  if (value.is_null()) {
    return Variant::Null();
  }
  if (IsScalar(value)) {
    return ScalarVariant(value);
  }
  if (value.is_object()) {
    return ObjectEncodingFromJson(value, resolve);
  }
  // Of the JSON a script can contain, only an array is left here.
  Malformed(JsonKindText(value) + u" is not an argument value");
}

std::string IsoDateText(Date date) {
  DateParts parts = SplitDate(date);
  // A date with a four-digit year takes 19 characters, as in 2024-01-05T09:03:07, and snprintf
  // never writes past the buffer.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", parts.year, parts.month, parts.day, parts.hour,
                parts.minute, parts.second);
  return text;
}

ordered_json VariantToJson(const Variant& value) {
  // ordered_json keeps the order of insertion, so "type" is printed before "value".
  ordered_json typed;
  typed["type"] = ToUtf8(TypeName(value.type()));
  switch (value.type()) {
    case VarType::kEmpty:
    case VarType::kMissing:
      break;
    case VarType::kNull:
      typed["value"] = nullptr;
      break;
    case VarType::kBoolean:
      typed["value"] = value.boolean();
      break;
    case VarType::kByte:
      typed["value"] = value.byte();
      break;
    case VarType::kInteger:
      typed["value"] = value.integer();
      break;
    case VarType::kLong:
      typed["value"] = value.long_value();
      break;
    case VarType::kDouble: {
      double number = value.double_value();
      // JSON has no number for these, and nlohmann would print them as null, which would look like
      // a Null value; text keeps them apart.
      if (std::isnan(number)) {
        typed["value"] = "NaN";
      } else if (std::isinf(number)) {
        typed["value"] = number > 0 ? "Infinity" : "-Infinity";
      } else {
        typed["value"] = number;
      }
      break;
    }
    case VarType::kDate: {
      double serial = value.date().serial;
      // Outside the platform's range there is no calendar date to print: the serial stands instead.
      if (std::isfinite(serial) && serial >= kMinDateSerial && serial <= kMaxDateSerial) {
        typed["value"] = IsoDateText(value.date());
      } else {
        // A finite serial outside the range is printed as a plain number, and one that is not
        // finite as null.
        typed["value"] = std::isfinite(serial) ? ordered_json(serial) : ordered_json(nullptr);
      }
      break;
    }
    case VarType::kString:
      typed["value"] = ToScriptText(value.string());
      break;
    case VarType::kObject:
      // An Object variant may hold a null pointer, which is Nothing, so the pointer is tested
      // before the class name is asked for.
      if (value.object()) {
        typed["value"] = ToScriptText(value.object()->ClassName());
      } else {
        typed["value"] = nullptr;
      }
      break;
  }
  return typed;
}

}  // namespace tarnbeck::host
