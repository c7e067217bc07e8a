/*
 * Turns a JSON array of steps into calls on the library and prints one JSON line for each step.
 * RunPageScript parses the whole text first; PageScriptRunner::RunStep then decodes one step with
 * ReadStep, runs it with Execute and records its result, arguments and error. Decoding waits until
 * the step's turn because object references in its arguments are looked up in objects_, the name
 * table that earlier steps fill. Strings keep the marked form of host/script_text.h from parsing
 * until they are converted for the library, and FormatJsonLine undoes the marks in the printed
 * line.
 */
#include "host/page_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <istream>
#include <iterator>
#include <ostream>
#include <string_view>

#include "frame/error_trap.h"
#include "host/script_text.h"
#include "platform/decimal.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/enumerator.h"
#include "tarnbeck/error.h"
#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/text.h"

namespace tarnbeck::host {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Messages list the verbs in this order. A verb added here also needs a branch in VerbOf, which
// takes an unknown key for "put", and a case in OtherKeys. ReadStepBody passes data() of an entry
// as a C string, so each must view a whole literal.
constexpr std::array<std::string_view, 5> kVerbs = {"new", "call", "get", "put", "next"};
// A key every step may carry and the runner ignores.
constexpr std::string_view kCommentKey = "comment";

// Runs `decode`, putting `context` before the message of an error it raises.
template <typename Decode>
auto InContext(const std::u16string& context, Decode&& decode) {
  // Number and source pass through unchanged, since RunStep later tells errors apart by source.
  // Nested uses build the message from the inside out, giving for example "step 3: argument 2:
  // ...". Exceptions of other types pass without the context.
  try {
    return decode();
  } catch (const Error& error) {
    throw Error(error.number(), context + error.description(), error.source());
  }
}

// The verbs as a message lists them: "new", "call", "get", "put" or "next".
std::u16string VerbList(std::u16string_view last_joint) {
  // `last_joint` replaces the comma before the last verb only.
  std::u16string list;
  for (size_t i = 0; i < kVerbs.size(); ++i) {
    list += i == 0 ? u"" : i + 1 == kVerbs.size() ? last_joint : u", ";
    list += u"\"" + FromUtf8(kVerbs[i]) + u"\"";
  }
  return list;
}

// Expects a member of kVerbs: whatever is not one of the four keys tested comes back as kPut.
ScriptStep::Verb VerbOf(std::string_view key) {
  if (key == "new") {
    return ScriptStep::Verb::kNew;
  }
  if (key == "call") {
    return ScriptStep::Verb::kCall;
  }
  if (key == "next") {
    return ScriptStep::Verb::kNext;
  }
  return key == "get" ? ScriptStep::Verb::kGet : ScriptStep::Verb::kPut;
}

// The keys a step of each verb may have besides the verb and "comment".
std::vector<std::string_view> OtherKeys(ScriptStep::Verb verb) {
  switch (verb) {
    case ScriptStep::Verb::kNew:
      // "entries" is let through for every progid here; ReadStepBody afterwards refuses it for all
      // but the host dictionary.
      return {"progid", "entries"};
    case ScriptStep::Verb::kCall:
    case ScriptStep::Verb::kGet:
      return {"args", "as"};
    case ScriptStep::Verb::kPut:
      return {"args", "value"};
    case ScriptStep::Verb::kNext:
      return {"as"};
  }
  // Reached only by a value outside the enumeration, as each verb returns from its own case.
  return {};
}

// For a next step this gives "next", "as", "comment", each in double quotes.
std::u16string KeyList(std::string_view verb, const std::vector<std::string_view>& others) {
  std::u16string list = u"\"" + FromUtf8(verb) + u"\"";
  for (std::string_view key : others) {
    list += u", \"" + FromUtf8(key) + u"\"";
  }
  return list + u", \"comment\"";
}

// The key must be present, because at() throws the JSON library's own exception for a missing one;
// callers test for it first. The returned reference points into `step` and lives no longer than
// that value.
const std::string& StringMember(const json& step, std::string_view verb, const char* key) {
  const json& value = step.at(key);
  if (!value.is_string()) {
    Malformed(u"\"" + FromUtf8(key) + u"\" of a " + FromUtf8(verb) + u" step must be a string, not " +
              JsonKindText(value));
  }
  return value.get_ref<const std::string&>();
}

// A name a step binds or refers to: a string, not empty, without '.'.
const std::string& ObjectName(const json& step, std::string_view verb, const char* key) {
  // ReadTarget splits a target at its first '.', so an object whose name held one could be bound
  // but never addressed.
  const std::string& name = StringMember(step, verb, key);
  if (name.empty() || name.find('.') != std::string::npos) {
    Malformed(u"an object name is not empty and has no '.', not " + Quoted(name));
  }
  return name;
}

// "NAME.Member", or "NAME" alone for the object's default member.
void ReadTarget(const std::string& target, std::string_view verb, ScriptStep& out) {
  // "a.LastSql" has its dot at 1 and gives the object "a" and the member "LastSql". With no dot
  // the whole text is the object and out.member stays empty, which stands for the default member.
  size_t dot = target.find('.');
  if (dot == std::string::npos) {
    if (target.empty()) {
      Malformed(u"\"" + FromUtf8(verb) + u"\" takes \"NAME.Member\", or \"NAME\" for the default member, not ''");
    }
    out.object_name = target;
    return;
  }
  // Refuses ".Member" and "NAME.", where one side of the dot is empty.
  if (dot == 0 || dot + 1 == target.size()) {
    Malformed(u"\"" + FromUtf8(verb) + u"\" takes \"NAME.Member\", or \"NAME\" for the default member, not " +
              Quoted(target));
  }
  // The text after the first dot may hold another: "a.b.c" leaves "b.c", which is refused rather
  // than read as a chain of calls.
  std::string member = target.substr(dot + 1);
  if (member.find('.') != std::string::npos) {
    Malformed(u"\"" + FromUtf8(verb) + u"\" takes one object and one member (\"NAME.Member\"), not " + Quoted(target));
  }
  // The object name stays in the marked form, the form in which "new" and "as" store names in
  // objects_, so that lookups match. The member goes to the library and is converted.
  out.object_name = target.substr(0, dot);
  out.member = FromScriptText(member);
}

// A step without "args" has no arguments, which is not an error. Values are decoded in order and
// the first bad one ends the step, named by its position counted from 1.
void ReadArgs(const json& step, const ObjectResolver& resolve, ScriptStep& out) {
  auto args = step.find("args");
  if (args == step.end()) {
    return;
  }
  if (!args->is_array()) {
    Malformed(u"\"args\" must be an array, not " + JsonKindText(*args));
  }
  for (size_t i = 0; i < args->size(); ++i) {
    out.args.push_back(
        InContext(u"argument " + Decimal(i + 1) + u": ", [&] { return VariantFromJson((*args)[i], resolve); }));
  }
}

// Checks the step's shape, then that it has exactly one verb, then its keys, and only then the
// values. The later reads rely on this: once the keys have passed, a key that is present is known
// to belong to the verb.
ScriptStep ReadStepBody(const json& step, const ObjectResolver& resolve) {
  if (!step.is_object()) {
    Malformed(u"a step is a JSON object with one of the verbs " + VerbList(u" or ") + u", not " + JsonKindText(step));
  }
  std::vector<std::string_view> verbs;
  for (std::string_view verb : kVerbs) {
    if (step.contains(verb)) {
      verbs.push_back(verb);
    }
  }
  if (verbs.empty()) {
    Malformed(u"the step has no verb (" + VerbList(u" or ") + u")");
  }
  if (verbs.size() > 1) {
    std::u16string found;
    for (std::string_view verb : verbs) {
      found += (found.empty() ? u"\"" : u", \"") + FromUtf8(verb) + u"\"";
    }
    Malformed(u"the step has more than one verb: " + found);
  }
  const std::string_view verb = verbs.front();
  ScriptStep out;
  out.verb = VerbOf(verb);
  const std::vector<std::string_view> others = OtherKeys(out.verb);
  // Without this check a misspelt key such as "arg" would go unnoticed and the call would run
  // without its arguments.
  for (const auto& [key, unused] : step.items()) {
    if (key != verb && key != kCommentKey && std::find(others.begin(), others.end(), key) == others.end()) {
      Malformed(u"unexpected key " + Quoted(key) + u" in a " + FromUtf8(verb) + u" step (its keys are " +
                KeyList(verb, others) + u")");
    }
  }

  // Needs no test of the verb: the key check has already refused "as" on new and put steps.
  if (step.contains("as")) {
    out.bind_as = ObjectName(step, verb, "as");
  }
  if (out.verb == ScriptStep::Verb::kNext) {
    out.object_name = ObjectName(step, verb, "next");
    return out;
  }
  if (out.verb == ScriptStep::Verb::kNew) {
    out.object_name = ObjectName(step, verb, "new");
    if (!step.contains("progid")) {
      Malformed(u"a new step needs a \"progid\"");
    }
    out.member = FromScriptText(StringMember(step, verb, "progid"));
    auto entries = step.find("entries");
    if (entries != step.end()) {
      // Execute looks at the entries only when the progid passes this same comparison, so for
      // another object they would be dropped without a word.
      if (!EqualsIgnoreAsciiCase(out.member, kHostDictionaryProgId)) {
        Malformed(u"\"entries\" belongs only to a new step of \"host.Dictionary\"");
      }
      if (!entries->is_object()) {
        Malformed(u"\"entries\" must be an object of keys and values, not " + JsonKindText(*entries));
      }
      // A json object iterates in the order of its sorted keys, not in the order the script wrote
      // them, and the entries are set in that order.
      for (const auto& entry : entries->items()) {  // not a structured binding: clang 14 cannot capture one
        const json& value = entry.value();
        out.entries.emplace_back(FromScriptText(entry.key()), InContext(u"entry " + Quoted(entry.key()) + u": ",
                                                                  [&] { return VariantFromJson(value, resolve); }));
      }
    }
    return out;
  }

  // data() serves as a C string here because `verb` views a whole literal of kVerbs, not a part of
  // a longer text.
  ReadTarget(StringMember(step, verb, verb.data()), verb, out);
  ReadArgs(step, resolve, out);
  if (out.verb == ScriptStep::Verb::kPut) {
    auto value = step.find("value");
    if (value == step.end()) {
      Malformed(u"a put step needs a \"value\"");
    }
    // The value goes in after the index arguments: "args": ["k"] with "value": 5 becomes the list
    // "k", 5. Without "args" the value is the only element.
    out.args.push_back(InContext(u"value: ", [&] { return VariantFromJson(*value, resolve); }));
  }
  return out;
}

// The texts are put in the marked form because FormatJsonLine unmarks the whole printed line; a
// lone surrogate in a description thus survives printing as UTF-8.
ordered_json ErrorJson(const Error& error) {
  ordered_json out;
  out["number"] = error.number();
  out["source"] = ToScriptText(error.source());
  out["description"] = ToScriptText(error.description());
  return out;
}

// Walks containers itself because dump() has no layout with spaces on a single line: compact
// output omits them and indented output breaks lines. {"a":[1,2]} comes out as {"a": [1, 2]}.
// Scalars are left to dump(), with characters outside ASCII kept as UTF-8 and invalid bytes
// replaced instead of raising an exception. The recursion goes as deep as the value is nested.
void AppendJson(std::string& out, const ordered_json& value) {
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      out += first ? "" : ", ";
      first = false;
      // Wrapping the key in a JSON value makes dump() quote and escape it like any other string.
      out += ordered_json(key).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
      out += ": ";
      AppendJson(out, member);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (size_t i = 0; i < value.size(); ++i) {
      out += i == 0 ? "" : ", ";
      AppendJson(out, value[i]);
    }
    out += ']';
  } else {
    out += value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  }
}

