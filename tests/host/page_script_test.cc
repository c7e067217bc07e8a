// The page-script runner over the real classes of the catalogue: every step kind, the context members
// and properties of address and MailMerge, the errors of calls and malformed scripts.
#include "host/page_script.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "frame/module_state.h"
#include "host/page_script_fixture.h"
#include "tarnbeck/bound_object.h"
#include "tarnbeck/regional.h"
#include "tarnbeck/text.h"

namespace tarnbeck {

// A class whose member changes one of its by-reference arguments, to show what a script sees of a
// write-back; registered in this test program only, as "tarnbeck.WriteBackProbe".
class WriteBackProbe final : public BoundObject {
 public:
  // Adds one to `count` and leaves `label` alone; returns the new count.
  int16_t Bump(int16_t& count, std::u16string& label) {
    (void)label;
    // Changes the caller's argument and returns the same new value, so 5 yields 6 in both places
    // and -1 yields 0.
    return ++count;
  }
  const frame::MemberTable& Members() const override {
    // Built at the first call and then shared by all probes. The Arg entries follow the order of
    // Bump's parameters.
    static const frame::MemberTable table(
        u"WriteBackProbe", {frame::Method<&WriteBackProbe::Bump>(u"Bump", {frame::Arg(u"count"), frame::Arg(u"label")})});
    return table;
  }
};

// Lets a "new" step create the probe by its id; without it that step would fail with error 429.
TARNBECK_REGISTER_CLASS(WriteBackProbe)

namespace host {
namespace {

using nlohmann::json;

constexpr const char* kEmptyOk = R"js("result": {"type": "Empty"}, "args": [], "error": null})js";

// Calls the seven context members of address, then checks the state they wrote, since their own
// results are Empty and prove nothing about storage. The two dictionaries are created first
// because an {"object": ...} argument must name an object of an earlier step.
TEST_F(PageScriptTest, AddressContextMembersStoreIntoModuleState) {
  Lines lines = Run(R"([
    {"new": "texts", "progid": "host.Dictionary", "entries": {"welcome": "Hello", "empty": null}},
    {"new": "settings", "progid": "host.Dictionary"},
    {"new": "a", "progid": "tarnbeck.address"},
    {"call": "a.SysDebug", "args": [true]},
    {"call": "a.OnErrorOnly", "args": ["True"]},
    {"call": "a.RemoteHostIP", "args": ["192.0.2.10"]},
    {"call": "a.Connection", "args": ["Provider=SQLite;Data Source=site.db"]},
    {"call": "a.TextID", "args": [{"type": "Integer", "value": 42}]},
    {"call": "a.appDictShowText", "args": [{"object": "texts"}]},
    {"call": "a.appDictWebConfig", "args": [{"object": "settings"}]}
  ])");
  // Arguments are echoed in the type the script gave them. A plain JSON string is a String; the
  // {"type": "Integer"} form in step 8 keeps the 42 from being read as a Long.
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Object", "value": "Dictionary"}, "args": [], "error": null})js",
      R"js({"step": 2, "result": {"type": "Object", "value": "Dictionary"}, "args": [], "error": null})js",
      R"js({"step": 3, "result": {"type": "Object", "value": "address"}, "args": [], "error": null})js",
      R"js({"step": 4, "result": {"type": "Empty"}, "args": [{"type": "Boolean", "value": true}], "error": null})js",
      // Converted for the call, but not changed by it: the argument is not written back.
      R"js({"step": 5, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "True"}], "error": null})js",
      R"js({"step": 6, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "192.0.2.10"}], "error": null})js",
      R"js({"step": 7, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "Provider=SQLite;Data Source=site.db"}], "error": null})js",
      R"js({"step": 8, "result": {"type": "Empty"}, "args": [{"type": "Integer", "value": 42}], "error": null})js",
      R"js({"step": 9, "result": {"type": "Empty"}, "args": [{"type": "Object", "value": "Dictionary"}], "error": null})js",
      R"js({"step": 10, "result": {"type": "Empty"}, "args": [{"type": "Object", "value": "Dictionary"}], "error": null})js",
  };
  EXPECT_EQ(lines, expected);

  // A reference to this thread's state, the same object that the script's calls wrote to.
  const frame::ModuleState& state = frame::CurrentModuleState();
  EXPECT_TRUE(state.SysDebug);
  // The script passed the string "True"; the member received it as a Boolean.
  EXPECT_TRUE(state.OnErrorOnly);
  EXPECT_EQ(ToUtf8(state.RemoteHostIP), "192.0.2.10");
  EXPECT_EQ(ToUtf8(state.ConnectionString), "Provider=SQLite;Data Source=site.db");
  EXPECT_EQ(state.TextID, 42);
  // Shared references to the script's objects, not copies.
  EXPECT_EQ(state.ShowTextDictionary, std::dynamic_pointer_cast<HostDictionary>(runner_.Find("texts")));
  // The cast is needed because Find returns a plain Object pointer, while the state holds a
  // HostDictionary. Equality here means the same object, not equal contents.
  EXPECT_EQ(state.WebConfigDictionary, std::dynamic_pointer_cast<HostDictionary>(runner_.Find("settings")));
  // Stops the test before the pointer is used below, and rules out that the comparison of the
  // "texts" dictionary passed with null on both sides.
  ASSERT_NE(state.ShowTextDictionary, nullptr);
  // The entry with a null value counts as an entry: "welcome" and "empty" make 2.
  EXPECT_EQ(state.ShowTextDictionary->Count(), 2);
  EXPECT_TRUE(state.ShowTextDictionary->Item(u"welcome").SameAs(Variant(u"Hello")));
  // A JSON null among the entries is stored as Null, not as Empty and not left out.
  EXPECT_TRUE(state.ShowTextDictionary->Item(u"empty").IsNull());
  // A dictionary created without "entries" starts empty and is stored all the same.
  EXPECT_EQ(state.WebConfigDictionary->Count(), 0);
}

// An empty string, Nothing and a negative number are ordinary values to these members. None of
// them means "keep what is there".
TEST_F(PageScriptTest, ContextMembersStoreEmptyAndNothingUnchanged) {
  // The connection string and the dictionary get other values first; in the fresh state of SetUp,
  // a call that stored nothing could look like one that stored "" or Nothing.
  frame::CurrentModuleState().ConnectionString = u"Provider=SQLite;Data Source=old.db";
  frame::CurrentModuleState().ShowTextDictionary = std::make_shared<MemoryHostDictionary>();
  Lines lines = Run(R"([
    {"new": "a", "progid": "tarnbeck.address"},
    {"call": "a.Connection", "args": [""]},
    {"call": "a.appDictShowText", "args": [{"object": null}]},
    {"call": "a.TextID", "args": [-1]}
  ])");
  // {"object": null} is Nothing, shown as type Object with value null, and a small JSON integer
  // such as -1 is a Long.
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Object", "value": "address"}, "args": [], "error": null})js",
      R"js({"step": 2, "result": {"type": "Empty"}, "args": [{"type": "String", "value": ""}], "error": null})js",
      R"js({"step": 3, "result": {"type": "Empty"}, "args": [{"type": "Object", "value": null}], "error": null})js",
      R"js({"step": 4, "result": {"type": "Empty"}, "args": [{"type": "Long", "value": -1}], "error": null})js",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(frame::CurrentModuleState().ConnectionString, u"");
  // Passing Nothing released the dictionary put there above.
  EXPECT_EQ(frame::CurrentModuleState().ShowTextDictionary, nullptr);
  EXPECT_EQ(frame::CurrentModuleState().TextID, -1);
}

