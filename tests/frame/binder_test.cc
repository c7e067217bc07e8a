// The member binder: lookup by name, argument conversion, defaults, write-back and its errors.
#include "frame/binder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::frame {
namespace {

// Exercises the member binder through two small bound classes, Probe and Shelf, whose tables
// declare methods, properties and a default member. A call goes in through Invoke with a vector of
// Variants; the binder finds the member by name, converts each argument to the C++ parameter type,
// runs the method and copies changed by-reference values back into the vector. Probe's methods
// each isolate one of those steps, so their signatures and bodies are part of what the tests
// check. The helpers Call and ErrorNumber differ in whether the caller sees the write-back.
class Probe final : public BoundObject {
 public:
  // The references are deliberately left unwritten here, so the caller's arguments must come back
  // untouched. The 16-bit first parameter is what makes 40000 overflow in the error cases.
  int32_t Sum(int16_t& a, int32_t& b) { return a + b; }
  void Twice(int32_t& value) { value *= 2; }
  void Rewrite(std::u16string& text) { text = u"rewritten"; }
  // Assigns an equal copy, which shows that write-back depends on the value having changed and not
  // on an assignment having taken place.
  void Keep(std::u16string& text) { text = std::u16string(text); }
  // Changes its parameter although the table declares it ByVal, so the change must stay inside the
  // call.
  void Unmarked(std::u16string& text) { text += u"!"; }
  // The table gives greeting the default "Hello" and states none for shout, which therefore falls
  // back to false.
  std::u16string Greet(const std::u16string& name, std::u16string& greeting, bool& shout) {
    std::u16string text = greeting + u", " + name;
    return shout ? text + u"!" : text;
  }
  // The optional lets the method tell an omitted argument from a supplied zero, which a plain
  // int32_t could not do.
  bool Supplied(std::optional<int32_t> value) { return value.has_value(); }
  Variant Kind(const Variant& value) { return Variant(std::u16string(TypeName(value.type()))); }
  std::u16string Peer(std::shared_ptr<Probe>& other) { return other ? u"probe" : u"nothing"; }

  int16_t GetLevel() const { return level_; }
  void PutLevel(int16_t value) { level_ = value; }
  // Stores the value first and then overwrites the argument, so a test can see both what was kept
  // and whether the change reached the caller.
  void PutSlot(Variant& value) {
    slot_ = value;
    value = Variant(u"taken");
  }
  const Variant& GetSlot() const { return slot_; }

  // The table is a function-local static: it is built on the first call and shared by all Probe
  // objects, so it may hold nothing that belongs to one instance.
  const MemberTable& Members() const override {
    static const MemberTable table(
        u"Probe", {
                      Method<&Probe::Sum>(u"Sum", {Arg(u"a"), Arg(u"b")}),
                      Method<&Probe::Twice>(u"Twice", {Arg(u"value")}),
                      Method<&Probe::Rewrite>(u"Rewrite", {Arg(u"text")}),
                      Method<&Probe::Keep>(u"Keep", {Arg(u"text")}),
                      Method<&Probe::Unmarked>(u"Unmarked", {ByVal(Arg(u"text"))}),
                      Method<&Probe::Greet>(u"Greet", {Arg(u"name"), Opt(u"greeting", u"Hello"), Opt(u"shout")}),
                      Method<&Probe::Supplied>(u"Supplied", {Opt(u"value")}),
                      Method<&Probe::Kind>(u"Kind", {Opt(u"value")}),
                      Method<&Probe::Peer>(u"Peer", {Arg(u"other")}),
                      Property<&Probe::GetLevel, &Probe::PutLevel>(u"Level"),
                      Property<&Probe::GetSlot, &Probe::PutSlot>(u"Slot", /*put_by_reference=*/true),
                  });
    return table;
  }