// Drops nlohmann's "[json.exception.parse_error.101] " tag from a message.
std::string WithoutTag(const char* what) {
  // A text that does not begin with '[' or has no "] " is returned whole.
  std::string_view text(what);
  if (!text.empty() && text.front() == '[') {
    size_t end = text.find("] ");
    if (end != std::string_view::npos) {
      text.remove_prefix(end + 2);
    }
  }
  return std::string(text);
}

// Follows a parse as far as it gets, to say which step a syntax error is in: how many steps (the
// elements of the outer array) have begun, and whether the parser is within one.
struct StepTracker final : nlohmann::json_sax<json> {
  size_t started = 0;
  bool inside = false;    // within a step that is an object or array
  bool top_open = false;  // the outer array has begun and not ended
  size_t depth = 0;       // containers open
  std::string error;      // the parse error, without nlohmann's tag
  size_t position = 0;    // the bytes read when it was found

  // A scalar directly in the outer array counts as a step too, though ReadStepBody will refuse it,
  // so that the numbers agree with those RunPageScript gives.
  bool Scalar() {
    started += depth == 1 ? 1 : 0;
    return true;
  }
  // `depth` is tested before it grows, so 1 means that the new container is itself an element of
  // the outer one. In `[1, {"get": ` the scalar makes `started` 1 and the brace makes it 2 with
  // `inside` set. Deeper containers change only `depth`.
  bool Open(bool array) {
    if (depth == 0 && array) {
      top_open = true;
    } else if (depth == 1) {
      ++started;
      inside = true;
    }
    ++depth;
    return true;
  }
  // The mirror of Open: `depth` shrinks first, so 1 now means that a step has just ended and 0
  // that the outermost container has.
  bool Close() {
    --depth;
    if (depth == 0) {
      top_open = false;
    } else if (depth == 1) {
      inside = false;
    }
    return true;
  }
  bool null() override { return Scalar(); }
  bool boolean(bool) override { return Scalar(); }
  bool number_integer(number_integer_t) override { return Scalar(); }
  bool number_unsigned(number_unsigned_t) override { return Scalar(); }
  bool number_float(number_float_t, const string_t&) override { return Scalar(); }
  bool string(string_t&) override { return Scalar(); }
  // JSON text has no binary values; the override is there because the base class declares it pure
  // virtual.
  bool binary(binary_t&) override { return Scalar(); }
  bool start_object(std::size_t) override { return Open(false); }
  // A key is not a value and must not count as a step.
  bool key(string_t&) override { return true; }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(true); }
  bool end_array() override { return Close(); }
  // Returning false ends the parse, so the counters stay as they were at the error.
  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception& exception) override {
    error = WithoutTag(exception.what());
    position = at;
    return false;
  }
};