// Uses argument types that need converting: the Long 1 for a Boolean and the string "17" for a
// number. The last step calls a member that address has and MailMerge lacks.
TEST_F(PageScriptTest, MailMergeContextMembers) {
  Lines lines = Run(R"([
    {"new": "m", "progid": "tarnbeck.MailMerge"},
    {"call": "m.SysDebug", "args": [1]},
    {"call": "m.OnErrorOnly", "args": [false]},
    {"call": "m.RemoteHostIP", "args": ["198.51.100.7"]},
    {"call": "m.Connection", "args": ["Provider=SQLite;Data Source=merge.db"]},
    {"call": "m.TextID", "args": ["17"]},
    {"new": "d", "progid": "host.Dictionary"},
    {"call": "m.appDictShowText", "args": [{"object": "d"}]}
  ])");
  // Steps 2 and 6 still show the Long 1 and the String "17": a conversion made for the call does
  // not change the script's argument.
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Object", "value": "MailMerge"}, "args": [], "error": null})js",
      R"js({"step": 2, "result": {"type": "Empty"}, "args": [{"type": "Long", "value": 1}], "error": null})js",
      R"js({"step": 3, "result": {"type": "Empty"}, "args": [{"type": "Boolean", "value": false}], "error": null})js",
      R"js({"step": 4, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "198.51.100.7"}], "error": null})js",
      R"js({"step": 5, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "Provider=SQLite;Data Source=merge.db"}], "error": null})js",
      R"js({"step": 6, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "17"}], "error": null})js",
      R"js({"step": 7, "result": {"type": "Object", "value": "Dictionary"}, "args": [], "error": null})js",
      // MailMerge has five of the seven context members.
      R"js({"step": 8, "result": {"type": "Empty"}, "args": [{"type": "Object", "value": "Dictionary"}], "error": {"number": 438, "source": "tarnbeck", "description": "Object doesn't support this property or method: MailMerge.appDictShowText"}})js",
  };
  EXPECT_EQ(lines, expected);
  const frame::ModuleState& state = frame::CurrentModuleState();
  // The Long 1 arrived as True.
  EXPECT_TRUE(state.SysDebug);
  EXPECT_FALSE(state.OnErrorOnly);
  EXPECT_EQ(ToUtf8(state.RemoteHostIP), "198.51.100.7");
  EXPECT_EQ(ToUtf8(state.ConnectionString), "Provider=SQLite;Data Source=merge.db");
  // The string "17" arrived as the number 17.
  EXPECT_EQ(state.TextID, 17);
  // The refused call in step 8 stored nothing, so the pointer is still null from SetUp.
  EXPECT_EQ(state.ShowTextDictionary, nullptr);
}

// Three objects of two classes each write a different field, and the fields must add up in one
// state. A second runner then shows that the state belongs to the thread and not to the runner or
// its objects.
TEST_F(PageScriptTest, EveryObjectOnTheThreadSharesOneModuleState) {
  Lines first = Run(R"([
    {"new": "a", "progid": "tarnbeck.address"},
    {"call": "a.Connection", "args": ["Provider=SQLite;Data Source=one.db"]},
    {"new": "m", "progid": "tarnbeck.MailMerge"},
    {"call": "m.SysDebug", "args": [true]},
    {"new": "b", "progid": "tarnbeck.address"},
    {"call": "b.TextID", "args": [7]}
  ])");
  // Only the number of lines is checked here; what matters is the state the calls leave behind.
  ASSERT_EQ(first.size(), 6u);
  // The reference stays good for the second script too, which changes the same object, so it need
  // not be fetched again.
  const frame::ModuleState& state = frame::CurrentModuleState();
  EXPECT_EQ(ToUtf8(state.ConnectionString), "Provider=SQLite;Data Source=one.db");
  EXPECT_TRUE(state.SysDebug);
  EXPECT_EQ(state.TextID, 7);

  // A later script on the same thread (a later page) finds the state as the last one left it, and a
  // MailMerge replaces what an address stored.
  PageScriptRunner later;
  // Runs on a runner of its own, which knows none of the names a, m and b; only the module state
  // carries over.
  Lines second = RunOn(later, R"([
    {"new": "m2", "progid": "tarnbeck.MailMerge"},
    {"call": "m2.Connection", "args": ["Provider=SQLite;Data Source=two.db"]}
  ])");
  ASSERT_EQ(second.size(), 2u);
  // The MailMerge of the second script replaced the string that an address had stored in the
  // first.
  EXPECT_EQ(ToUtf8(state.ConnectionString), "Provider=SQLite;Data Source=two.db");
  // SysDebug and TextID were not touched by the second script and keep the values of the first.
  EXPECT_TRUE(state.SysDebug);
  EXPECT_EQ(state.TextID, 7);
}

