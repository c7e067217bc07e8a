// The value objects of the report store and Helper, called by name as the host calls them.
#include <gtest/gtest.h>

#include "report_fixture.h"
#include "tarnbeck/date.h"

namespace tarnbeck::testing {
namespace {


// The short class name is made into a full one here, so NewObject(u"Helper") asks CreateObject for
// u"tarnbeck.Helper". The view is copied into a string first because the two are joined with +.
std::shared_ptr<Object> NewObject(std::u16string_view name) { return CreateObject(u"tarnbeck." + std::u16string(name)); }
Variant GetOf(const std::shared_ptr<Object>& o, std::u16string_view name) {
  return CallByName(o, name, CallKind::kPropertyGet, {});
}
// The value is moved into a one-element argument list, since a property put takes its value as an
// argument. Whatever the call returns is dropped.
void PutOf(const std::shared_ptr<Object>& o, std::u16string_view name, Variant value) {
  std::vector<Variant> args{std::move(value)};
  CallByName(o, name, CallKind::kPropertyPut, args);
}

// Shown puts the type before the colon, so these rows pin the type as well as the value. A ref
// that came back as a Long would read "Long:0" and fail against "Integer:0".
TEST(ReportParameterTest, ValuesAtCreation) {
  std::shared_ptr<Object> p = NewObject(u"ReportParameter");
  const std::pair<const char16_t*, const char*> expected[] = {
      {u"ParameterRef", "Integer:0"},
      {u"ParameterDefinitionRef", "Integer:0"},
      {u"ParameterUserDefined", "Boolean:False"},
      {u"ParameterName", "String:"},
      {u"ParameterValue", "String:"},
      {u"ParameterDataType", "Long:7"},
      {u"ParameterPrompt", "String:"},
      {u"ParameterDefPassName", "String:"},
      {u"ParameterDefName", "String:"},
      {u"ParameterDefDefaultValue", "String:"},
      {u"ParameterDefValueType", "Long:7"},
      {u"ParameterDefOrder", "Integer:0"},
      {u"ParameterDefPrompt", "String:"},
      {u"ParameterUserContext", "String:"},
      {u"ParameterPublic", "Boolean:False"},
  };
  for (const auto& [name, shown] : expected) {
    // Names the property in a failure message; without it the rows of the table could not be told
    // apart.
    SCOPED_TRACE(ToUtf8(name));
    EXPECT_EQ(Shown(GetOf(p, name)), shown);
  }
}

// A put keeps the text and the get turns doubled quotes into single ones. Pairs are taken once and
// the result is not scanned again: three quotes are one pair and one left over, which gives two,
// and four quotes are two pairs, which also gives two.
TEST(ReportParameterTest, GettersShowTheDisplayFormOfTheConvertedFields) {
  // Field, text put, text got back.
  struct Case {
    const char16_t* property;
    const char16_t* put;
    const char16_t* got;
  };
  const Case cases[] = {
      {u"ParameterName", u"O''Brien", u"O'Brien"},
      {u"ParameterPrompt", u"Member''s grade", u"Member's grade"},
      {u"ParameterDefName", u"it''s", u"it's"},
      {u"ParameterDefPrompt", u"'''", u"''"},
      {u"ParameterUserContext", u"''''", u"''"},
      // Unconverted both ways.
      {u"ParameterDefPassName", u"O''Brien", u"O''Brien"},
      {u"ParameterDefDefaultValue", u"O''Brien", u"O''Brien"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.property));
    // A new object for each row, so a value put by an earlier row cannot satisfy a later one.
    std::shared_ptr<Object> p = NewObject(u"ReportParameter");
    PutOf(p, c.property, Variant(c.put));
    EXPECT_EQ(Shown(GetOf(p, c.property)), "String:" + ToUtf8(c.got));
  }
  // The user context's display form leaves the name alone.
  std::shared_ptr<Object> p = NewObject(u"ReportParameter");
  // Both fields hold a doubled quote and the context is read first. A getter that left its result
  // in the name's field would make the last check show "c'd".
  PutOf(p, u"ParameterName", Variant(u"a''b"));
  PutOf(p, u"ParameterUserContext", Variant(u"c''d"));
  EXPECT_EQ(Shown(GetOf(p, u"ParameterUserContext")), "String:c'd");
  EXPECT_EQ(Shown(GetOf(p, u"ParameterName")), "String:a'b");
}

// Whatever type is put, a String comes back. Outer spaces go, but a tab or line break at either
// end stays and shields the spaces behind it, so "\t x \r\n" is unchanged. Dates are written day
// first: 5 March 2024 gives "05/03/2024".
TEST(ReportParameterTest, ValueIsTextTrimmedOfSpacesOnly) {
  struct Case {
    Variant put;
    const char* got;
  };
  const Case cases[] = {
      {Variant(u"  12  "), "String:12"},
      {Variant(static_cast<int32_t>(5)), "String:5"},
      {Variant(u"a''b"), "String:a'b"},
      {Variant(u"\t x \r\n"), "String:\t x \r\n"},
      {Variant(true), "String:True"},
      {Variant(2.5), "String:2.5"},
      {Variant(MakeDate(2024, 3, 5)), "String:05/03/2024"},
      {Variant(u"   "), "String:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.put));
    std::shared_ptr<Object> p = NewObject(u"ReportParameter");
    PutOf(p, u"ParameterValue", c.put);
    EXPECT_EQ(Shown(GetOf(p, u"ParameterValue")), c.got);
  }
}

// The put accepts Null and the error comes at the read. The second read shows that the first
// failure did not clear or replace the Null; a later put of text makes the property readable
// again.
TEST(ReportParameterTest, NullValueFailsWith94AndStays) {
  std::shared_ptr<Object> p = NewObject(u"ReportParameter");
  PutOf(p, u"ParameterValue", Variant::Null());
  EXPECT_EQ(ErrorNumberOf([&] { GetOf(p, u"ParameterValue"); }), err::kInvalidUseOfNull);
  EXPECT_EQ(ErrorNumberOf([&] { GetOf(p, u"ParameterValue"); }), err::kInvalidUseOfNull);
  PutOf(p, u"ParameterValue", Variant(u"x"));
  EXPECT_EQ(Shown(GetOf(p, u"ParameterValue")), "String:x");
}

// A 16-bit field holds -32768 to 32767. The number is passed as 32 bits so that 32768, the first
// one too large, reaches the put unchanged and is refused there, while the lowest allowed value is
// kept and comes back as an Integer.
TEST(ReportParameterTest, SixteenBitFieldsRefuseWiderNumbers) {
  std::shared_ptr<Object> p = NewObject(u"ReportParameter");
  for (const char16_t* name : {u"ParameterRef", u"ParameterDefinitionRef", u"ParameterDefOrder"}) {
    SCOPED_TRACE(ToUtf8(name));
    EXPECT_EQ(ErrorNumberOf([&] { PutOf(p, name, Variant(static_cast<int32_t>(32768))); }), err::kOverflow);
    PutOf(p, name, Variant(static_cast<int32_t>(-32768)));
    EXPECT_EQ(Shown(GetOf(p, name)), "Integer:-32768");
  }
}

// Unlike ReportParameter, the value type starts at 0 instead of 7, and a doubled quote in the name
// is returned exactly as it was put.
TEST(ReportOriginalParameterTest, ValuesAtCreationAndNoConversion) {
  std::shared_ptr<Object> p = NewObject(u"ReportOriginalParameter");
  const std::pair<const char16_t*, const char*> expected[] = {
      {u"ReportParameterDefinitionRef", "Integer:0"}, {u"ReportRef", "Integer:0"},
      {u"ParameterName", "String:"},                  {u"ParameterPassName", "String:"},
      {u"ParameterDefaultValue", "String:"},          {u"ParameterValueType", "Long:0"},
      {u"ParameterOrder", "Integer:0"},               {u"ParameterPrompt", "String:"},
  };
  for (const auto& [name, shown] : expected) {
    SCOPED_TRACE(ToUtf8(name));
    EXPECT_EQ(Shown(GetOf(p, name)), shown);
  }
  PutOf(p, u"ParameterName", Variant(u"O''Brien"));
  EXPECT_EQ(Shown(GetOf(p, u"ParameterName")), "String:O''Brien");
}

// This ParameterValue shares its name with the one of ReportParameter but not its rules: " v "
// keeps its spaces, and the doubled quote in the key stays doubled.
TEST(ReportPageInstanceTpParamTest, PlainPair) {
  std::shared_ptr<Object> p = NewObject(u"ReportPageInstanceTpParam");
  EXPECT_EQ(Shown(GetOf(p, u"ParameterKey")), "String:");
  EXPECT_EQ(Shown(GetOf(p, u"ParameterValue")), "String:");
  PutOf(p, u"ParameterKey", Variant(u"it''s"));
  PutOf(p, u"ParameterValue", Variant(u" v "));
  EXPECT_EQ(Shown(GetOf(p, u"ParameterKey")), "String:it''s");
  EXPECT_EQ(Shown(GetOf(p, u"ParameterValue")), "String: v ");
}

// The two methods are opposites for whole pairs: one doubles each quote, the other halves each
// pair. A quote without a partner has nothing to be halved with, so a single one stays as it is.
TEST(HelperTest, Conversions) {
  std::shared_ptr<Object> helper = NewObject(u"Helper");
  struct Case {
    const char16_t* method;
    const char16_t* in;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"returnSQLFriendlyString", u"", u""},
      {u"returnSQLFriendlyString", u"it's", u"it''s"},
      {u"returnSQLFriendlyString", u"''", u"''''"},
      {u"returnDisplayFriendlyStringFromSQL", u"it''s", u"it's"},
      {u"returnDisplayFriendlyStringFromSQL", u"'''", u"''"},
      {u"returnDisplayFriendlyStringFromSQL", u"''''", u"''"},
      {u"returnDisplayFriendlyStringFromSQL", u"", u""},
      {u"returnDisplayFriendlyStringFromSQL", u"'", u"'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.method) + " " + ToUtf8(c.in));
    // The arguments need a name of their own because they are looked at again after the call.
    std::vector<Variant> args{Variant(c.in)};
    EXPECT_EQ(Shown(CallByName(helper, c.method, CallKind::kMethod, args)), "String:" + ToUtf8(c.out));
    // By value: the argument is not written back.
    EXPECT_EQ(Shown(args[0]), "String:" + ToUtf8(c.in));
  }
}

}  // namespace
}  // namespace tarnbeck::testing