// A parse error found in the marked text told as in the script: its line and column counted in the
// script (`offset` is where the parser stood, taken back to the script), and a marked lone surrogate
// in the text it last read written as the script has it.
std::string AsInScript(const std::string& error, std::string_view script, size_t offset) {
  static constexpr std::string_view kAt = "parse error at line ";
  std::string out = error;
  const size_t place_end = out.find(": ");
  if (out.rfind(kAt, 0) == 0 && place_end != std::string::npos) {
    const std::string_view read = script.substr(0, std::min(offset, script.size()));  // the end counts as read
    const size_t lines = static_cast<size_t>(std::count(read.begin(), read.end(), '\n'));
    const size_t line_start = read.rfind('\n') == std::string_view::npos ? 0 : read.rfind('\n') + 1;
    out.replace(0, place_end,
                std::string(kAt) + std::to_string(lines + 1) + ", column " + std::to_string(offset - line_start));
  }
  // A doubled mark back to one, raw or escaped (an escape is doubled as the script spells it).
  static constexpr std::string_view kRawMark = "\xEF\xB7\x90";
  // The search resumes behind the mark that was kept, so marks collapse in pairs: four in a row
  // become two, not one.
  for (size_t at = out.find(kRawMark); at != std::string::npos; at = out.find(kRawMark, at + kRawMark.size())) {
    if (out.compare(at + kRawMark.size(), kRawMark.size(), kRawMark) == 0) out.erase(at, kRawMark.size());
  }
  for (size_t at = out.find("\\u"); at != std::string::npos; at = out.find("\\u", at + 1)) {
    // The second escape must repeat the first letter for letter; two that differ in case are not a
    // doubling and both stay.
    if (at + 12 <= out.size() && EqualsIgnoreAsciiCase(FromUtf8(out.substr(at, 6)), u"\\ufdd0") &&
        out.compare(at + 6, 6, out, at, 6) == 0) {
      out.erase(at, 6);
    }
  }
  // A marked lone surrogate, "\ufdd0\ueXXX", back to its escape "\udXXX" (0xEXXX - 0xE000 + 0xD800).
  static constexpr std::string_view kMarked = "\\ufdd0\\ue";
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t at = out.find(kMarked); at != std::string::npos; at = out.find(kMarked, at + 1)) {
    // The quoted text can break off in the middle of an escape. One without its three last digits
    // is left as it stands, which also keeps std::stoul from being given no digits.
    if (at + 12 > out.size() || !std::all_of(out.begin() + static_cast<ptrdiff_t>(at + 9),
                                             out.begin() + static_cast<ptrdiff_t>(at + 12),
                                             [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
      continue;
    }
    const unsigned long unit = 0xD800 + std::stoul(out.substr(at + 9, 3), nullptr, 16);
    std::string escape = "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) escape += kHex[(unit >> shift) & 0xF];
    out.replace(at, 12, escape);
  }
  return out;
}

}  // namespace