// Writes "main" on this thread and "worker" on another, and reads the state on both sides. With
// one shared state the worker would first see "main", and this thread would end with "worker".
TEST_F(PageScriptTest, AnotherThreadHasItsOwnModuleState) {
  Run(R"js([{"new": "a", "progid": "tarnbeck.address"}, {"call": "a.Connection", "args": ["main"]}])js");
  std::u16string seen_before;
  std::u16string seen_after;
  // The worker copies what it sees into the two strings because its own state cannot be reached
  // from this thread. SetUp did not run there, so the first copy shows how a new thread's state
  // begins.
  std::thread worker([&] {
    seen_before = frame::CurrentModuleState().ConnectionString;
    // A separate runner keeps the two threads from sharing runner_.
    PageScriptRunner runner;
    RunOn(runner, R"js([{"new": "a", "progid": "tarnbeck.address"}, {"call": "a.Connection", "args": ["worker"]}])js");
    seen_after = frame::CurrentModuleState().ConnectionString;
  });
  // Has to come before the strings are read: the join ends the worker's writes to them and makes
  // those writes visible here.
  worker.join();
  EXPECT_EQ(seen_before, u"");
  EXPECT_EQ(seen_after, u"worker");
  // The worker's call did not reach this thread's state.
  EXPECT_EQ(frame::CurrentModuleState().ConnectionString, u"main");
}

// Runs one script on both classes, which must behave alike. The object y is never written to;
// reading its LastSql in step 9 shows that the property belongs to the object and not to the
// thread, unlike the context members.
TEST_F(PageScriptTest, LastSqlAndLastErrorOfAddressAndMailMerge) {
  for (const char* progid : {"tarnbeck.address", "tarnbeck.MailMerge"}) {
    // Adds the id to any failure message, since both rounds share the same lines of code.
    SCOPED_TRACE(progid);
    // A new runner for each class, so that x and y of the first round are not there in the second.
    PageScriptRunner runner;
    std::string script = R"([
      {"new": "x", "progid": "PROGID"},
      {"new": "y", "progid": "PROGID"},
      {"get": "x.LastSql"},
      {"get": "x.LastError"},
      {"put": "x.LastSql", "value": "select 1"},
      {"put": "x.LastError", "value": 5},
      {"get": "x.LastSql"},
      {"get": "x.lasterror"},
      {"get": "y.LastSql"},
      {"put": "x.LastSql", "value": ""},
      {"get": "x.LastSql"},
      {"put": "x.LastError", "value": null},
      {"put": "x.LastError", "args": [1], "value": "indexed"},
      {"get": "x.LastError"}
    ])";
    // Replaces each placeholder, 6 characters long, with the id. The loop ends because neither id
    // contains the placeholder, so each round leaves one fewer.
    for (size_t at; (at = script.find("PROGID")) != std::string::npos;) {
      script.replace(at, 6, progid);
    }
    // Drops "tarnbeck.", which has 9 characters: "tarnbeck.address" gives "address", the name
    // shown in results and error texts.
    std::string class_name = std::string(progid).substr(9);
    // LastError turns the Long 5 into the String "5", and steps 8 and 14 both read it, so the puts
    // of steps 12 and 13 changed nothing. The count in step 13 includes the value: an index and a
    // value are 2 arguments where the property takes 1. Step 8 also shows that member names ignore
    // case.
    Lines expected = {
        R"js({"step": 1, "result": {"type": "Object", "value": ")js" + class_name + R"js("}, "args": [], "error": null})js",
        R"js({"step": 2, "result": {"type": "Object", "value": ")js" + class_name + R"js("}, "args": [], "error": null})js",
        R"js({"step": 3, "result": {"type": "String", "value": ""}, "args": [], "error": null})js",
        R"js({"step": 4, "result": {"type": "String", "value": ""}, "args": [], "error": null})js",
        R"js({"step": 5, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "select 1"}], "error": null})js",
        R"js({"step": 6, "result": {"type": "Empty"}, "args": [{"type": "Long", "value": 5}], "error": null})js",
        R"js({"step": 7, "result": {"type": "String", "value": "select 1"}, "args": [], "error": null})js",
        R"js({"step": 8, "result": {"type": "String", "value": "5"}, "args": [], "error": null})js",
        R"js({"step": 9, "result": {"type": "String", "value": ""}, "args": [], "error": null})js",
        R"js({"step": 10, "result": {"type": "Empty"}, "args": [{"type": "String", "value": ""}], "error": null})js",
        R"js({"step": 11, "result": {"type": "String", "value": ""}, "args": [], "error": null})js",
        R"js({"step": 12, "result": {"type": "Empty"}, "args": [{"type": "Null", "value": null}], "error": {"number": 94, "source": "tarnbeck", "description": "Invalid use of Null (argument 'value' of LastError)"}})js",
        R"js({"step": 13, "result": {"type": "Empty"}, "args": [{"type": "Long", "value": 1}, {"type": "String", "value": "indexed"}], "error": {"number": 450, "source": "tarnbeck", "description": "Wrong number of arguments or invalid property assignment: )js" +
            class_name + R"js(.LastError takes 1 arguments, 2 given"}})js",
        R"js({"step": 14, "result": {"type": "String", "value": "5"}, "args": [], "error": null})js",
    };
    EXPECT_EQ(RunOn(runner, script), expected);
  }
}

