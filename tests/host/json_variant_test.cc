// Argument encodings of page scripts and the typed form the runner prints.
#include "host/json_variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/page_script.h"
#include "tarnbeck/error.h"
#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/regional.h"
#include "tarnbeck/text.h"

namespace tarnbeck::host {
namespace {

using nlohmann::json;

// Checks the conversion between a page script's JSON and a Variant in both directions, comparing
// exact text against tables of cases. Accepted encodings are decoded and printed again, while
// refused ones are caught as Error and compared by number, source and description. The fixture
// holds what these tests share: a fixed regional style, one named object and the resolver that
// finds it. Kind names are tested without the fixture, since they need none of this.
class JsonVariantTest : public ::testing::Test {
 protected:
  // The style decides how a slashed date is read, so it is pinned before each test: under kUK,
  // 31/01/2024 is 31 January.
  void SetUp() override { SetRegionalStyleOverride(RegionalStyle::kUK); }
  // The override is not tied to the fixture's lifetime, so without this call it would carry over
  // into later tests in the same process.
  void TearDown() override { ClearRegionalStyleOverride(); }

  // The typed line form of what `encoding` decodes to.
  std::string Decoded(const std::string& encoding) {
    // A full round trip, so a row fails if either decoding or printing goes wrong.
    return FormatJsonLine(VariantToJson(VariantFromJson(json::parse(encoding), resolve_)));
  }