ScriptStep ReadStep(const json& step, size_t number, const ObjectResolver& resolve) {
  return InContext(u"step " + Decimal(number) + u": ", [&] { return ReadStepBody(step, resolve); });
}

bool ParsePageScript(std::string_view script, json& document, std::string& message) {
  std::vector<std::pair<size_t, size_t>> shifts;
  const std::string text = MarkLoneSurrogates(script, shifts);
  // The plain parser is linear in the text; the reader of where a syntax error stands runs only on a
  // failure (nlohmann's callback parser takes time quadratic in the length of one array).
  document = json::parse(text.begin(), text.end(), nullptr, false);
  // The parse above runs with exceptions off, so a syntax error shows only as a discarded value.
  // The second pass exists for the place and wording of the error and builds no document.
  if (document.is_discarded()) {
    StepTracker tracker;
    json::sax_parse(text.begin(), text.end(), &tracker);
    // With no shifts the marked text equals the script, and the parser's own line and column are
    // already right.
    if (!shifts.empty()) tracker.error = AsInScript(tracker.error, script, ScriptOffset(tracker.position, shifts));
    message = "the page script is not valid JSON: " + tracker.error;
    // A token that does not lex ("last read: ...") is itself the next step when it stands in the
    // outer array; a misplaced token after a complete step is named as after that step.
    const bool bad_token = tracker.error.find("; last read: ") != std::string::npos;
    // The order matters. An error within an open step belongs to that step, whatever the token.
    // Between steps, `[{...}, tru]` is a bad token and so "in step 2", while a missing comma in
    // `[{...} {...}]` is "after step 1". An error before the first step, other than a bad token,
    // names none.
    if (tracker.inside) {
      message += " (in step " + std::to_string(tracker.started) + ")";
    } else if (tracker.top_open && bad_token) {
      message += " (in step " + std::to_string(tracker.started + 1) + ")";
    } else if (tracker.top_open && tracker.started > 0) {
      message += " (after step " + std::to_string(tracker.started) + ")";
    }
    // Leaves the caller a plain null instead of a discarded value.
    document = json();
    return false;
  }
  // An empty array passes and simply has no steps to run.
  if (!document.is_array()) {
    message = "the page script must be a JSON array of steps, not " + ToUtf8(JsonKindText(document));
    return false;
  }
  return true;
}