// Both flags start as true, accept values that convert to a Boolean and keep their value when a
// conversion fails. The last two steps show that address has no such property.
TEST_F(PageScriptTest, ClearFlagsOfMailMerge) {
  Lines lines = Run(R"([
    {"new": "m", "progid": "tarnbeck.MailMerge"},
    {"get": "m.clearSqlMergeObj"},
    {"get": "m.clearMergeObj"},
    {"put": "m.clearSqlMergeObj", "value": false},
    {"put": "m.clearMergeObj", "value": "False"},
    {"get": "m.clearSqlMergeObj"},
    {"get": "m.clearMergeObj"},
    {"put": "m.clearMergeObj", "value": -1},
    {"get": "m.clearMergeObj"},
    {"put": "m.clearMergeObj", "value": "no"},
    {"get": "m.clearMergeObj"},
    {"new": "a", "progid": "tarnbeck.address"},
    {"get": "a.clearMergeObj"}
  ])");
  // "False" turns the flag off in step 5 and -1 turns it on again in step 8, as any nonzero number
  // counts as True. "no" does not convert, so step 10 gives error 13 and step 11 still reads the
  // true of step 8.
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Object", "value": "MailMerge"}, "args": [], "error": null})js",
      R"js({"step": 2, "result": {"type": "Boolean", "value": true}, "args": [], "error": null})js",
      R"js({"step": 3, "result": {"type": "Boolean", "value": true}, "args": [], "error": null})js",
      R"js({"step": 4, "result": {"type": "Empty"}, "args": [{"type": "Boolean", "value": false}], "error": null})js",
      R"js({"step": 5, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "False"}], "error": null})js",
      R"js({"step": 6, "result": {"type": "Boolean", "value": false}, "args": [], "error": null})js",
      R"js({"step": 7, "result": {"type": "Boolean", "value": false}, "args": [], "error": null})js",
      R"js({"step": 8, "result": {"type": "Empty"}, "args": [{"type": "Long", "value": -1}], "error": null})js",
      R"js({"step": 9, "result": {"type": "Boolean", "value": true}, "args": [], "error": null})js",
      R"js({"step": 10, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "no"}], "error": {"number": 13, "source": "tarnbeck", "description": "Type mismatch (argument 'value' of clearMergeObj)"}})js",
      R"js({"step": 11, "result": {"type": "Boolean", "value": true}, "args": [], "error": null})js",
      R"js({"step": 12, "result": {"type": "Object", "value": "address"}, "args": [], "error": null})js",
      R"js({"step": 13, "result": {"type": "Empty"}, "args": [], "error": {"number": 438, "source": "tarnbeck", "description": "Object doesn't support this property or method: address.clearMergeObj"}})js",
  };
  EXPECT_EQ(lines, expected);
}

// Each step but the creation of a, the dictionary call of step 14 and the last one fails, for a
// reason of its own kind: unknown class, object or member, wrong argument count, an omitted
// argument, or a value that does not convert. The working last step shows that none of them stops
// the script.
TEST_F(PageScriptTest, ErrorsOfCallsAreStepErrorsAndTheScriptGoesOn) {
  Lines lines = Run(R"([
    {"new": "x", "progid": "tarnbeck.NoSuchClass"},
    {"call": "x.Connection", "args": ["y"]},
    {"new": "a", "progid": "tarnbeck.address"},
    {"call": "a.NoSuchMember"},
    {"get": "a.NoSuchProperty"},
    {"put": "a.Connection", "value": "y"},
    {"call": "a.Connection"},
    {"call": "a.Connection", "args": ["y", "z"]},
    {"get": "a.LastSql", "args": [1]},
    {"call": "a.SysDebug", "args": [{"missing": true}]},
    {"call": "a.TextID", "args": ["abc"]},
    {"call": "a.SysDebug", "args": ["maybe"]},
    {"call": "a.appDictShowText", "args": ["not a dictionary"]},
    {"call": "a.appDictWebConfig", "args": [{"object": "a"}]},
    {"call": "a.TextID", "args": [3000000000]},
    {"call": "a.TextID", "args": [null]},
    {"call": "a.RemoteHostIP", "args": ["192.0.2.1"]}
  ])");
  // Arguments are read before the object is looked up, so step 2 lists "y" although x does not
  // exist. Connection can be called but not put, hence 438 in step 6, while LastSql exists and
  // refuses only the extra index, hence 450 in step 9. The number 3000000000 is above 2147483647,
  // the largest Long, so it is read as a Double and overflows in the conversion.
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Empty"}, "args": [], "error": {"number": 429, "source": "tarnbeck", "description": "Cannot create object: no class is registered as 'tarnbeck.NoSuchClass'"}})js",
      R"js({"step": 2, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "y"}], "error": {"number": 424, "source": "page script", "description": "step 2: no object named 'x' was created by an earlier step"}})js",
      R"js({"step": 3, "result": {"type": "Object", "value": "address"}, "args": [], "error": null})js",
      R"js({"step": 4, "result": {"type": "Empty"}, "args": [], "error": {"number": 438, "source": "tarnbeck", "description": "Object doesn't support this property or method: address.NoSuchMember"}})js",
      R"js({"step": 5, "result": {"type": "Empty"}, "args": [], "error": {"number": 438, "source": "tarnbeck", "description": "Object doesn't support this property or method: address.NoSuchProperty"}})js",
      R"js({"step": 6, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "y"}], "error": {"number": 438, "source": "tarnbeck", "description": "Object doesn't support this property or method: address.Connection"}})js",
      R"js({"step": 7, "result": {"type": "Empty"}, "args": [], "error": {"number": 450, "source": "tarnbeck", "description": "Wrong number of arguments or invalid property assignment: address.Connection takes 1 arguments, 0 given"}})js",
      R"js({"step": 8, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "y"}, {"type": "String", "value": "z"}], "error": {"number": 450, "source": "tarnbeck", "description": "Wrong number of arguments or invalid property assignment: address.Connection takes 1 arguments, 2 given"}})js",
      R"js({"step": 9, "result": {"type": "Empty"}, "args": [{"type": "Long", "value": 1}], "error": {"number": 450, "source": "tarnbeck", "description": "Wrong number of arguments or invalid property assignment: address.LastSql takes 0 arguments, 1 given"}})js",
      R"js({"step": 10, "result": {"type": "Empty"}, "args": [{"type": "Missing"}], "error": {"number": 449, "source": "tarnbeck", "description": "Argument not optional: 'bDebug' of address.SysDebug"}})js",
      R"js({"step": 11, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "abc"}], "error": {"number": 13, "source": "tarnbeck", "description": "Type mismatch (argument 'TxtID' of TextID)"}})js",
      R"js({"step": 12, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "maybe"}], "error": {"number": 13, "source": "tarnbeck", "description": "Type mismatch (argument 'bDebug' of SysDebug)"}})js",
      R"js({"step": 13, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "not a dictionary"}], "error": {"number": 13, "source": "tarnbeck", "description": "Type mismatch: a dictionary object is required (argument 'dictObjDictShowText' of appDictShowText)"}})js",
      // Any object is accepted as a dictionary; it fails at its first use, not here.
      R"js({"step": 14, "result": {"type": "Empty"}, "args": [{"type": "Object", "value": "address"}], "error": null})js",
      R"js({"step": 15, "result": {"type": "Empty"}, "args": [{"type": "Double", "value": 3000000000.0}], "error": {"number": 6, "source": "tarnbeck", "description": "Overflow (argument 'TxtID' of TextID)"}})js",
      R"js({"step": 16, "result": {"type": "Empty"}, "args": [{"type": "Null", "value": null}], "error": {"number": 94, "source": "tarnbeck", "description": "Invalid use of Null (argument 'TxtID' of TextID)"}})js",
      R"js({"step": 17, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "192.0.2.1"}], "error": null})js",
  };
  EXPECT_EQ(lines, expected);
  // Steps 11, 15 and 16 failed while converting the argument, before anything was stored, so the
  // value is the 0 of a fresh state.
  EXPECT_EQ(frame::CurrentModuleState().TextID, 0);
  // Stored by step 17, after all the failures.
  EXPECT_EQ(ToUtf8(frame::CurrentModuleState().RemoteHostIP), "192.0.2.1");
}

