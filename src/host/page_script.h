// The page-script runner: reads a page script (a JSON array of steps) and runs its steps in order on
// the calling thread against the library, writing one JSON line per step. The format is described for
// users in docs/page-scripts.md.
//
//   [{"new": "a", "progid": "tarnbeck.address"},
//    {"call": "a.Connection", "args": ["Provider=SQLite;Data Source=site.db"]},
//    {"get": "a.LastSql"},
//    {"call": "r.Parameters", "as": "set"},     // binds the object the member returns
//    {"call": "set.NewEnum", "as": "walk"},
//    {"next": "walk", "as": "item"},             // the next item of an enumerator
//    {"call": "set", "args": [1]}]               // no member name: the default member
//
// gives, for each step i (counted from 1):
//
//   {"step": i, "result": TYPED, "args": [TYPED...], "error": null | {"number": n, "source": s,
//    "description": d}}
//
// A failing step does not stop the script. A step that cannot be read (no known verb, a bad argument
// encoding, ...) is reported as that step's error, number 5, with a message that names the step.
// Thread rules: the objects a script creates live on the thread that runs it and share its ModuleState.
#ifndef TARNBECK_HOST_PAGE_SCRIPT_H_
#define TARNBECK_HOST_PAGE_SCRIPT_H_

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/json_variant.h"
#include "tarnbeck/object.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::host {

// The progid of the host's own text/setting dictionary (matched without regard to case).
inline constexpr std::u16string_view kHostDictionaryProgId = u"host.Dictionary";

// One step as read from the script, its argument values decoded.
struct ScriptStep {
  enum class Verb { kNew, kCall, kGet, kPut, kNext };
  Verb verb = Verb::kCall;
  // new: the name to bind; call/get/put: the object the member is called on; next: the enumerator.
  std::string object_name;
  // new: the progid; call/get/put: the member name, empty for the default member.
  std::u16string member;
  // call/get/next: the name "as" binds the result to; empty when the step has no "as".
  std::string bind_as;
  // call/get: the arguments; put: the index arguments, then the value.
  std::vector<Variant> args;
  // new of host.Dictionary: the entries, in key order.
  std::vector<std::pair<std::u16string, Variant>> entries;
};

// Reads step `number` (counted from 1) of a document from ParsePageScript, whose strings are in the
// marked form of host/script_text.h. Object references in argument values go through `resolve`.
// Errors: 5 (source kPageScriptSource) for a step that is not well formed, 424 from `resolve`; the
// message begins "step NUMBER: ".
ScriptStep ReadStep(const nlohmann::json& step, size_t number, const ObjectResolver& resolve);

// Parses a whole page script, in time linear in its length. Lone surrogate escapes ("\ud800") are
// read as the one UTF-16 unit each stands for (host/script_text.h). False when the text is not JSON
// or not a JSON array; `message` then says why (for a syntax error, where it is, in line and column
// of the script, and which step it is in or after).
bool ParsePageScript(std::string_view text, nlohmann::json& document, std::string& message);

// Runs steps one at a time, keeping the objects they create or bind by name.
//
// A name is bound by "new", and by "as" on call, get and next steps. "as" takes only an object: a
// result that is not one (Nothing included) is error 424 and leaves the name as it was. A next step
// whose enumerator is done binds its "as" name to Nothing, so that a later call on the name is error
// 91, as on a loop variable after its loop.
class PageScriptRunner {
 public:
  // Runs step `number` (counted from 1) and returns its JSON line as an object; never throws an Error.
  nlohmann::ordered_json RunStep(const nlohmann::json& step, size_t number);

  // The object bound to `name`, or null (for a name never bound and for one bound to Nothing).
  std::shared_ptr<Object> Find(const std::string& name) const;

 private:
  // Runs `step`; `ended` is set when a next step's enumerator had no more items.
  Variant Execute(const ScriptStep& step, std::vector<Variant>& args, bool& ended);
  // The object bound to `name`, null for Nothing. Errors: 424 for a name that no step bound.
  std::shared_ptr<Object> Resolve(const std::string& name) const;
  // Binds `name` to `result`. Errors: 424 when `result` is not an object, naming `what` returned it.
  void BindResult(const std::string& name, const Variant& result, const std::u16string& what);

  std::unordered_map<std::string, std::shared_ptr<Object>> objects_;
};

// A JSON line in the printed form: ", " between members and elements, ": " after keys, UTF-8.
std::string FormatJsonLine(const nlohmann::ordered_json& value);

struct PageScriptOutcome {
  // True when the document was a JSON array and its steps ran.
  bool read = false;
  // Why not, when `read` is false.
  std::string message;
  size_t steps = 0;
  // Steps whose error was not null.
  size_t failed = 0;
};

// Reads the whole page script from `in`, runs it and writes one line per step to `out`. Writes
// nothing when the script cannot be read.
PageScriptOutcome RunPageScript(std::istream& in, std::ostream& out);

}  // namespace tarnbeck::host

#endif  // TARNBECK_HOST_PAGE_SCRIPT_H_