std::shared_ptr<Object> PageScriptRunner::Find(const std::string& name) const {
  auto found = objects_.find(name);
  return found == objects_.end() ? nullptr : found->second;
}

// Serves both the target of a step and {"object": NAME} in arguments. A null result is not an
// error here: it is a name bound to Nothing, and the caller has to allow for it.
std::shared_ptr<Object> PageScriptRunner::Resolve(const std::string& name) const {
  auto found = objects_.find(name);
  if (found == objects_.end()) {
    throw Error(err::kObjectRequired, u"no object named " + Quoted(name) + u" was created by an earlier step",
                std::u16string(kPageScriptSource));
  }
  return found->second;
}

// All checks come before the assignment, which is what leaves the name unchanged on an error. The
// article follows the first letter of the type name, "a Long" but "an" before a capital vowel;
// Nothing takes none.
void PageScriptRunner::BindResult(const std::string& name, const Variant& result, const std::u16string& what) {
  if (result.type() != VarType::kObject || !result.object()) {
    std::u16string kind = result.type() == VarType::kObject ? u"Nothing" : std::u16string(TypeName(result.type()));
    if (result.type() != VarType::kObject) {
      kind = (std::u16string_view(u"AEIOU").find(kind.front()) == std::u16string_view::npos ? u"a " : u"an ") + kind;
    }
    throw Error(err::kObjectRequired,
                u"\"as\" binds an object, but " + what + u" returned " + kind + u"; " + Quoted(name) + u" is unchanged",
                std::u16string(kPageScriptSource));
  }
  objects_[name] = result.object();
}