  std::shared_ptr<MemoryHostDictionary> texts_ = std::make_shared<MemoryHostDictionary>();
  // Captures this to reach texts_, so the resolver must not outlive the fixture.
  ObjectResolver resolve_ = [this](const std::string& name) -> std::shared_ptr<Object> {
    if (name == "texts") {
      return texts_;
    }
    // This number differs from the kInvalidArgument expected for bad encodings, so a test can tell
    // which side refused.
    throw Error(err::kObjectRequired, u"unknown " + FromUtf8(name), std::u16string(kPageScriptSource));
  };
};

// Bare JSON values take their kind from how they are written, while typed objects convert their
// value to the kind they name.
TEST_F(JsonVariantTest, DecodesEveryEncoding) {
  struct Case {
    const char* encoding;
    const char* typed;
  };
  // A whole number is a Long while it fits 32 signed bits and a Double beyond: 2147483647 stays
  // Long, 2147483648 becomes 2147483648.0. A decimal point or exponent gives a Double even for a
  // whole value, as with 2.0 and 1e3. In typed values, true as a Long is -1, 7 as a Boolean is
  // true and 2.5 as an Integer is 2. A Date of 0 is 1899-12-30, and a date without a time prints
  // midnight.
  const Case cases[] = {
      {R"("text")", R"({"type": "String", "value": "text"})"},
      {R"("")", R"({"type": "String", "value": ""})"},
      {R"("caf\u00e9 \ud83d\ude00")", "{\"type\": \"String\", \"value\": \"caf\xc3\xa9 \xf0\x9f\x98\x80\"}"},
      {"5", R"({"type": "Long", "value": 5})"},
      {"-2147483648", R"({"type": "Long", "value": -2147483648})"},
      {"2147483647", R"({"type": "Long", "value": 2147483647})"},
      {"2147483648", R"({"type": "Double", "value": 2147483648.0})"},
      {"-2147483649", R"({"type": "Double", "value": -2147483649.0})"},
      {"18446744073709551615", R"({"type": "Double", "value": 1.8446744073709552e+19})"},
      {"1.5", R"({"type": "Double", "value": 1.5})"},
      {"2.0", R"({"type": "Double", "value": 2.0})"},
      {"1e3", R"({"type": "Double", "value": 1000.0})"},
      {"true", R"({"type": "Boolean", "value": true})"},
      {"false", R"({"type": "Boolean", "value": false})"},
      {"null", R"({"type": "Null", "value": null})"},
      {R"({"missing": true})", R"({"type": "Missing"})"},
      {R"({"object": "texts"})", R"({"type": "Object", "value": "Dictionary"})"},
      {R"({"object": null})", R"({"type": "Object", "value": null})"},
      {R"({"type": "Empty"})", R"({"type": "Empty"})"},
      {R"({"type": "Null"})", R"({"type": "Null", "value": null})"},
      {R"({"type": "Null", "value": null})", R"({"type": "Null", "value": null})"},
      {R"({"type": "Missing"})", R"({"type": "Missing"})"},
      {R"({"type": "Object", "value": null})", R"({"type": "Object", "value": null})"},
      {R"({"type": "Integer", "value": -32768})", R"({"type": "Integer", "value": -32768})"},
      {R"({"type": "Integer", "value": "12"})", R"({"type": "Integer", "value": 12})"},
      {R"({"type": "Integer", "value": 2.5})", R"({"type": "Integer", "value": 2})"},
      {R"({"type": "Byte", "value": 255})", R"({"type": "Byte", "value": 255})"},
      {R"({"type": "Long", "value": true})", R"({"type": "Long", "value": -1})"},
      {R"({"type": "Double", "value": 3})", R"({"type": "Double", "value": 3.0})"},
      {R"({"type": "Boolean", "value": "False"})", R"({"type": "Boolean", "value": false})"},
      {R"({"type": "Boolean", "value": 7})", R"({"type": "Boolean", "value": true})"},
      {R"({"type": "String", "value": 42})", R"({"type": "String", "value": "42"})"},
      {R"({"type": "String", "value": 1.5})", R"({"type": "String", "value": "1.5"})"},
      {R"({"type": "String", "value": true})", R"({"type": "String", "value": "True"})"},
      {R"({"type": "Date", "value": "2024-01-31T10:15:00"})", R"({"type": "Date", "value": "2024-01-31T10:15:00"})"},
      {R"({"type": "Date", "value": "2024-02-29"})", R"({"type": "Date", "value": "2024-02-29T00:00:00"})"},
      {R"({"type": "Date", "value": "31/01/2024"})", R"({"type": "Date", "value": "2024-01-31T00:00:00"})"},
      {R"({"type": "Date", "value": "31/01/2024 23:59:59"})", R"({"type": "Date", "value": "2024-01-31T23:59:59"})"},
      {R"({"type": "Date", "value": 0})", R"({"type": "Date", "value": "1899-12-30T00:00:00"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    // Compares the whole string, so key order, spacing and the trailing .0 of a whole Double are
    // part of the expected form.
    EXPECT_EQ(Decoded(c.encoding), c.typed);
  }
}

TEST_F(JsonVariantTest, DateTextFollowsTheRegionalStyle) {
  // Replaces the kUK style from SetUp for this test, so the month now comes first and 01/31/2024
  // is 31 January.
  SetRegionalStyleOverride(RegionalStyle::kUS);
  EXPECT_EQ(Decoded(R"({"type": "Date", "value": "01/31/2024"})"), R"({"type": "Date", "value": "2024-01-31T00:00:00"})");
  // Year-first text must read the same under either style.
  EXPECT_EQ(Decoded(R"({"type": "Date", "value": "2024-01-31T10:15:00"})"),
            R"({"type": "Date", "value": "2024-01-31T10:15:00"})");
}

// Every refusal carries the same error number, so the description alone tells a script's writer
// what was wrong.
TEST_F(JsonVariantTest, RefusesBadEncodingsWithErrorFive) {
  struct Case {
    const char* encoding;
    const char* description;
  };
  // The rows go from wrong shapes and keys to values that do not convert. Several sit one step
  // past a limit: 32768 after Integer's 32767, 256 after Byte's 255, 2147483648 after Long's
  // 2147483647. In conversion messages a text keeps its quotes and a number has none.
  const Case cases[] = {
      {"[1, 2]", "an array is not an argument value"},
      {"{}",
       R"(an object value is {"type": KIND, "value": V}, {"missing": true} or {"object": NAME}; found an empty object)"},
      {R"({"value": 1})",
       R"(an object value is {"type": KIND, "value": V}, {"missing": true} or {"object": NAME}; found the keys 'value')"},
      {R"({"missing": true, "object": "texts"})",
       R"(an object value is {"type": KIND, "value": V}, {"missing": true} or {"object": NAME}; found the keys 'missing', 'object')"},
      {R"({"missing": false})", R"({"missing": ...} takes only true)"},
      {R"({"missing": 1})", R"({"missing": ...} takes only true)"},
      {R"({"object": 5})", R"({"object": NAME} takes the name of an object, not a number)"},
      {R"({"type": "Int", "value": 1})",
       "unknown type 'Int' (the types are Empty, Null, Boolean, Byte, Integer, Long, Double, Date, String, Object, "
       "Missing)"},
      {R"({"type": "long", "value": 1})",
       "unknown type 'long' (the types are Empty, Null, Boolean, Byte, Integer, Long, Double, Date, String, Object, "
       "Missing)"},
      {R"({"type": 3})",
       R"("type" must be a kind name (Empty, Null, Boolean, Byte, Integer, Long, Double, Date, String, Object, Missing), not a number)"},
      {R"({"type": "Long", "value": 1, "comment": "x"})",
       R"(unexpected key 'comment' in a typed value (its keys are "type" and "value"))"},
      {R"({"type": "Long"})", R"(the type Long needs a "value")"},
      {R"({"type": "Long", "value": null})", "the value of a Long must be a string, a number or a boolean, not null"},
      {R"({"type": "String", "value": ["a"]})",
       "the value of a String must be a string, a number or a boolean, not an array"},
      {R"({"type": "Date", "value": {"type": "Date"}})",
       "the value of a Date must be a string, a number or a boolean, not an object"},
      {R"({"type": "Empty", "value": 1})", R"(the type Empty takes no "value")"},
      {R"({"type": "Missing", "value": true})", R"(the type Missing takes no "value")"},
      {R"({"type": "Null", "value": 0})", R"(the type Null takes no "value" but null)"},
      {R"({"type": "Object", "value": "texts"})",
       R"(the type Object takes only the value null (Nothing); name an object with {"object": NAME})"},
      {R"({"type": "Object"})",
       R"(the type Object takes only the value null (Nothing); name an object with {"object": NAME})"},
      {R"({"type": "Integer", "value": 32768})", "32768 does not convert to Integer: Overflow"},
      {R"({"type": "Byte", "value": 256})", "256 does not convert to Byte: Overflow"},
      {R"({"type": "Byte", "value": -1})", "-1 does not convert to Byte: Overflow"},
      {R"({"type": "Long", "value": 2147483648})", "2147483648 does not convert to Long: Overflow"},
      {R"({"type": "Long", "value": "twelve"})", R"("twelve" does not convert to Long: Type mismatch)"},
      {R"({"type": "Boolean", "value": "yes"})", R"("yes" does not convert to Boolean: Type mismatch)"},
      {R"({"type": "Date", "value": "31/31/2024"})", R"("31/31/2024" does not convert to Date: Type mismatch)"},
      {R"({"type": "Date", "value": "tomorrow"})", R"("tomorrow" does not convert to Date: Type mismatch)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    try {
      // The result is dropped because only the throw matters. If the call returns, ADD_FAILURE
      // records it and the loop goes on to the next row. Only Error is caught, so a row that is
      // not valid JSON would end the test with the parser's own exception.
      VariantFromJson(json::parse(c.encoding), resolve_);
      ADD_FAILURE() << "decoded";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), err::kInvalidArgument);
      EXPECT_EQ(ToUtf8(error.source()), "page script");
      EXPECT_EQ(ToUtf8(error.description()), c.description);
    }
  }
}

// An error thrown by the resolver reaches the caller with its own number and description, not
// turned into kInvalidArgument.
TEST_F(JsonVariantTest, AnUnknownObjectNameIsTheResolversError) {
  try {
    VariantFromJson(json::parse(R"({"object": "nobody"})"), resolve_);
    ADD_FAILURE() << "decoded";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), err::kObjectRequired);
    EXPECT_EQ(ToUtf8(error.description()), "unknown nobody");
  }
}