 private:
  int16_t level_ = 3;
  Variant slot_;
};

// Takes the vector by reference so that write-backs are visible to the test afterwards.
Variant Call(Object& object, std::u16string_view name, std::vector<Variant>& args, CallKind kind = CallKind::kMethod) {
  return object.Invoke(name, kind, args);
}

// Takes its own copy of the arguments, so write-backs are lost. Returns 0 when the call succeeds;
// an exception of another type passes through and fails the test.
int ErrorNumber(Object& object, std::u16string_view name, std::vector<Variant> args,
                CallKind kind = CallKind::kMethod) {
  try {
    object.Invoke(name, kind, args);
  } catch (const Error& error) {
    return error.number();
  }
  return 0;
}

TEST(Binder, ConvertsArgumentsAndResult) {
  Probe probe;
  // Text "2" becomes 2 and 2.5 becomes 2, giving 4; rounding halves upwards would give 5.
  std::vector<Variant> args{Variant(u"2"), Variant(2.5)};
  Variant result = Call(probe, u"Sum", args);
  ASSERT_EQ(result.type(), VarType::kLong);
  EXPECT_EQ(result.long_value(), 4);  // 2.5 rounds half to even
  // Neither argument was changed, so both keep their kind and value.
  EXPECT_TRUE(args[0].SameAs(Variant(u"2")));
  EXPECT_TRUE(args[1].SameAs(Variant(2.5)));
}

TEST(Binder, NamesMatchWithoutRegardToCase) {
  Probe probe;
  for (std::u16string_view name : {u"Sum", u"sum", u"SUM", u"sUm"}) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    // Fresh arguments for each spelling keep one call from influencing the next.
    std::vector<Variant> args{Variant(int32_t{1}), Variant(int32_t{2})};
    EXPECT_EQ(Call(probe, name, args).long_value(), 3);
  }
}

TEST(Binder, WritesBackOnlyChangedByReferenceArguments) {
  Probe probe;
  // The text "21" is converted to a Long and doubled. What comes back is the Long 42, so a changed
  // argument takes the parameter's type and not the caller's.
  std::vector<Variant> twice{Variant(u"21")};
  Call(probe, u"Twice", twice);
  ASSERT_EQ(twice[0].type(), VarType::kLong);
  EXPECT_EQ(twice[0].long_value(), 42);

  // The Integer reaches the method as text and is replaced by a String, since the text was
  // changed.
  std::vector<Variant> rewrite{Variant(int16_t{7})};
  Call(probe, u"Rewrite", rewrite);
  EXPECT_TRUE(rewrite[0].SameAs(Variant(u"rewritten")));

  // Assigned its own value: unchanged, so the caller's Integer stays an Integer.
  std::vector<Variant> keep{Variant(int16_t{7})};
  Call(probe, u"Keep", keep);
  EXPECT_TRUE(keep[0].SameAs(Variant(int16_t{7})));

  // Declared by value: never written back.
  std::vector<Variant> unmarked{Variant(u"x")};
  Call(probe, u"Unmarked", unmarked);
  EXPECT_TRUE(unmarked[0].SameAs(Variant(u"x")));
}

TEST(Binder, OmittedArgumentsTakeStatedDefaultsOrZero) {
  Probe probe;
  struct Case {
    std::vector<Variant> args;
    std::u16string expected;
  } cases[] = {
      {{Variant(u"Ann")}, u"Hello, Ann"},
      {{Variant(u"Ann"), Variant::Missing()}, u"Hello, Ann"},
      {{Variant(u"Ann"), Variant(u"Hi")}, u"Hi, Ann"},
      {{Variant(u"Ann"), Variant::Missing(), Variant(true)}, u"Hello, Ann!"},
      {{Variant(u"Ann"), Variant(u"Hi"), Variant(int32_t{0})}, u"Hi, Ann"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.expected.begin(), c.expected.end()));
    // The call works on a copy, leaving c.args as the baseline for the comparison below.
    std::vector<Variant> args = c.args;
    EXPECT_EQ(Call(probe, u"Greet", args).string(), c.expected);
    // A Missing slot stays Missing: an omitted argument is never written.
    for (size_t i = 0; i < args.size(); ++i) {
      // Covers supplied arguments too: Greet changes none of them, so each must keep its original
      // type and value.
      EXPECT_TRUE(args[i].SameAs(c.args[i]));
    }
  }
}