// Arguments come from `args`, not step.args, which RunStep has already moved out. It is the
// caller's own vector, and RunStep prints it afterwards, so the output shows what the call left in
// it.
Variant PageScriptRunner::Execute(const ScriptStep& step, std::vector<Variant>& args, bool& ended) {
  if (step.verb == ScriptStep::Verb::kNew) {
    std::shared_ptr<Object> object;
    if (EqualsIgnoreAsciiCase(step.member, kHostDictionaryProgId)) {
      auto dictionary = std::make_shared<MemoryHostDictionary>();
      for (const auto& [key, value] : step.entries) {
        dictionary->Set(key, value);
      }
      object = std::move(dictionary);
    } else {
      object = CreateObject(step.member);
    }
    // Binding comes last, so a creation or an entry that fails leaves an earlier object under this
    // name in place.
    objects_[step.object_name] = object;
    return Variant(std::move(object));
  }
  std::shared_ptr<Object> target = Resolve(step.object_name);
  if (step.verb == ScriptStep::Verb::kNext) {
    if (!target) {
      throw Error(err::kObjectNotSet, Quoted(step.object_name) + u" is Nothing, not an enumerator",
                  std::u16string(kPageScriptSource));
    }
    auto enumerator = std::dynamic_pointer_cast<Enumerator>(target);
    if (!enumerator) {
      throw Error(err::kNotSupported,
                  Quoted(step.object_name) + u" is " + std::u16string(target->ClassName()) +
                      u", not an enumerator (what a NewEnum call returns)",
                  std::u16string(kPageScriptSource));
    }
    Variant item;
    // Next returns false when there are no more items; this is reported through `ended` and is not
    // an error.
    ended = !enumerator->Next(item);
    return item;
  }
  // New and next steps have returned by now, so the last branch can only be a put.
  CallKind kind = step.verb == ScriptStep::Verb::kCall  ? CallKind::kMethod
                  : step.verb == ScriptStep::Verb::kGet ? CallKind::kPropertyGet
                                                        : CallKind::kPropertyPut;
  return CallByName(target, step.member, kind, args);
}

