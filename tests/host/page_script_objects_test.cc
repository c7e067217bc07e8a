// The page-script runner's object features: results bound with "as", objects passed as values, the
// default member of a target without a member name, and the next step over an enumerator.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/catalogue_registry.h"
#include "frame/item_enumerator.h"
#include "host/page_script_fixture.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck {

// A class with a default member and a NewEnum, answering Invoke by hand as the binder would;
// registered in this test program only, as "tarnbeck.ScriptProbe".
//   default member (get or method): "item " & index; default member (put): sets Label
//   Partner (get, put): an object; Label (get), Child (a new probe), NewEnum ("first", 2, a probe labelled "third"),
//   Nothing, Count, Take(object): "took " & the object's class name & " " & its Label, or "took Nothing"
class ScriptProbe final : public Object {
 public:
  // Leaves label_ at its initial u"top", so the first Child of a probe made this way is labelled
  // "child of top".
  ScriptProbe() = default;
  // Used by Child and NewEnum to make probes whose label shows where they came from.
  explicit ScriptProbe(std::u16string label) : label_(std::move(label)) {}

  // An empty name means the default member; the other names are compared one after another without
  // regard to ASCII case. The kind matters only to the default member and Partner, where a put has
  // to store instead of read.
  Variant Invoke(std::u16string_view name, CallKind kind, std::span<Variant> args) override {
    if (name.empty()) {
      // A put passes its value as the last argument, after any index. With args [1, "renamed"] the
      // index 1 is ignored and label_ becomes "renamed". This branch comes before the count check
      // below, which would refuse those two arguments.
      if (kind == CallKind::kPropertyPut) {
        label_ = ToText(args.back());
        return Variant();
      }
      // Reads and calls need exactly one index. A step without "args" ends here with error 450,
      // before args[0] is touched.
      if (args.size() != 1) {
        Raise(err::kWrongArgumentCount, u"ScriptProbe's default member takes 1 argument");
      }
      // ToText lets a number or a string serve as the index: 1 gives "item 1" and "k" gives "item
      // k".
      return Variant(u"item " + ToText(args[0]));
    }
    if (EqualsIgnoreAsciiCase(name, u"Partner")) {
      // Storing the shared pointer makes the probe a co-owner of its partner, so the partner
      // outlives a rebinding of the script name it was given by.
      if (kind == CallKind::kPropertyPut) {
        partner_ = args.back().object();
        return Variant();
      }
      return Variant(partner_);
    }
    if (EqualsIgnoreAsciiCase(name, u"Label")) {
      return Variant(label_);
    }
    // Each request makes a new probe and puts "child of " before the parent's label, so a
    // grandchild of "top" reads "child of child of top". The label therefore tells which object a
    // name is bound to.
    if (EqualsIgnoreAsciiCase(name, u"Child")) {
      return Variant(std::make_shared<ScriptProbe>(u"child of " + label_));
    }
    // Each call returns a new enumerator over its own three items. They are a string, a number and
    // an object, so that a "next" step with "as" meets both a value it must refuse and one it can
    // bind.
    if (EqualsIgnoreAsciiCase(name, u"NewEnum")) {
      return Variant(std::make_shared<frame::ItemEnumerator>(std::vector<Variant>{
          Variant(u"first"), Variant(int32_t{2}), Variant(std::make_shared<ScriptProbe>(u"third"))}));
    }
    // Nothing is an object value holding no object and prints as type Object with value null. It
    // differs from Empty, which a put returns.
    if (EqualsIgnoreAsciiCase(name, u"Nothing")) {
      return Variant::Nothing();
    }
    if (EqualsIgnoreAsciiCase(name, u"Count")) {
      return Variant(int32_t{3});
    }
    if (EqualsIgnoreAsciiCase(name, u"Take")) {
      // The null check has to come before ClassName(), which is called through this pointer.
      const std::shared_ptr<Object>& object = args[0].object();
      if (!object) {
        return Variant(u"took Nothing");
      }
      // The cast gives null for an object of another class; the label part is then empty and the
      // text ends after the class name and a space.
      auto probe = std::dynamic_pointer_cast<ScriptProbe>(object);
      return Variant(u"took " + std::u16string(object->ClassName()) + u" " + (probe ? probe->label_ : u""));
    }
    // An unknown name ends as error 438, with the class and the member as the script spelled them:
    // "ScriptProbe.Missing".
    Raise(err::kNotSupported, u"ScriptProbe." + std::u16string(name));
  }
  // The runner's lines show an object by this name, in results as well as in arguments.
  std::u16string_view ClassName() const override { return u"ScriptProbe"; }

