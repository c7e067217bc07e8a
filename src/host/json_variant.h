// Variant values in a page script's JSON: the argument encodings a script may write, and the typed
// form {"type": KIND, "value": V} the runner prints. docs/page-scripts.md describes both for users.
#ifndef TARNBECK_HOST_JSON_VARIANT_H_
#define TARNBECK_HOST_JSON_VARIANT_H_

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "tarnbeck/date.h"
#include "tarnbeck/object.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::host {

// The source of the errors the page-script runner raises itself.
inline constexpr std::u16string_view kPageScriptSource = u"page script";

// Raises error 5 with source kPageScriptSource: a script that is not well formed.
[[noreturn]] void Malformed(std::u16string description);
// `text` in single quotes, for messages.
std::u16string Quoted(std::string_view text);
// How a JSON value is spoken of in a message ("a string", "null", ...); never the value itself,
// which may be large or deep.
std::u16string JsonKindText(const nlohmann::json& value);

// The object an earlier step created under `name`. Raises 424 when there is none.
using ObjectResolver = std::function<std::shared_ptr<Object>(const std::string& name)>;

// The Variant an argument value stands for:
//   string -> String; integer -> Long, or Double outside the 32-bit range; other number -> Double;
//   true/false -> Boolean; null -> Null; {"missing": true} -> Missing; {"object": NAME} -> the named
//   object ({"object": null} -> Nothing); {"type": KIND, "value": V} -> V converted to KIND by the
//   platform's conversions (Date texts in ISO 8601 or the regional short form).
// Errors: 5 (source kPageScriptSource) for an encoding it does not accept, with a message that says
// what was wrong; 424 from `resolve`.
Variant VariantFromJson(const nlohmann::json& value, const ObjectResolver& resolve);

// The typed form of `value`: {"type": KIND} for Empty and Missing, {"type": KIND, "value": V}
// otherwise. Null has the value null; Boolean true/false; numbers are JSON numbers (a Double that is
// not finite is the text "NaN", "Infinity" or "-Infinity"); Date the text yyyy-mm-ddThh:mm:ss; Object
// the class name, or null for Nothing.
nlohmann::ordered_json VariantToJson(const Variant& value);

// "yyyy-mm-ddThh:mm:ss", to the nearest second.
std::string IsoDateText(Date date);

// The kind named `name` exactly as TypeName spells it ("Long"); false when there is none.
bool KindFromName(std::string_view name, VarType& kind);

}  // namespace tarnbeck::host

#endif  // TARNBECK_HOST_JSON_VARIANT_H_