// Shows the argument list as the member leaves it. The Long 5 is converted for the int16_t
// parameter, raised to 6 and written back as an Integer. The 7 is converted to text for label but
// not changed, so the script keeps its Long.
TEST_F(PageScriptTest, ArgumentsAfterTheCallShowWhatTheMemberWroteBack) {
  Lines lines = Run(R"([
    {"new": "p", "progid": "tarnbeck.WriteBackProbe"},
    {"call": "p.Bump", "args": [5, 7]},
    {"call": "p.bump", "args": [{"type": "Integer", "value": -1}, "label"]}
  ])");
  // In step 3 the argument is already an Integer and goes from -1 to 0, and the member is found
  // under the name "bump".
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Object", "value": "WriteBackProbe"}, "args": [], "error": null})js",
      // The changed argument comes back in the member's type; the unchanged one as it was given.
      R"js({"step": 2, "result": {"type": "Integer", "value": 6}, "args": [{"type": "Integer", "value": 6}, {"type": "Long", "value": 7}], "error": null})js",
      R"js({"step": 3, "result": {"type": "Integer", "value": 0}, "args": [{"type": "Integer", "value": 0}, {"type": "String", "value": "label"}], "error": null})js",
  };
  EXPECT_EQ(lines, expected);
}

// Fills a dictionary through "entries" with plain JSON values and with the {"type", "value"} form,
// which is needed for a Byte or a Date because JSON has no such types. Each entry is then read
// back with its type. The id is written in mixed case to show that class names ignore case.
TEST_F(PageScriptTest, HostDictionaryHoldsEveryKindOfValue) {
  Lines lines = Run(R"([
    {"new": "d", "progid": "HOST.dictionary", "entries": {
      "text": "Welcome", "long": 12, "double": 2.5, "flag": false, "null": null,
      "byte": {"type": "Byte", "value": 9}, "date": {"type": "Date", "value": "2024-06-01T08:30:00"}}},
    {"get": "d.Count"},
    {"get": "d.Item", "args": ["text"]},
    {"get": "d.Item", "args": ["long"]},
    {"get": "d.Item", "args": ["double"]},
    {"get": "d.Item", "args": ["flag"]},
    {"get": "d.Item", "args": ["null"]},
    {"get": "d.Item", "args": ["byte"]},
    {"get": "d.Item", "args": ["date"]},
    {"get": "d.Item", "args": ["absent"]},
    {"call": "d.Exists", "args": ["Text"]},
    {"put": "d.Item", "args": ["added"], "value": {"type": "Integer", "value": 3}},
    {"get": "d.Item", "args": ["added"]},
    {"call": "d.Add", "args": ["text", "again"]}
  ])");
  // Keys, unlike member names, are matched with case: "Text" is not found in step 11 although
  // "text" exists. An absent key reads as Empty without an error. The put of step 12 passes the
  // key first and the value last, and adding "text" a second time is error 457.
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Object", "value": "Dictionary"}, "args": [], "error": null})js",
      R"js({"step": 2, "result": {"type": "Long", "value": 7}, "args": [], "error": null})js",
      R"js({"step": 3, "result": {"type": "String", "value": "Welcome"}, "args": [{"type": "String", "value": "text"}], "error": null})js",
      R"js({"step": 4, "result": {"type": "Long", "value": 12}, "args": [{"type": "String", "value": "long"}], "error": null})js",
      R"js({"step": 5, "result": {"type": "Double", "value": 2.5}, "args": [{"type": "String", "value": "double"}], "error": null})js",
      R"js({"step": 6, "result": {"type": "Boolean", "value": false}, "args": [{"type": "String", "value": "flag"}], "error": null})js",
      R"js({"step": 7, "result": {"type": "Null", "value": null}, "args": [{"type": "String", "value": "null"}], "error": null})js",
      R"js({"step": 8, "result": {"type": "Byte", "value": 9}, "args": [{"type": "String", "value": "byte"}], "error": null})js",
      R"js({"step": 9, "result": {"type": "Date", "value": "2024-06-01T08:30:00"}, "args": [{"type": "String", "value": "date"}], "error": null})js",
      R"js({"step": 10, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "absent"}], "error": null})js",
      R"js({"step": 11, "result": {"type": "Boolean", "value": false}, "args": [{"type": "String", "value": "Text"}], "error": null})js",
      R"js({"step": 12, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "added"}, {"type": "Integer", "value": 3}], "error": null})js",
      R"js({"step": 13, "result": {"type": "Integer", "value": 3}, "args": [{"type": "String", "value": "added"}], "error": null})js",
      R"js({"step": 14, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "text"}, {"type": "String", "value": "again"}], "error": {"number": 457, "source": "tarnbeck", "description": "This key is already associated with an element of this collection: text"}})js",
  };
  EXPECT_EQ(lines, expected);
}