ordered_json PageScriptRunner::RunStep(const json& step, size_t number) {
  ordered_json line;
  // Every member is filled in first, which fixes the printed order and gives a failing step a
  // complete line: an Empty result and no arguments until something replaces them.
  line["step"] = number;
  line["result"] = VariantToJson(Variant());
  line["args"] = ordered_json::array();
  line["error"] = nullptr;
  const std::u16string context = u"step " + Decimal(number) + u": ";
  // Declared outside the try so that the arguments are still printed when the call fails. If the
  // step cannot be read, the list stays empty.
  std::vector<Variant> args;
  try {
    ScriptStep read = ReadStep(step, number, [this](const std::string& name) { return Resolve(name); });
    args = std::move(read.args);
    // A second try, because errors from ReadStep already begin with "step N: " and would get the
    // prefix twice.
    try {
      bool ended = false;
      Variant result = Execute(read, args, ended);
      // Stored before the binding: a call that succeeds but returns something "as" cannot bind
      // shows both its result and the error.
      line["result"] = VariantToJson(result);
      if (ended && !read.bind_as.empty()) {
        // Set directly, since BindResult refuses Nothing. The entry stays in the map with a null
        // object, so Resolve still finds the name.
        objects_[read.bind_as] = nullptr;
      } else if (!read.bind_as.empty()) {
        const std::u16string what = read.verb == ScriptStep::Verb::kNext
                                        ? u"the next item of " + Quoted(read.object_name)
                                    : read.member.empty() ? u"the default member of " + Quoted(read.object_name)
                                                          : FromScriptText(read.object_name) + u"." + read.member;
        BindResult(read.bind_as, result, what);
      }
    } catch (const Error& error) {
      // Only the runner's own errors get the step number. An error from the library is rethrown to
      // the outer handlers and keeps its description as raised.
      if (error.source() != kPageScriptSource) {
        throw;
      }
      throw Error(error.number(), context + error.description(), error.source());
    }
  } catch (const Error& error) {
    line["error"] = ErrorJson(error);
  } catch (const std::exception& exception) {
    // Exceptions that are not an Error become one too, so that such a failure fills this line's
    // "error" and the script goes on with the next step.
    line["error"] = ErrorJson(frame::AsError(exception));
  } catch (...) {
    line["error"] = ErrorJson(Error(err::kInternal));
  }
  for (const Variant& arg : args) {
    line["args"].push_back(VariantToJson(arg));
  }
  return line;
}

std::string FormatJsonLine(const ordered_json& value) {
  std::string out;
  AppendJson(out, value);
  // Unmarking has to follow the printing: before it, the JSON printer would meet lone surrogates
  // that UTF-8 cannot hold.
  return UnmarkPrinted(out);
}

// The input is read and parsed to its end before the first step runs, so a syntax error in the
// last step means that none has had an effect.
PageScriptOutcome RunPageScript(std::istream& in, std::ostream& out) {
  PageScriptOutcome outcome;
  std::string text;
  bool failed = false;
  try {  // a stream over a directory throws from its buffer instead of setting badbit
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    failed = true;
  }
  if (failed || in.bad()) {
    outcome.message = "the page script could not be read";
    return outcome;
  }
  json document;
  if (!ParsePageScript(text, document, outcome.message)) {
    return outcome;
  }
  outcome.read = true;
  // One runner for the whole script, so names last from step to step; its hold on the objects ends
  // when this function returns.
  PageScriptRunner runner;
  for (const json& step : document) {
    // Counted before the run, so that the first step is number 1.
    ++outcome.steps;
    ordered_json line = runner.RunStep(step, outcome.steps);
    if (!line["error"].is_null()) {
      ++outcome.failed;
    }
    // Flushed for each step, so that the lines of finished steps are out even if a later one hangs
    // or ends the process.
    out << FormatJsonLine(line) << '\n' << std::flush;
  }
  return outcome;
}

}  // namespace tarnbeck::host