 private:
  std::u16string label_ = u"top";
  // Shared ownership, released when another partner is put or the probe is destroyed.
  std::shared_ptr<Object> partner_;
};

// Makes the class available to the "new" steps below. An id that is not registered gives error 429
// and leaves the name unbound.
TARNBECK_REGISTER_CLASS(ScriptProbe)

namespace host {
namespace {

// Follows one chain of objects: c is the child of p, g the child of c, and q is c reached again
// through p.Partner. Step 10 then binds c to its own child, so c and q must part: c reads "child
// of child of top" while q still reads "child of top".
TEST_F(PageScriptTest, AsBindsTheObjectACallOrGetReturns) {
  Lines lines = Run(R"([
    {"new": "p", "progid": "tarnbeck.ScriptProbe"},
    {"call": "p.Child", "as": "c"},
    {"get": "c.Label"},
    {"get": "c.Child", "as": "g"},
    {"get": "g.Label"},
    {"call": "p.Take", "args": [{"object": "g"}]},
    {"put": "p.Partner", "value": {"object": "c"}},
    {"get": "p.Partner", "as": "q"},
    {"get": "q.Label"},
    {"call": "c.Child", "as": "c"},
    {"get": "c.Label"},
    {"get": "q.Label"}
  ])");
  // Lines are compared as exact text, so key order and spacing count. The put in step 7 shows its
  // value as its one argument.
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Object", "value": "ScriptProbe"}, "args": [], "error": null})js",
      R"js({"step": 2, "result": {"type": "Object", "value": "ScriptProbe"}, "args": [], "error": null})js",
      R"js({"step": 3, "result": {"type": "String", "value": "child of top"}, "args": [], "error": null})js",
      R"js({"step": 4, "result": {"type": "Object", "value": "ScriptProbe"}, "args": [], "error": null})js",
      R"js({"step": 5, "result": {"type": "String", "value": "child of child of top"}, "args": [], "error": null})js",
      R"js({"step": 6, "result": {"type": "String", "value": "took ScriptProbe child of child of top"}, "args": [{"type": "Object", "value": "ScriptProbe"}], "error": null})js",
      R"js({"step": 7, "result": {"type": "Empty"}, "args": [{"type": "Object", "value": "ScriptProbe"}], "error": null})js",
      R"js({"step": 8, "result": {"type": "Object", "value": "ScriptProbe"}, "args": [], "error": null})js",
      R"js({"step": 9, "result": {"type": "String", "value": "child of top"}, "args": [], "error": null})js",
      // A name may be bound again, to an object reached through its old binding; the object it was
      // bound to lives on where else it is held.
      R"js({"step": 10, "result": {"type": "Object", "value": "ScriptProbe"}, "args": [], "error": null})js",
      R"js({"step": 11, "result": {"type": "String", "value": "child of child of top"}, "args": [], "error": null})js",
      R"js({"step": 12, "result": {"type": "String", "value": "child of top"}, "args": [], "error": null})js",
  };
  EXPECT_EQ(lines, expected);
  // Without this check the comparison below would also pass if q were unbound and c were not.
  ASSERT_NE(runner_.Find("q"), nullptr);
  // Compares the objects themselves, since two different probes may carry equal labels.
  EXPECT_NE(runner_.Find("q"), runner_.Find("c"));
}