// The second step replaces the address by a MailMerge under the same name; the third fails and
// must leave that binding alone. Reading clearMergeObj tells the two apart, because address does
// not have this property.
TEST_F(PageScriptTest, NewRebindsANameOnlyWhenTheObjectWasCreated) {
  Lines lines = Run(R"([
    {"new": "a", "progid": "tarnbeck.address"},
    {"new": "a", "progid": "TARNBECK.mailmerge"},
    {"new": "a", "progid": "tarnbeck.Missing"},
    {"get": "a.clearMergeObj", "comment": "a is still the MailMerge"}
  ])");
  // Step 4 would show error 438 if a were still the address, and 424 if the failed step had
  // removed the name.
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Object", "value": "address"}, "args": [], "error": null})js",
      R"js({"step": 2, "result": {"type": "Object", "value": "MailMerge"}, "args": [], "error": null})js",
      R"js({"step": 3, "result": {"type": "Empty"}, "args": [], "error": {"number": 429, "source": "tarnbeck", "description": "Cannot create object: no class is registered as 'tarnbeck.Missing'"}})js",
      R"js({"step": 4, "result": {"type": "Boolean", "value": true}, "args": [], "error": null})js",
  };
  EXPECT_EQ(lines, expected);
}

// Places each malformed step between working ones. It must give error 5 with the step's number and
// a description of what is wrong, and the steps after it must run as usual.
TEST_F(PageScriptTest, MalformedStepsAreErrorFiveNamingTheStep) {
  // The step is JSON text to be pasted into a script, so it may be any JSON value, not just an
  // object.
  struct Case {
    const char* step;
    const char* description;
  };
  // The descriptions are written as they appear inside the printed JSON line, so a quotation mark
  // stands as \" within the raw strings. The cases go from values that are no step at all, through
  // missing, doubled and misspelt verbs and keys a verb does not take, to wrong types, names,
  // arguments and entries. Verbs are matched with case: {"Call": ...} counts as having none.
  const Case cases[] = {
      {"5", R"(a step is a JSON object with one of the verbs \"new\", \"call\", \"get\", \"put\" or \"next\", not a number)"},
      {R"js("a.LastSql")js", R"(a step is a JSON object with one of the verbs \"new\", \"call\", \"get\", \"put\" or \"next\", not a string)"},
      {"[]", R"(a step is a JSON object with one of the verbs \"new\", \"call\", \"get\", \"put\" or \"next\", not an array)"},
      {"null", R"(a step is a JSON object with one of the verbs \"new\", \"call\", \"get\", \"put\" or \"next\", not null)"},
      {"{}", R"(the step has no verb (\"new\", \"call\", \"get\", \"put\" or \"next\"))"},
      {R"js({"Call": "a.LastSql"})js", R"(the step has no verb (\"new\", \"call\", \"get\", \"put\" or \"next\"))"},
      {R"js({"call": "a.LastSql", "get": "a.LastSql"})js", R"(the step has more than one verb: \"call\", \"get\")"},
      {R"js({"call": "a.LastSql", "arg": []})js",
       R"(unexpected key 'arg' in a call step (its keys are \"call\", \"args\", \"as\", \"comment\"))"},
      {R"js({"get": "a.LastSql", "value": 1})js",
       R"(unexpected key 'value' in a get step (its keys are \"get\", \"args\", \"as\", \"comment\"))"},
      {R"js({"put": "a.LastSql", "value": 1, "as": "x"})js",
       R"(unexpected key 'as' in a put step (its keys are \"put\", \"args\", \"value\", \"comment\"))"},
      {R"js({"next": "a", "args": []})js",
       R"(unexpected key 'args' in a next step (its keys are \"next\", \"as\", \"comment\"))"},
      {R"js({"next": 3})js", R"(\"next\" of a next step must be a string, not a number)"},
      {R"js({"next": "a.b"})js", "an object name is not empty and has no '.', not 'a.b'"},
      {R"js({"call": "a.LastSql", "as": ""})js", "an object name is not empty and has no '.', not ''"},
      {R"js({"get": "a.LastSql", "as": ["x"]})js", R"(\"as\" of a get step must be a string, not an array)"},
      {R"js({"new": "b", "progid": "tarnbeck.address", "args": []})js",
       R"(unexpected key 'args' in a new step (its keys are \"new\", \"progid\", \"entries\", \"comment\"))"},
      {R"js({"put": "a.LastSql", "value": 1, "entries": {}})js",
       R"(unexpected key 'entries' in a put step (its keys are \"put\", \"args\", \"value\", \"comment\"))"},
      {R"js({"call": 5})js", R"(\"call\" of a call step must be a string, not a number)"},
      {R"js({"get": null})js", R"(\"get\" of a get step must be a string, not null)"},
      {R"js({"call": ""})js", R"(\"call\" takes \"NAME.Member\", or \"NAME\" for the default member, not '')"},
      {R"js({"get": ".LastSql"})js", R"(\"get\" takes \"NAME.Member\", or \"NAME\" for the default member, not '.LastSql')"},
      {R"js({"put": "a.", "value": 1})js", R"(\"put\" takes \"NAME.Member\", or \"NAME\" for the default member, not 'a.')"},
      {R"js({"call": "a.b.c"})js", R"(\"call\" takes one object and one member (\"NAME.Member\"), not 'a.b.c')"},
      {R"js({"call": "a.TextID", "args": 5})js", R"(\"args\" must be an array, not a number)"},
      {R"js({"call": "a.TextID", "args": {"0": 5}})js", R"(\"args\" must be an array, not an object)"},
      {R"js({"call": "a.TextID", "args": [1, [2]]})js", "argument 2: an array is not an argument value"},
      {R"js({"call": "a.TextID", "args": [{"type": "Long"}]})js", R"(argument 1: the type Long needs a \"value\")"},
      {R"js({"call": "a.TextID", "args": [{"type": "Date", "value": "30/02/2024"}]})js",
       R"(argument 1: \"30/02/2024\" does not convert to Date: Type mismatch)"},
      {R"js({"put": "a.LastSql"})js", R"(a put step needs a \"value\")"},
      {R"js({"put": "a.LastSql", "value": {"missing": false}})js", R"(value: {\"missing\": ...} takes only true)"},
      {R"js({"new": "b"})js", R"(a new step needs a \"progid\")"},
      {R"js({"new": "", "progid": "tarnbeck.address"})js", "an object name is not empty and has no '.', not ''"},
      {R"js({"new": "b.c", "progid": "tarnbeck.address"})js", "an object name is not empty and has no '.', not 'b.c'"},
      {R"js({"new": 1, "progid": "tarnbeck.address"})js", R"(\"new\" of a new step must be a string, not a number)"},
      {R"js({"new": "b", "progid": ["tarnbeck.address"]})js", R"(\"progid\" of a new step must be a string, not an array)"},
      {R"js({"new": "b", "progid": "tarnbeck.address", "entries": {}})js",
       R"(\"entries\" belongs only to a new step of \"host.Dictionary\")"},
      {R"js({"new": "b", "progid": "host.Dictionary", "entries": ["k"]})js",
       R"(\"entries\" must be an object of keys and values, not an array)"},
      {R"js({"new": "b", "progid": "host.Dictionary", "entries": {"k": {"type": "Int", "value": 1}}})js",
       "entry 'k': unknown type 'Int' (the types are Empty, Null, Boolean, Byte, Integer, Long, Double, Date, String, "
       "Object, Missing)"},
  };
  for (const Case& c : cases) {
    // Names the malformed step in a failure message, as the cases share one check.
    SCOPED_TRACE(c.step);
    // A new runner for each case, so that a name bound by one case cannot help the next.
    PageScriptRunner runner;
    // The malformed step is always number 2. Step 1 creates the object that many cases refer to,
    // and steps 3 and 4 write and read a property to prove that the script went on.
    std::string script = std::string(R"js([{"new": "a", "progid": "tarnbeck.address"}, )js") + c.step +
                         R"js(, {"put": "a.LastSql", "value": "still runs"}, {"get": "a.LastSql"}])js";
    // The line of a malformed step has an empty "args" even where some arguments were readable, as
    // in [1, [2]], because the step is refused as a whole before its member is called.
    Lines expected = {
        R"js({"step": 1, "result": {"type": "Object", "value": "address"}, "args": [], "error": null})js",
        std::string(R"js({"step": 2, "result": {"type": "Empty"}, "args": [], "error": {"number": 5, "source": "page script", "description": "step 2: )js") +
            c.description + R"js("}})js",
        R"js({"step": 3, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "still runs"}], "error": null})js",
        R"js({"step": 4, "result": {"type": "String", "value": "still runs"}, "args": [], "error": null})js",
    };
    EXPECT_EQ(RunOn(runner, script), expected);
  }
}