// Builds each Variant directly, since values such as NaN have no JSON number to decode from.
TEST_F(JsonVariantTest, TypedFormOfEveryKind) {
  struct Case {
    const char* name;
    Variant value;
    const char* typed;
  };
  // NaN and the infinities print as strings. In a negative date serial the whole part counts days
  // back while the fraction still counts forward as time: -1.25 is the day before 1899-12-30 plus
  // a quarter day, 1899-12-29T06:00:00. Serial 3000000 falls after the year 9999 and prints as a
  // plain number, still typed Date.
  const Case cases[] = {
      {"empty", Variant(), R"({"type": "Empty"})"},
      {"null", Variant::Null(), R"({"type": "Null", "value": null})"},
      {"missing", Variant::Missing(), R"({"type": "Missing"})"},
      {"true", Variant(true), R"({"type": "Boolean", "value": true})"},
      {"false", Variant(false), R"({"type": "Boolean", "value": false})"},
      {"byte", Variant(uint8_t{200}), R"({"type": "Byte", "value": 200})"},
      {"integer", Variant(int16_t{-7}), R"({"type": "Integer", "value": -7})"},
      {"long", Variant(int32_t{123456}), R"({"type": "Long", "value": 123456})"},
      {"double", Variant(0.1), R"({"type": "Double", "value": 0.1})"},
      {"whole double", Variant(-3.0), R"({"type": "Double", "value": -3.0})"},
      {"nan", Variant(std::numeric_limits<double>::quiet_NaN()), R"({"type": "Double", "value": "NaN"})"},
      {"infinity", Variant(std::numeric_limits<double>::infinity()), R"({"type": "Double", "value": "Infinity"})"},
      {"-infinity", Variant(-std::numeric_limits<double>::infinity()), R"({"type": "Double", "value": "-Infinity"})"},
      {"date and time", Variant(MakeDate(2024, 1, 31, 10, 15, 0)), R"({"type": "Date", "value": "2024-01-31T10:15:00"})"},
      {"zero date", Variant(Date{0}), R"({"type": "Date", "value": "1899-12-30T00:00:00"})"},
      {"negative serial", Variant(Date{-1.25}), R"({"type": "Date", "value": "1899-12-29T06:00:00"})"},
      {"year 100", Variant(MakeDate(100, 1, 1)), R"({"type": "Date", "value": "0100-01-01T00:00:00"})"},
      {"out of range", Variant(Date{3e6}), R"({"type": "Date", "value": 3000000.0})"},
      {"string", Variant(u"caf\u00e9"), "{\"type\": \"String\", \"value\": \"caf\xc3\xa9\"}"},
      {"escapes", Variant(u"a\"b\\c\n\t\x01"), R"({"type": "String", "value": "a\"b\\c\n\t\u0001"})"},
      {"lone surrogate", Variant(std::u16string(1, u'\xd800')), R"({"type": "String", "value": "\ud800"})"},  // as a script writes it
      {"object", Variant(std::shared_ptr<Object>(texts_)), R"({"type": "Object", "value": "Dictionary"})"},
      {"nothing", Variant::Nothing(), R"({"type": "Object", "value": null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatJsonLine(VariantToJson(c.value)), c.typed);
  }
}

// A known name returns true and writes its kind through the second argument. Matching is
// case-sensitive, in line with the refusal of 'long' as a type above.
TEST(KindFromNameTest, NamesAreExact) {
  // Starts as a kind that neither successful lookup expects, so the checks on it show that the
  // call wrote it.
  VarType kind = VarType::kEmpty;
  EXPECT_TRUE(KindFromName("Long", kind));
  EXPECT_EQ(kind, VarType::kLong);
  EXPECT_TRUE(KindFromName("Missing", kind));
  EXPECT_EQ(kind, VarType::kMissing);
  EXPECT_FALSE(KindFromName("LONG", kind));
  EXPECT_FALSE(KindFromName("", kind));
}

}  // namespace
}  // namespace tarnbeck::host