// Tries to bind c to a Long, Nothing, two Strings and the result of a failing member. Step 8 then
// reads "child of top" through c, which shows that the binding of step 2 survived. The name fresh
// had no binding to keep, so its use in step 10 is error 424.
TEST_F(PageScriptTest, AsOnAResultThatIsNoObjectIsError424AndKeepsTheName) {
  Lines lines = Run(R"([
    {"new": "p", "progid": "tarnbeck.ScriptProbe"},
    {"call": "p.Child", "as": "c"},
    {"call": "p.Count", "as": "c"},
    {"call": "p.Nothing", "as": "c"},
    {"get": "p.Label", "as": "c"},
    {"call": "p", "args": [4], "as": "c"},
    {"call": "p.Missing", "as": "c"},
    {"get": "c.Label"},
    {"call": "p.Nothing", "as": "fresh"},
    {"get": "fresh.Label"}
  ])");
  // A refused binding keeps the member's result beside the error, whereas a failing member gives
  // Empty and its own error, 438 in step 7. For a default member the description names the object,
  // having no member name to show.
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Object", "value": "ScriptProbe"}, "args": [], "error": null})js",
      R"js({"step": 2, "result": {"type": "Object", "value": "ScriptProbe"}, "args": [], "error": null})js",
      // The member ran and its result is shown; only the binding failed.
      R"js({"step": 3, "result": {"type": "Long", "value": 3}, "args": [], "error": {"number": 424, "source": "page script", "description": "step 3: \"as\" binds an object, but p.Count returned a Long; 'c' is unchanged"}})js",
      R"js({"step": 4, "result": {"type": "Object", "value": null}, "args": [], "error": {"number": 424, "source": "page script", "description": "step 4: \"as\" binds an object, but p.Nothing returned Nothing; 'c' is unchanged"}})js",
      R"js({"step": 5, "result": {"type": "String", "value": "top"}, "args": [], "error": {"number": 424, "source": "page script", "description": "step 5: \"as\" binds an object, but p.Label returned a String; 'c' is unchanged"}})js",
      R"js({"step": 6, "result": {"type": "String", "value": "item 4"}, "args": [{"type": "Long", "value": 4}], "error": {"number": 424, "source": "page script", "description": "step 6: \"as\" binds an object, but the default member of 'p' returned a String; 'c' is unchanged"}})js",
      // A member that fails binds nothing either.
      R"js({"step": 7, "result": {"type": "Empty"}, "args": [], "error": {"number": 438, "source": "tarnbeck", "description": "Object doesn't support this property or method: ScriptProbe.Missing"}})js",
      R"js({"step": 8, "result": {"type": "String", "value": "child of top"}, "args": [], "error": null})js",
      R"js({"step": 9, "result": {"type": "Object", "value": null}, "args": [], "error": {"number": 424, "source": "page script", "description": "step 9: \"as\" binds an object, but p.Nothing returned Nothing; 'fresh' is unchanged"}})js",
      R"js({"step": 10, "result": {"type": "Empty"}, "args": [], "error": {"number": 424, "source": "page script", "description": "step 10: no object named 'fresh' was created by an earlier step"}})js",
  };
  EXPECT_EQ(lines, expected);
}

// Covers call, get and put without a member name. The put in step 4 changes the label, which step
// 5 reads back. The last three steps fail for different reasons: wrong argument count (450), a
// class without a default member (438) and an unknown object (424).
TEST_F(PageScriptTest, ATargetWithoutAMemberNameCallsTheDefaultMember) {
  Lines lines = Run(R"([
    {"new": "p", "progid": "tarnbeck.ScriptProbe"},
    {"call": "p", "args": [1]},
    {"get": "p", "args": ["k"]},
    {"put": "p", "args": [1], "value": "renamed"},
    {"get": "p.Label"},
    {"call": "p"},
    {"new": "d", "progid": "host.Dictionary"},
    {"call": "d", "args": [1]},
    {"call": "nobody", "args": [1]}
  ])");
  // Step 4 lists the index first and the value last, the order in which Invoke receives them.
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Object", "value": "ScriptProbe"}, "args": [], "error": null})js",
      R"js({"step": 2, "result": {"type": "String", "value": "item 1"}, "args": [{"type": "Long", "value": 1}], "error": null})js",
      R"js({"step": 3, "result": {"type": "String", "value": "item k"}, "args": [{"type": "String", "value": "k"}], "error": null})js",
      R"js({"step": 4, "result": {"type": "Empty"}, "args": [{"type": "Long", "value": 1}, {"type": "String", "value": "renamed"}], "error": null})js",
      R"js({"step": 5, "result": {"type": "String", "value": "renamed"}, "args": [], "error": null})js",
      R"js({"step": 6, "result": {"type": "Empty"}, "args": [], "error": {"number": 450, "source": "tarnbeck", "description": "Wrong number of arguments or invalid property assignment: ScriptProbe's default member takes 1 argument"}})js",
      R"js({"step": 7, "result": {"type": "Object", "value": "Dictionary"}, "args": [], "error": null})js",
      // A class without a default member.
      R"js({"step": 8, "result": {"type": "Empty"}, "args": [{"type": "Long", "value": 1}], "error": {"number": 438, "source": "tarnbeck", "description": "Object doesn't support this property or method: Dictionary has no default member"}})js",
      R"js({"step": 9, "result": {"type": "Empty"}, "args": [{"type": "Long", "value": 1}], "error": {"number": 424, "source": "page script", "description": "step 9: no object named 'nobody' was created by an earlier step"}})js",
  };
  EXPECT_EQ(lines, expected);
}