// An unknown name inside a value is error 424, as for an unknown target, not the error 5 of a
// malformed step. The entries of a new dictionary are resolved before its name is bound, so a
// dictionary cannot hold itself this way: "d" is still unknown in step 3.
TEST_F(PageScriptTest, AnUnknownObjectInAnArgumentIsError424) {
  Lines lines = Run(R"([
    {"new": "a", "progid": "tarnbeck.address"},
    {"call": "a.appDictShowText", "args": [{"object": "texts"}]},
    {"new": "d", "progid": "host.Dictionary", "entries": {"self": {"object": "d"}}}
  ])");
  // The description says where the name was used, "argument 1" or "entry 'self'", after the step
  // number.
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Object", "value": "address"}, "args": [], "error": null})js",
      R"js({"step": 2, "result": {"type": "Empty"}, "args": [], "error": {"number": 424, "source": "page script", "description": "step 2: argument 1: no object named 'texts' was created by an earlier step"}})js",
      R"js({"step": 3, "result": {"type": "Empty"}, "args": [], "error": {"number": 424, "source": "page script", "description": "step 3: entry 'self': no object named 'd' was created by an earlier step"}})js",
  };
  EXPECT_EQ(lines, expected);
  // An entry that cannot be read stops the whole "new" step, so no half-filled dictionary is left
  // under the name.
  EXPECT_EQ(runner_.Find("d"), nullptr);
}

// A comment may come before the verb and may be any JSON value, such as the array in the second
// step. It leaves no trace in the printed line.
TEST_F(PageScriptTest, CommentsAreIgnored) {
  Lines lines = Run(R"([
    {"comment": "make the object", "new": "a", "progid": "tarnbeck.address"},
    {"get": "a.LastSql", "comment": ["any", "value"]}
  ])");
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Object", "value": "address"}, "args": [], "error": null})js",
      R"js({"step": 2, "result": {"type": "String", "value": ""}, "args": [], "error": null})js",
  };
  EXPECT_EQ(lines, expected);
}

// Checks the stream version: three steps, of which one works, one calls an unknown member and one
// is not a step at all.
TEST_F(PageScriptTest, RunPageScriptWritesOneLinePerStepNumberedFromOne) {
  std::istringstream in(R"js([{"new": "a", "progid": "tarnbeck.address"}, {"call": "a.Nope"}, 7])js");
  std::ostringstream out;
  PageScriptOutcome outcome = RunPageScript(in, out);
  // Tells that the document could be read as a script, not that its steps succeeded; two of them
  // fail here.
  EXPECT_TRUE(outcome.read);
  EXPECT_EQ(outcome.message, "");
  EXPECT_EQ(outcome.steps, 3u);
  // Counts both kinds of failure, the member's own error in step 2 and the malformed step 3.
  EXPECT_EQ(outcome.failed, 2u);
  // The last line ends with a newline too, so the output is whole lines.
  EXPECT_EQ(out.str(),
            R"js({"step": 1, "result": {"type": "Object", "value": "address"}, "args": [], "error": null})js"
            "\n"
            R"js({"step": 2, "result": {"type": "Empty"}, "args": [], "error": {"number": 438, "source": "tarnbeck", "description": "Object doesn't support this property or method: address.Nope"}})js"
            "\n"
            R"js({"step": 3, "result": {"type": "Empty"}, "args": [], "error": {"number": 5, "source": "page script", "description": "step 3: a step is a JSON object with one of the verbs \"new\", \"call\", \"get\", \"put\" or \"next\", not a number"}})js"
            "\n");
}

// White space around and inside the brackets is allowed, and no steps means no output, not even an
// empty line. The outcome still counts as read, which sets this case apart from an empty document.
TEST_F(PageScriptTest, AnEmptyArrayIsAScriptWithoutSteps) {
  std::istringstream in(" \n[ ]\n");
  std::ostringstream out;
  PageScriptOutcome outcome = RunPageScript(in, out);
  EXPECT_TRUE(outcome.read);
  EXPECT_EQ(outcome.steps, 0u);
  EXPECT_EQ(out.str(), "");
}