TEST(Binder, OptionalParametersSeeWhetherTheArgumentWasSupplied) {
  Probe probe;
  std::vector<Variant> none;
  EXPECT_FALSE(Call(probe, u"Supplied", none).boolean());
  std::vector<Variant> missing{Variant::Missing()};
  EXPECT_FALSE(Call(probe, u"Supplied", missing).boolean());
  // Zero is a supplied value and must not be mistaken for an omitted one.
  std::vector<Variant> given{Variant(int32_t{0})};
  EXPECT_TRUE(Call(probe, u"Supplied", given).boolean());
  // A Variant parameter without a default sees Empty for an omitted argument.
  EXPECT_EQ(Call(probe, u"Kind", none).string(), u"Empty");
  // A Variant parameter accepts Null as it is, whereas the numeric parameter of Sum raises an
  // error for it.
  std::vector<Variant> null_arg{Variant::Null()};
  EXPECT_EQ(Call(probe, u"Kind", null_arg).string(), u"Null");
}

TEST(Binder, ObjectArguments) {
  Probe probe;
  auto other = std::make_shared<Probe>();
  // The Variant holds the object as its base type Object; the binder has to recover the Probe
  // pointer that Peer declares.
  std::vector<Variant> args{Variant(std::static_pointer_cast<Object>(other))};
  EXPECT_EQ(Call(probe, u"Peer", args).string(), u"probe");
  // Nothing is a valid object argument and arrives as a null pointer, so the method itself must
  // test for it.
  std::vector<Variant> nothing{Variant::Nothing()};
  EXPECT_EQ(Call(probe, u"Peer", nothing).string(), u"nothing");
  EXPECT_EQ(ErrorNumber(probe, u"Peer", {Variant(u"not an object")}), err::kTypeMismatch);
}

TEST(Binder, PropertiesGetAndPut) {
  Probe probe;
  std::vector<Variant> none;
  EXPECT_EQ(Call(probe, u"Level", none, CallKind::kPropertyGet).integer(), 3);
  // The put converts the text to the property's Integer, and the lower-case name shows that
  // properties are matched like methods.
  std::vector<Variant> value{Variant(u"12")};
  Call(probe, u"level", value, CallKind::kPropertyPut);
  EXPECT_EQ(probe.GetLevel(), 12);
  EXPECT_TRUE(value[0].SameAs(Variant(u"12")));  // put values are by value
  // A method call of a property reads it, as late binding allows.
  EXPECT_EQ(Call(probe, u"Level", none).integer(), 12);

  std::vector<Variant> slot{Variant(int32_t{5})};
  // Slot is declared with put_by_reference, so the text written by PutSlot replaces the caller's
  // 5, while the property keeps the 5.
  Call(probe, u"Slot", slot, CallKind::kPropertyPut);
  EXPECT_TRUE(probe.GetSlot().SameAs(Variant(int32_t{5})));
  EXPECT_TRUE(slot[0].SameAs(Variant(u"taken")));  // declared by reference
}

TEST(Binder, ErrorsForUnknownMembersCountsAndValues) {
  Probe probe;
  struct Case {
    const char* what;
    std::u16string_view name;
    CallKind kind;
    std::vector<Variant> args;
    int expected;
  } cases[] = {
      {"unknown member", u"Nope", CallKind::kMethod, {}, err::kNotSupported},
      {"put of a method", u"Sum", CallKind::kPropertyPut, {Variant(int32_t{1})}, err::kNotSupported},
      {"too many", u"Twice", CallKind::kMethod, {Variant(int32_t{1}), Variant(int32_t{2})}, err::kWrongArgumentCount},
      {"too few", u"Sum", CallKind::kMethod, {Variant(int32_t{1})}, err::kWrongArgumentCount},
      {"required missing",
       u"Sum",
       CallKind::kMethod,
       {Variant::Missing(), Variant(int32_t{1})},
       err::kArgumentNotOptional},
      {"not a number", u"Sum", CallKind::kMethod, {Variant(u"abc"), Variant(int32_t{1})}, err::kTypeMismatch},
      {"overflow", u"Sum", CallKind::kMethod, {Variant(int32_t{40000}), Variant(int32_t{1})}, err::kOverflow},
      {"null", u"Sum", CallKind::kMethod, {Variant::Null(), Variant(int32_t{1})}, err::kInvalidUseOfNull},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorNumber(probe, c.name, c.args, c.kind), c.expected);
  }
}