// The enumerator moves on even when "as" refuses the item: step 4 uses up the number 2, so step 5
// gets the probe "third". At the end, "next" with "as" succeeds and binds Nothing, unlike a call
// that returns Nothing, which is refused with 424. The last three steps aim "next" at a plain
// object, at Nothing and at an unknown name.
TEST_F(PageScriptTest, NextTakesTheItemsOfAnEnumeratorThenEmpty) {
  Lines lines = Run(R"([
    {"new": "p", "progid": "tarnbeck.ScriptProbe"},
    {"call": "p.NewEnum", "as": "walk"},
    {"next": "walk"},
    {"next": "walk", "as": "item", "comment": "a number is not an object"},
    {"next": "walk", "as": "item"},
    {"get": "item.Label"},
    {"call": "p.Take", "args": [{"object": "item"}]},
    {"next": "walk", "as": "item"},
    {"get": "item.Label"},
    {"call": "p.Take", "args": [{"object": "item"}]},
    {"next": "walk"},
    {"next": "p"},
    {"next": "item"},
    {"next": "nowhere"}
  ])");
  // Steps 9 and 14 keep two cases apart: a name bound to Nothing gives error 91, a name that was
  // never bound gives 424.
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Object", "value": "ScriptProbe"}, "args": [], "error": null})js",
      R"js({"step": 2, "result": {"type": "Object", "value": "Enumerator"}, "args": [], "error": null})js",
      R"js({"step": 3, "result": {"type": "String", "value": "first"}, "args": [], "error": null})js",
      R"js({"step": 4, "result": {"type": "Long", "value": 2}, "args": [], "error": {"number": 424, "source": "page script", "description": "step 4: \"as\" binds an object, but the next item of 'walk' returned a Long; 'item' is unchanged"}})js",
      R"js({"step": 5, "result": {"type": "Object", "value": "ScriptProbe"}, "args": [], "error": null})js",
      R"js({"step": 6, "result": {"type": "String", "value": "third"}, "args": [], "error": null})js",
      R"js({"step": 7, "result": {"type": "String", "value": "took ScriptProbe third"}, "args": [{"type": "Object", "value": "ScriptProbe"}], "error": null})js",
      // Done: Empty, and the name is bound to Nothing.
      R"js({"step": 8, "result": {"type": "Empty"}, "args": [], "error": null})js",
      R"js({"step": 9, "result": {"type": "Empty"}, "args": [], "error": {"number": 91, "source": "tarnbeck", "description": "Object variable or With block variable not set: calling Label"}})js",
      R"js({"step": 10, "result": {"type": "String", "value": "took Nothing"}, "args": [{"type": "Object", "value": null}], "error": null})js",
      R"js({"step": 11, "result": {"type": "Empty"}, "args": [], "error": null})js",
      R"js({"step": 12, "result": {"type": "Empty"}, "args": [], "error": {"number": 438, "source": "page script", "description": "step 12: 'p' is ScriptProbe, not an enumerator (what a NewEnum call returns)"}})js",
      R"js({"step": 13, "result": {"type": "Empty"}, "args": [], "error": {"number": 91, "source": "page script", "description": "step 13: 'item' is Nothing, not an enumerator"}})js",
      R"js({"step": 14, "result": {"type": "Empty"}, "args": [], "error": {"number": 424, "source": "page script", "description": "step 14: no object named 'nowhere' was created by an earlier step"}})js",
  };
  EXPECT_EQ(lines, expected);
  // Find gives null for a name bound to Nothing; that item is still a known name shows in step 10,
  // where it can be passed as an argument.
  EXPECT_EQ(runner_.Find("item"), nullptr);
}

}  // namespace
}  // namespace host
}  // namespace tarnbeck