// A document is parsed as a whole before its first step runs. Even where complete steps come
// before the mistake, as in "[1, 2", nothing is run or printed and the outcome carries a message
// instead.
TEST_F(PageScriptTest, DocumentsThatAreNotJsonArraysAreNotRun) {
  // The message is the complete text, including the position given by the JSON parser.
  struct Case {
    const char* text;
    const char* message;
  };
  // Where a message names a step, "in step 2" means the mistake lies inside the second element and
  // "after step 2" that two elements were complete. Nested containers are not counted: in "[[[]],
  // [[], {}], 3 4]" the elements are [[]], [[], {}] and 3, so the stray 4 comes after step 3. The
  // column is that of the last character read: the missing comma before "args" is reported at
  // column 22, where that string ends.
  const Case cases[] = {
      {"", "the page script is not valid JSON: parse error at line 1, column 1: syntax error while parsing value - "
           "unexpected end of input; expected '[', '{', or a literal"},
      {R"js({"new": "a", "progid": "tarnbeck.address"})js", "the page script must be a JSON array of steps, not an object"},
      {R"js("steps")js", "the page script must be a JSON array of steps, not a string"},
      {"42", "the page script must be a JSON array of steps, not a number"},
      {"null", "the page script must be a JSON array of steps, not null"},
      {"[1] [2]", "the page script is not valid JSON: parse error at line 1, column 5: syntax error while parsing "
                  "value - unexpected '['; expected end of input"},
      {"[{\"new\": \"a\", \"progid\": \"tarnbeck.address\"},\n {\"call\": \"a.X\" \"args\": []}]",
       "the page script is not valid JSON: parse error at line 2, column 22: syntax error while parsing object - "
       "unexpected string literal; expected '}' (in step 2)"},
      {"[{\"get\": \"a.LastSql\"} {\"get\": \"a.LastSql\"}]",
       "the page script is not valid JSON: parse error at line 1, column 23: syntax error while parsing array - "
       "unexpected '{'; expected ']' (after step 1)"},
      {"[1, 2", "the page script is not valid JSON: parse error at line 1, column 6: syntax error while parsing array - "
                "unexpected end of input; expected ']' (after step 2)"},
      {"[\"\xff\"]", "the page script is not valid JSON: parse error at line 1, column 3: syntax error while parsing "
                     "value - invalid string: ill-formed UTF-8 byte; last read: '\"\xff' (in step 1)"},
      // Containers nested within a step.
      {"[{\"get\": \"a.X\"}, {\"call\": \"a.Y\", \"args\": [[1, [2, ]]]}]",
       "the page script is not valid JSON: parse error at line 1, column 51: syntax error while parsing value - "
       "unexpected ']'; expected '[', '{', or a literal (in step 2)"},
      {"[1, {\"call\": \"a.Y\", \"args\": [{\"missing\": true}, @]}]",
       "the page script is not valid JSON: parse error at line 1, column 49: syntax error while parsing value - "
       "invalid literal; last read: '\"missing\": true}, @' (in step 2)"},
      {"[[[]], [[], {}], 3 4]", "the page script is not valid JSON: parse error at line 1, column 20: syntax error while "
                                "parsing array - unexpected number literal; expected ']' (after step 3)"},
  };
  for (const Case& c : cases) {
    // Shows the document text of the failing case.
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    std::ostringstream out;
    PageScriptOutcome outcome = RunPageScript(in, out);
    // Valid JSON that is no array, such as 42 or null, is refused in the same way as text that
    // does not parse.
    EXPECT_FALSE(outcome.read);
    EXPECT_EQ(outcome.message, c.message);
    // Neither the count nor the output may show a step that stood before the mistake.
    EXPECT_EQ(outcome.steps, 0u);
    EXPECT_EQ(out.str(), "");
  }
}

// Reads single steps directly, without a runner, to check how the JSON is spread over the fields
// of a ScriptStep.
TEST_F(PageScriptTest, ReadStepDecodesWithoutRunning) {
  auto dictionary = std::make_shared<MemoryHostDictionary>();
  // Answers any name with the same dictionary, so an {"object": ...} value can be recognised later
  // by comparing pointers.
  ObjectResolver resolve = [&](const std::string&) -> std::shared_ptr<Object> { return dictionary; };
  // The step number, 4 here, is passed in because a single step does not know its place in the
  // script.
  ScriptStep put = ReadStep(json::parse(R"js({"put": "d.Item", "args": ["k"], "value": {"object": "d"}})js"), 4, resolve);
  EXPECT_EQ(put.verb, ScriptStep::Verb::kPut);
  EXPECT_EQ(put.object_name, "d");
  // "d.Item" is split at the dot into the object name and the member.
  EXPECT_EQ(put.member, u"Item");
  // The value of a put is added behind its arguments: one key and one value make 2. This is the
  // order the members receive, and it is why the printed line of a put lists its value last.
  ASSERT_EQ(put.args.size(), 2u);
  EXPECT_TRUE(put.args[0].SameAs(Variant(u"k")));
  // The argument holds the resolver's object itself, not a copy.
  EXPECT_EQ(put.args[1].object(), dictionary);

  // The same fields serve a "new" step: object_name takes the name to be bound and member takes
  // the class id.
  ScriptStep made = ReadStep(json::parse(R"js({"new": "t", "progid": "host.Dictionary", "entries": {"b": 2, "a": 1}})js"),
                             1, resolve);
  EXPECT_EQ(made.verb, ScriptStep::Verb::kNew);
  EXPECT_EQ(made.object_name, "t");
  EXPECT_EQ(made.member, u"host.Dictionary");
  ASSERT_EQ(made.entries.size(), 2u);
  // The script gives "b" before "a", but the entries come out sorted by key, because
  // nlohmann::json keeps the members of an object in key order by default.
  EXPECT_EQ(made.entries[0].first, u"a");
  EXPECT_EQ(made.entries[1].first, u"b");
  // Nothing ran: the resolver was the only thing consulted.
  EXPECT_EQ(dictionary->Count(), 0);
}

}  // namespace
}  // namespace host
}  // namespace tarnbeck