TEST(Binder, ConversionErrorsNameTheArgument) {
  Probe probe;
  // Only the second argument is bad, so the message has to name b, the name given in the table.
  std::vector<Variant> args{Variant(int32_t{1}), Variant(u"abc")};
  try {
    Call(probe, u"Sum", args);
    // Reached only if the call returns normally; without it a missing error would let the test
    // pass.
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), err::kTypeMismatch);
    EXPECT_NE(error.description().find(u"argument 'b' of Sum"), std::u16string::npos);
  }
}

TEST(Binder, UnknownMemberMessageNamesClassAndMember) {
  Probe probe;
  std::vector<Variant> none;
  try {
    Call(probe, u"Frobnicate", none);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), err::kNotSupported);
    EXPECT_EQ(error.description(), u"Object doesn't support this property or method: Probe.Frobnicate");
  }
}

TEST(Binder, DeclarationMistakesAreCaughtWhenTheTableIsBuilt) {
  // Sum has two parameters but one is described.
  EXPECT_THROW(Method<&Probe::Sum>(u"Sum", {Arg(u"a")}), std::logic_error);
  // A required parameter may not follow an optional one.
  EXPECT_THROW(Method<&Probe::Sum>(u"Sum", {Opt(u"a"), Arg(u"b")}), std::logic_error);
  // Names are matched without regard to case, so Twice and twice would be the same member.
  EXPECT_THROW(MemberTable(u"Twin", {Method<&Probe::Twice>(u"Twice", {Arg(u"v")}),
                                     Method<&Probe::Twice>(u"twice", {Arg(u"v")})}),
               std::logic_error);
}

// A collection whose default member is Item, as the report classes declare theirs.
class Shelf final : public BoundObject {
 public:
  std::u16string Item(const Variant& index) { return u"item " + ToText(index); }
  int32_t Count() const { return 2; }
  const MemberTable& Members() const override {
    // The last argument names the default member, which must also be declared in the list.
    static const MemberTable table(u"Shelf",
                                   {
                                       PropertyGet<&Shelf::Count>(u"Count"),
                                       Method<&Shelf::Item>(u"Item", {Arg(u"vIndex")}),
                                   },
                                   u"Item");
    return table;
  }
};

TEST(Binder, AnEmptyNameCallsTheDefaultMember) {
  Shelf shelf;
  // An empty name must reach Item whether the caller asks for a method or a property, although
  // Item is declared as a method.
  for (CallKind kind : {CallKind::kMethod, CallKind::kPropertyGet}) {
    SCOPED_TRACE(static_cast<int>(kind));
    std::vector<Variant> args{Variant(int32_t{2})};
    EXPECT_EQ(Call(shelf, u"", args, kind).string(), u"item 2");
  }
  // The default member keeps its own argument rules.
  EXPECT_EQ(ErrorNumber(shelf, u"", {}), err::kWrongArgumentCount);
  // A class without a default member: 438, saying so.
  Probe probe;
  std::vector<Variant> none;
  try {
    Call(probe, u"", none);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), err::kNotSupported);
    EXPECT_EQ(error.description(), u"Object doesn't support this property or method: Probe has no default member");
  }
  // A default member that the table does not declare is a declaration mistake.
  EXPECT_THROW(MemberTable(u"Odd", {Method<&Probe::Twice>(u"Twice", {Arg(u"v")})}, u"Item"), std::logic_error);
}

}  // namespace
}  // namespace tarnbeck::frame
