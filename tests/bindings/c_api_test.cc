// The C interface: objects by identifier, calls by name with by-reference slots, every kind both ways,
// the error of the last call, and bad handles, kinds, texts and threads refused without harm.
#include "tarnbeck/c_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bindings/handle_table.h"
#include "support/database_test.h"

namespace tarnbeck::testing {
namespace {

// A variant that clears itself.
struct Slot {
  // Initialises at once, so the destructor has a known state to clear even if the test sets
  // nothing.
  Slot() { tarnbeck_variant_init(&v); }
  // Delegating first means the variant is initialised before the setter replaces its content. The
  // check is an EXPECT because the ASSERT macros return from the function, which a constructor
  // does not allow.
  explicit Slot(const std::string& text) : Slot() {
    EXPECT_EQ(tarnbeck_variant_set_string(&v, text.data(), text.size()), 0);
  }
  // A copy would hold the same text memory or object handle, and both destructors would then give
  // it back.
  Slot(const Slot&) = delete;
  ~Slot() { tarnbeck_variant_clear(&v); }
  // Reads the string member only when the kind says it is the one in use. With another kind it
  // records a failure and returns an empty text, so the test can go on.
  std::string text() const {
    EXPECT_EQ(v.kind, TARNBECK_STRING);
    return v.kind == TARNBECK_STRING ? std::string(v.value.string.data, v.value.string.size) : "";
  }
  tarnbeck_variant v;
};

// The three parts of an error together, so that one comparison checks them all.
struct LastError {
  int32_t number;
  std::string source;
  std::string description;
  bool operator==(const LastError&) const = default;
};
// GoogleTest uses this to print both sides when a comparison fails.
std::ostream& operator<<(std::ostream& out, const LastError& e) {
  return out << e.number << " / " << e.source << " / " << e.description;
}
// Copies the texts into strings of its own, because the next call into the library replaces the
// last error.
LastError Last() {
  return {tarnbeck_last_error_number(), tarnbeck_last_error_source(), tarnbeck_last_error_description()};
}

// The caller owns the returned handle and must release it, or the fixture's count fails. After a
// failed creation the handle is 0.
tarnbeck_object Create(const char* identifier) {
  tarnbeck_object object = 0;
  EXPECT_EQ(tarnbeck_create(identifier, &object), 0) << tarnbeck_last_error_description();
  return object;
}

// Calls `name` with `args` (each a variant), returns the error number.
int32_t Call(tarnbeck_object object, const char* name, std::vector<tarnbeck_variant>& args, tarnbeck_variant* result,
             tarnbeck_call_kind kind = TARNBECK_METHOD) {
  // Passes the vector's own elements, not copies, so whatever the member writes back is visible in
  // `args` afterwards.
  return tarnbeck_invoke(object, name, kind, args.data(), args.size(), result);
}

// Each variant owns its text once set, and the vector will not free it, so the caller hands the
// result to ClearAll.
std::vector<tarnbeck_variant> Strings(const std::vector<std::string>& texts) {
  std::vector<tarnbeck_variant> args(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    tarnbeck_variant_init(&args[i]);
    EXPECT_EQ(tarnbeck_variant_set_string(&args[i], texts[i].data(), texts[i].size()), 0);
  }
  return args;
}

// Taken by reference, so the caller's variants themselves are emptied.
void ClearAll(std::vector<tarnbeck_variant>& args) {
  for (tarnbeck_variant& arg : args) {
    tarnbeck_variant_clear(&arg);
  }
}

// Adds a leak check to the database fixture: the number of live handles must be the same after a
// test as before it.
class CApiTest : public DatabaseTest {
 protected:
  explicit CApiTest(WithDemo demo = WithDemo::kNo) : DatabaseTest(demo) {}
  // Runs after the test body has returned, when the Slots local to it have already cleared
  // themselves, so only handles that were really left behind are counted.
  void TearDown() override {
    // Every handle a test was given has been given back.
    EXPECT_EQ(bindings::HandleCount(), handles_before_);
    DatabaseTest::TearDown();
  }
  // Initialised with the fixture, before the test body runs. The check is against this starting
  // count and does not assume zero.
  size_t handles_before_ = bindings::HandleCount();
};

TEST_F(CApiTest, CallsByNameWriteBackIntoTheSlotsAndReachTheDatabase) {
  // The upper-case prefix is deliberate input: other tests write tarnbeck.address, and both
  // spellings must find the class.
  tarnbeck_object addr = Create("TARNBECK.address");
  Slot result;
  std::vector<tarnbeck_variant> person = Strings({"Mr", "John", "Smith"});
  ASSERT_EQ(Call(addr, "AddIndividual", person, &result.v), 0) << tarnbeck_last_error_description();
  ASSERT_EQ(result.v.kind, TARNBECK_LONG);
  // Copied out because `result` is reused for the next call.
  const int32_t individual = result.v.value.long_value;
  EXPECT_EQ(db().Rows("SELECT individual_ref, title, forenames, surname FROM individual"),
            (std::vector<std::vector<std::string>>{{std::to_string(individual), "Mr", "John", "Smith"}}));
  ClearAll(person);

  // InsertIndividualAddress(individualRef, Display, Differentiator, Address1, Address2, Address3, Town):
  // the empty display name is built and written back; the slots it leaves alone keep their memory.
  std::vector<tarnbeck_variant> args = Strings({"", "", "", "1 High Street", "", "", "Leeds"});
  // Replaces the empty text that Strings put there, as the reference is a number.
  tarnbeck_variant_set_long(&args[0], individual);
  // Kept to compare after the call: an equal pointer shows that an unchanged slot was neither
  // freed nor allocated again, which comparing the text could not show.
  const char* address1 = args[3].value.string.data;
  ASSERT_EQ(Call(addr, "InsertIndividualAddress", args, &result.v), 0) << tarnbeck_last_error_description();
  EXPECT_EQ(Last(), (LastError{0, "", ""}));
  ASSERT_EQ(result.v.kind, TARNBECK_LONG);
  EXPECT_EQ(args[0].kind, TARNBECK_LONG);
  ASSERT_EQ(args[1].kind, TARNBECK_STRING);
  // Only the parts that have text are joined; the blank differentiator and address lines add no
  // commas.
  EXPECT_EQ(std::string(args[1].value.string.data), "1 High Street, Leeds");
  EXPECT_EQ(args[3].value.string.data, address1);
  EXPECT_EQ(db().Rows("SELECT location_ref, display_name, address1, town FROM location"),
            (std::vector<std::vector<std::string>>{
                {std::to_string(result.v.value.long_value), "1 High Street, Leeds", "1 High Street", "Leeds"}}));
  ClearAll(args);

  // A property put takes its value last; a get reads it back.
  std::vector<tarnbeck_variant> put = Strings({"note"});
  std::vector<tarnbeck_variant> none;
  EXPECT_EQ(Call(addr, "LastError", put, nullptr, TARNBECK_PROPERTY_PUT), 0);
  // Spelled in lower case here and in mixed case for the put, so member names must match without
  // regard to case.
  EXPECT_EQ(Call(addr, "lasterror", none, &result.v, TARNBECK_PROPERTY_GET), 0);
  EXPECT_EQ(result.text(), "note");
  ClearAll(put);

  Slot name;
  EXPECT_EQ(tarnbeck_class_name(addr, &name.v), 0);
  EXPECT_EQ(name.text(), "address");
  EXPECT_EQ(tarnbeck_release(addr), 0);
}

// Every kind goes into the host's dictionary and comes back unchanged: the conversions both ways.
TEST_F(CApiTest, EveryKindRoundTrips) {
  tarnbeck_object dict = Create("host.Dictionary");
  tarnbeck_object addr = Create("tarnbeck.address");
  // The setters are plain function pointers, so their lambdas can capture nothing. The object to
  // store is therefore handed to each of them, and all but one ignore it.
  struct Case {
    const char* label;
    void (*set)(tarnbeck_variant*, tarnbeck_object);
  };
  const Case cases[] = {
      {"empty", [](tarnbeck_variant* v, tarnbeck_object) { tarnbeck_variant_init(v); }},
      {"null", [](tarnbeck_variant* v, tarnbeck_object) { tarnbeck_variant_set_null(v); }},
      {"true", [](tarnbeck_variant* v, tarnbeck_object) { tarnbeck_variant_set_boolean(v, 7); }},
      {"false", [](tarnbeck_variant* v, tarnbeck_object) { tarnbeck_variant_set_boolean(v, 0); }},
      {"byte", [](tarnbeck_variant* v, tarnbeck_object) { tarnbeck_variant_set_byte(v, 255); }},
      {"integer", [](tarnbeck_variant* v, tarnbeck_object) { tarnbeck_variant_set_integer(v, -32768); }},
      {"long", [](tarnbeck_variant* v, tarnbeck_object) { tarnbeck_variant_set_long(v, 2147483647); }},
      {"double", [](tarnbeck_variant* v, tarnbeck_object) { tarnbeck_variant_set_double(v, -0.125); }},
      {"infinity", [](tarnbeck_variant* v, tarnbeck_object) { tarnbeck_variant_set_double(v, INFINITY); }},
      {"date", [](tarnbeck_variant* v, tarnbeck_object) { tarnbeck_variant_set_date(v, 46000.75); }},
      {"text",
       [](tarnbeck_variant* v, tarnbeck_object) {
         // Holds UTF-8 sequences of two, three and four bytes. The four-byte one needs a surrogate
         // pair in UTF-16, so it tests the conversion in both directions.
         const char text[] = "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
         // Takes one off the array size to leave out the terminator, which would otherwise be sent
         // as a NUL character and refused.
         tarnbeck_variant_set_string(v, text, sizeof text - 1);
       }},
      {"empty text", [](tarnbeck_variant* v, tarnbeck_object) { tarnbeck_variant_set_string(v, nullptr, 0); }},
      {"object", [](tarnbeck_variant* v, tarnbeck_object o) { tarnbeck_variant_set_object(v, o); }},
      {"nothing", [](tarnbeck_variant* v, tarnbeck_object) { tarnbeck_variant_set_object(v, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<tarnbeck_variant> args(2);
    tarnbeck_variant_init(&args[0]);
    tarnbeck_variant_init(&args[1]);
    // The label doubles as the key, so every case needs a different label: the dictionary is
    // shared by all of them and refuses duplicates.
    tarnbeck_variant_set_string(&args[0], c.label, std::strlen(c.label));
    c.set(&args[1], addr);
    ASSERT_EQ(Call(dict, "Add", args, nullptr), 0) << tarnbeck_last_error_description();
    // A shallow copy that shares its text with args[0]. Only `args` is cleared at the end of the
    // case; clearing `key` as well would free that text twice.
    std::vector<tarnbeck_variant> key(args.begin(), args.begin() + 1);
    // Lives for one case, so a handle that comes back in it is released before the next case
    // starts.
    Slot back;
    ASSERT_EQ(Call(dict, "Item", key, &back.v, TARNBECK_PROPERTY_GET), 0) << tarnbeck_last_error_description();
    const tarnbeck_variant& sent = args[1];
    // Must stop the test on a mismatch, because the switch below reads the member of the union
    // that `sent.kind` selects from both variants.
    ASSERT_EQ(back.v.kind, sent.kind);
    // Empty and Null carry no value, so for them the kind check above is the whole test.
    switch (sent.kind) {
      case TARNBECK_BOOLEAN:
        EXPECT_EQ(back.v.value.boolean, sent.value.boolean);
        // Any true value is stored as -1: the case labelled true sets 7 and must still arrive here
        // as -1.
        EXPECT_TRUE(sent.value.boolean == -1 || sent.value.boolean == 0);
        break;
      case TARNBECK_BYTE:
        EXPECT_EQ(back.v.value.byte, sent.value.byte);
        break;
      case TARNBECK_INTEGER:
        EXPECT_EQ(back.v.value.integer, sent.value.integer);
        break;
      case TARNBECK_LONG:
        EXPECT_EQ(back.v.value.long_value, sent.value.long_value);
        break;
      case TARNBECK_DOUBLE:
      case TARNBECK_DATE:
        // Exact equality is right because the number is carried and not computed, and infinity
        // equals itself.
        EXPECT_EQ(back.v.value.number, sent.value.number);
        break;
      case TARNBECK_STRING:
        EXPECT_EQ(back.text(), std::string(sent.value.string.data, sent.value.string.size));
        // The terminator lies just past the counted size, so a C caller may read the text as an
        // ordinary string. This holds for the empty text too, which was set from a null pointer.
        EXPECT_EQ(back.v.value.string.data[back.v.value.string.size], '\0');
        break;
      case TARNBECK_OBJECT:
        // Nothing stays handle 0 and gets no new handle.
        if (sent.value.object == 0) {
          EXPECT_EQ(back.v.value.object, 0u);
        } else {
          // The same object under a handle of its own.
          EXPECT_NE(back.v.value.object, sent.value.object);
          Slot name;
          EXPECT_EQ(tarnbeck_class_name(back.v.value.object, &name.v), 0);
          EXPECT_EQ(name.text(), "address");
        }
        break;
    }
    ClearAll(args);
  }
  // Still succeeds although clearing the object case's variant gave back what that variant held,
  // so putting an object into a variant does not use up the caller's handle.
  EXPECT_EQ(tarnbeck_release(addr), 0);
  EXPECT_EQ(tarnbeck_release(dict), 0);
}

TEST_F(CApiTest, ConversionToText) {
  struct Case {
    const char* label;
    void (*set)(tarnbeck_variant*);
    int32_t error;
    const char* text;
  };
  // A null text marks the cases that must fail. The date's fraction of .5 is noon, which is why a
  // time follows the day.
  const Case cases[] = {
      {"empty", [](tarnbeck_variant* v) { tarnbeck_variant_init(v); }, 0, ""},
      {"true", [](tarnbeck_variant* v) { tarnbeck_variant_set_boolean(v, 1); }, 0, "True"},
      {"long", [](tarnbeck_variant* v) { tarnbeck_variant_set_long(v, -42); }, 0, "-42"},
      {"double", [](tarnbeck_variant* v) { tarnbeck_variant_set_double(v, 2.5); }, 0, "2.5"},
      {"date", [](tarnbeck_variant* v) { tarnbeck_variant_set_date(v, 45658.5); }, 0, "01/01/2025 12:00:00"},
      {"null", [](tarnbeck_variant* v) { tarnbeck_variant_set_null(v); }, 94, nullptr},
      {"missing", [](tarnbeck_variant* v) { tarnbeck_variant_set_missing(v); }, 13, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Slot in;
    c.set(&in.v);
    // Filled beforehand to show that a failed conversion leaves the output as it was. A failed
    // invoke differs: it empties its result.
    Slot out("before");
    EXPECT_EQ(tarnbeck_variant_to_text(&in.v, &out.v), c.error);
    EXPECT_EQ(out.text(), c.text ? c.text : "before");
  }
  Slot self("x");
  tarnbeck_variant_set_integer(&self.v, 12);
  // Input and output are the same variant, so the number must be read before the text takes its
  // place. The Text helper further down relies on this.
  EXPECT_EQ(tarnbeck_variant_to_text(&self.v, &self.v), 0);
  EXPECT_EQ(self.text(), "12");
}

// Errors of members and of the catalogue carry the platform's number, the source and the message; a
// later success clears them. The result is Empty and the slots untouched after a failure.
TEST_F(CApiTest, ErrorsCarryNumberSourceAndDescription) {
  tarnbeck_object dict = Create("host.dictionary");
  tarnbeck_object codes = Create("tarnbeck.Codes");
  std::vector<tarnbeck_variant> pair = Strings({"k", "v"});
  // Stores the key k that the duplicate key case collides with, so this must succeed before the
  // table is run.
  ASSERT_EQ(Call(dict, "Add", pair, nullptr), 0);

  struct Case {
    const char* label;
    tarnbeck_object object;
    const char* member;
    std::vector<std::string> args;
    tarnbeck_call_kind kind;
    LastError error;
  };
  const Case cases[] = {
      {"no such member",
       dict,
       "Nope",
       {},
       TARNBECK_METHOD,
       {438, "tarnbeck", "Object doesn't support this property or method: Dictionary.Nope"}},
      {"wrong count",
       dict,
       "Count",
       {"x"},
       TARNBECK_PROPERTY_GET,
       {450, "tarnbeck",
        "Wrong number of arguments or invalid property assignment: Dictionary.Count takes 0 arguments, 1 given"}},
      {"type mismatch",
       codes,
       "modCode",
       {"x"},
       TARNBECK_METHOD,
       {13, "tarnbeck", "Type mismatch: the code is not a number"}},
      {"duplicate key",
       dict,
       "Add",
       {"k", "w"},
       TARNBECK_METHOD,
       {457, "tarnbeck", "This key is already associated with an element of this collection: k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<tarnbeck_variant> args = Strings(c.args);
    // Starts with a text so that finding Empty later proves the failing call reset it.
    Slot result("stale");
    // The returned number and the stored last error must agree, so both are checked against the
    // same expected value.
    EXPECT_EQ(Call(c.object, c.member, args, &result.v, c.kind), c.error.number);
    EXPECT_EQ(Last(), c.error);
    EXPECT_EQ(result.v.kind, TARNBECK_EMPTY);
    // A refused call must not write back, so every argument still holds the text it was made from.
    for (size_t i = 0; i < args.size(); ++i) {
      EXPECT_EQ(std::string(args[i].value.string.data), c.args[i]);
    }
    ClearAll(args);
  }
  // Any nonzero start value would do: it shows that a failed creation overwrites the handle with
  // 0, so the caller is not left with a stale one.
  tarnbeck_object none = 123;
  EXPECT_EQ(tarnbeck_create("tarnbeck.NoSuchClass", &none), 429);
  EXPECT_EQ(Last(),
            (LastError{429, "tarnbeck", "Cannot create object: no class is registered as 'tarnbeck.NoSuchClass'"}));
  EXPECT_EQ(none, 0u);

  std::vector<tarnbeck_variant> key = Strings({"k"});
  // Follows a failed creation, so the empty error checked next shows that success clears it. It
  // also shows that a result may be declined by passing null.
  EXPECT_EQ(Call(dict, "Exists", key, nullptr), 0);
  EXPECT_EQ(Last(), (LastError{0, "", ""}));
  ClearAll(key);
  ClearAll(pair);
  tarnbeck_release(codes);
  tarnbeck_release(dict);
}

// Null, released and never issued handles, null pointers, unknown kinds and call kinds, malformed
// text and NUL characters: each a clear error, nothing changed, nothing freed twice.
TEST_F(CApiTest, BadHandlesKindsAndTextsAreRefused) {
  tarnbeck_object dict = Create("host.Dictionary");
  // Released at once to obtain a handle that was valid and no longer is.
  tarnbeck_object released = Create("host.Dictionary");
  ASSERT_EQ(tarnbeck_release(released), 0);
  std::vector<tarnbeck_variant> none;
  Slot result;

  struct HandleCase {
    const char* label;
    tarnbeck_object handle;
    int32_t error;
    const char* description;
  };
  // The last handle has all of its upper 32 bits set and draws a shorter description than `dict +
  // 1000`, which is only a small offset from a live handle.
  const HandleCase handles[] = {
      {"nothing", 0, 91, "Object variable or With block variable not set: the object handle is 0 (Nothing)"},
      {"released", released, 91,
       "Object variable or With block variable not set: the handle was released or never issued"},
      {"never issued here", dict + 1000, 91,
       "Object variable or With block variable not set: the handle was released or never issued"},
      {"no such thread", 0xFFFFFFFF00000001ull, 91,
       "Object variable or With block variable not set: the handle was never issued"},
  };
  for (const HandleCase& c : handles) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Call(c.handle, "Count", none, &result.v, TARNBECK_PROPERTY_GET), c.error);
    EXPECT_EQ(Last(), (LastError{c.error, "tarnbeck", c.description}));
    Slot name;
    EXPECT_EQ(tarnbeck_class_name(c.handle, &name.v), c.error);
    Slot holder;
    // Handle 0 is accepted here because Nothing is a proper value for a variant, though it cannot
    // be called. The other handles are refused just as they are in a call.
    EXPECT_EQ(tarnbeck_variant_set_object(&holder.v, c.handle), c.handle == 0 ? 0 : c.error);
  }
  // A second release is an error and frees nothing again, while releasing 0 does nothing and
  // succeeds.
  EXPECT_EQ(tarnbeck_release(released), 91);
  EXPECT_EQ(tarnbeck_release(0), 0);

  // Calls that are not well formed.
  Slot key("k");
  EXPECT_EQ(tarnbeck_invoke(dict, nullptr, TARNBECK_METHOD, nullptr, 0, nullptr), 5);
  EXPECT_EQ(Last().description, "Invalid procedure call or argument: the member name is null");
  // A null array is refused only because the count is 1; the Text helper passes null with a count
  // of 0.
  EXPECT_EQ(tarnbeck_invoke(dict, "Exists", TARNBECK_METHOD, nullptr, 1, nullptr), 5);
  EXPECT_EQ(Last().description, "Invalid procedure call or argument: the argument array is null");
  EXPECT_EQ(tarnbeck_invoke(dict, "Exists", 7, &key.v, 1, nullptr), 5);
  EXPECT_EQ(Last().description, "Invalid procedure call or argument: the call kind 7 is none of method, get and put");
  // The byte C3 announces a two-byte sequence, but the letter i that follows is no continuation
  // byte. The hex escape ends there because i is not a hex digit.
  EXPECT_EQ(tarnbeck_invoke(dict, "Ex\xC3ists", TARNBECK_METHOD, &key.v, 1, nullptr), 5);
  EXPECT_EQ(Last().description, "Invalid procedure call or argument: the member name is not well-formed UTF-8");
  tarnbeck_object out = 5;
  EXPECT_EQ(tarnbeck_create(nullptr, &out), 5);
  EXPECT_EQ(out, 0u);
  // With nowhere to store the handle the call must fail before it creates anything, or the fixture
  // would count a leaked object.
  EXPECT_EQ(tarnbeck_create("host.Dictionary", nullptr), 5);
  EXPECT_EQ(tarnbeck_class_name(dict, nullptr), 5);
  EXPECT_EQ(tarnbeck_variant_to_text(nullptr, &result.v), 5);

  // Slots a caller filled by hand with no known kind or with malformed text.
  struct SlotCase {
    const char* label;
    tarnbeck_variant slot;
    const char* description;
  };
  // These bytes belong to the test, not to the library, so the slots that point at them must not
  // go to tarnbeck_variant_clear. They are not const because the slot's pointer is not.
  static char truncated[] = "\xC3";
  static char surrogate[] = "\xED\xA0\x80";
  static char with_nul[] = "a\0b";
  std::vector<SlotCase> slots(4);
  slots[0] = {"unknown kind", {}, "Invalid procedure call or argument: argument 2 holds no known kind (99)"};
  // Set by hand, since no setter would produce such a kind.
  slots[0].slot.kind = 99;
  slots[1] = {"truncated", {}, "Invalid procedure call or argument: argument 2 is not well-formed UTF-8"};
  slots[1].slot.kind = TARNBECK_STRING;
  // The size ends the text after the lead byte, so its continuation byte is absent.
  slots[1].slot.value.string = {truncated, 1};
  slots[2] = {"encoded surrogate", {}, "Invalid procedure call or argument: argument 2 is not well-formed UTF-8"};
  slots[2].slot.kind = TARNBECK_STRING;
  // The sequence has a valid shape, but UTF-8 forbids encoded surrogates; a check of lead and
  // continuation bytes alone would let it through.
  slots[2].slot.value.string = {surrogate, 3};
  slots[3] = {"NUL", {}, "Invalid procedure call or argument: argument 2 holds a NUL character (U+0000)"};
  slots[3].slot.kind = TARNBECK_STRING;
  // The size of 3 reaches past the NUL, where a length found by searching for the terminator would
  // be 1.
  slots[3].slot.value.string = {with_nul, 3};
  for (SlotCase& c : slots) {
    SCOPED_TRACE(c.label);
    tarnbeck_variant args[2];
    tarnbeck_variant_init(&args[0]);
    tarnbeck_variant_set_string(&args[0], "k", 1);
    args[1] = c.slot;
    // The descriptions count arguments from 1, so args[1] is reported as argument 2.
    EXPECT_EQ(tarnbeck_invoke(dict, "Add", TARNBECK_METHOD, args, 2, nullptr), 5);
    EXPECT_EQ(Last(), (LastError{5, "tarnbeck", c.description}));
    // Only args[0] owns library memory; args[1] borrows the test's bytes or has an unknown kind.
    tarnbeck_variant_clear(&args[0]);
    // The setter refuses the same texts and leaves the variant Empty.
    if (c.slot.kind == TARNBECK_STRING) {
      // Unlike the conversion to text, a refused setter does not keep the old content.
      Slot set("before");
      EXPECT_EQ(tarnbeck_variant_set_string(&set.v, c.slot.value.string.data, c.slot.value.string.size), 5);
      EXPECT_EQ(set.v.kind, TARNBECK_EMPTY);
    }
  }
  Slot size_only;
  // Null is accepted as a text only with size 0, which gives the empty text.
  EXPECT_EQ(tarnbeck_variant_set_string(&size_only.v, nullptr, 3), 5);
  EXPECT_EQ(Last().description, "Invalid procedure call or argument: the text has no text but a size of 3");
  EXPECT_EQ(tarnbeck_variant_set_string(nullptr, "x", 1), 5);

  // Nothing was added by the refused calls.
  EXPECT_EQ(Call(dict, "Count", none, &result.v, TARNBECK_PROPERTY_GET), 0);
  EXPECT_EQ(result.v.kind, TARNBECK_LONG);
  EXPECT_EQ(result.v.value.long_value, 0);
  // A variant set from its own text or object keeps a valid value.
  Slot own("self");
  // The source is the variant's own memory, so the setter must copy it before freeing the old
  // text.
  EXPECT_EQ(tarnbeck_variant_set_string(&own.v, own.v.value.string.data, own.v.value.string.size), 0);
  EXPECT_EQ(own.text(), "self");
  tarnbeck_variant_set_object(&own.v, dict);
  // The handle passed in is the one the variant already holds. Giving the old one back before
  // taking the new would leave nothing to take.
  EXPECT_EQ(tarnbeck_variant_set_object(&own.v, own.v.value.object), 0);
  EXPECT_EQ(tarnbeck_class_name(own.v.value.object, &result.v), 0);
  EXPECT_EQ(result.text(), "Dictionary");
  tarnbeck_release(dict);
}

// An object belongs to its thread: another thread can neither call nor release it, and its own
// thread still can; what a thread never released goes as the thread ends.
TEST_F(CApiTest, ObjectsBelongToTheirThread) {
  tarnbeck_object dict = Create("host.Dictionary");
  LastError call_error{}, release_error{};
  // Starts at a value that the final check refuses, so a thread that stops early cannot pass
  // unnoticed.
  size_t left_in_thread = 99;
  // The thread stores what it saw in variables captured by reference, and the main thread checks
  // them after the join.
  std::thread other([&] {
    tarnbeck_variant result;
    tarnbeck_variant_init(&result);
    tarnbeck_invoke(dict, "Count", TARNBECK_PROPERTY_GET, nullptr, 0, &result);
    // Read before the release that follows, which replaces this thread's last error.
    call_error = Last();
    tarnbeck_release(dict);
    release_error = Last();
    tarnbeck_object own = 0;
    tarnbeck_create("tarnbeck.address", &own);  // never released: the thread's end releases it
    left_in_thread = bindings::HandleCount();
  });
  // Needed before the captured variables are read, and it also ends the thread, which gives up the
  // object it left.
  other.join();
  const LastError wrong{TARNBECK_E_WRONG_THREAD, "tarnbeck",
                        "the object belongs to another thread: an object is used only on the thread that created it"};
  EXPECT_EQ(call_error, wrong);
  EXPECT_EQ(release_error, wrong);
  // One, although the main thread still holds `dict`: the count covers the calling thread's
  // handles only.
  EXPECT_EQ(left_in_thread, 1u);
  // The error was the other thread's: this thread's last error is its own.
  EXPECT_EQ(Last(), (LastError{0, "", ""}));
  std::vector<tarnbeck_variant> none;
  Slot result;
  // Shows that the refused release did not take the object away from its own thread.
  EXPECT_EQ(Call(dict, "Count", none, &result.v, TARNBECK_PROPERTY_GET), 0);
  EXPECT_EQ(tarnbeck_release(dict), 0);
}

// The same, over the demo association's report store.
class CApiDemoTest : public CApiTest {
 protected:
  // Passes the demo choice up through CApiTest, so the handle check applies to these tests as
  // well.
  CApiDemoTest() : CApiTest(WithDemo::kYes) {}

  // A loaded Report of the demo store.
  static tarnbeck_object LoadedReport(int16_t report) {
    // The caller owns this handle and releases it.
    tarnbeck_object object = Create("tarnbeck.Report");
    tarnbeck_variant args[2];
    tarnbeck_variant_init(&args[0]);
    tarnbeck_variant_init(&args[1]);
    tarnbeck_variant_set_integer(&args[0], report);
    tarnbeck_variant_set_string(&args[1], "demo", 4);
    EXPECT_EQ(tarnbeck_invoke(object, "LoadReport", TARNBECK_METHOD, args, 2, nullptr), 0)
        << tarnbeck_last_error_description();
    // The integer in args[0] holds no memory, so only the text needs clearing.
    tarnbeck_variant_clear(&args[1]);
    return object;
  }
  // The property `name` of `object` as text.
  static std::string Text(tarnbeck_object object, const char* name) {
    Slot value;
    // An EXPECT, as an ASSERT cannot be used in a function that returns a value. The name goes
    // into the message because many properties are read through this helper.
    EXPECT_EQ(tarnbeck_invoke(object, name, TARNBECK_PROPERTY_GET, nullptr, 0, &value.v), 0)
        << name << ": " << tarnbeck_last_error_description();
    // Converts in place, so a property of any convertible kind can be compared as text: a Boolean,
    // for instance, reads as False.
    EXPECT_EQ(tarnbeck_variant_to_text(&value.v, &value.v), 0) << name << ": " << tarnbeck_last_error_description();
    return value.text();
  }
  // Walks what the NewEnum property of `collection` returns, giving each item's handle to `visit`.
  template <typename Visit>
  static void Walk(tarnbeck_object collection, Visit&& visit) {
    // Holds the enumerator for the length of the walk and releases it on every way out, including
    // a failed ASSERT.
    Slot items;
    ASSERT_EQ(tarnbeck_invoke(collection, "NewEnum", TARNBECK_PROPERTY_GET, nullptr, 0, &items.v), 0)
        << tarnbeck_last_error_description();
    ASSERT_EQ(items.v.kind, TARNBECK_OBJECT);
    // Reused for each step. The next item replaces the last one and gives its handle back, so
    // `visit` must not keep the handle it is given.
    Slot item;
    int32_t more = 0;
    // The end of the walk is a success with `more` at 0, while an error also ends the loop through
    // the return value.
    while (tarnbeck_next(items.v.value.object, &item.v, &more) == 0 && more) {
      ASSERT_EQ(item.v.kind, TARNBECK_OBJECT);
      visit(item.v.value.object);
    }
    // Tells the two ends apart: after an error the last error would not be empty.
    EXPECT_EQ(Last(), (LastError{0, "", ""}));
  }
};

// A report's page instances and each one's parameters, walked through their enumerators as a host's
// for-each loop does; every item handle goes back with its variant.
TEST_F(CApiDemoTest, EnumeratorsWalkAReportsPageInstancesAndTheirParameters) {
  tarnbeck_object report = LoadedReport(1);
  std::vector<std::string> walked;
  Walk(report, [&](tarnbeck_object page) {
    walked.push_back(Text(page, "ReportPageInstanceRef") + " " + Text(page, "PageName"));
    Slot set;
    // A failure here leaves only this lambda, and the outer walk goes on to the next page.
    ASSERT_EQ(tarnbeck_invoke(page, "ParameterSet", TARNBECK_PROPERTY_GET, nullptr, 0, &set.v), 0);
    // Starts a second walk inside the first, so the two enumerators must keep separate positions.
    Walk(set.v.value.object, [&](tarnbeck_object parameter) {
      walked.push_back("  " + Text(parameter, "ParameterName") + " = " + Text(parameter, "ParameterValue"));
    });
  });
  // Order matters: each page line comes before its own indented parameters, and the two pages list
  // the same four names in different orders.
  EXPECT_EQ(walked, (std::vector<std::string>{
                        "1 Ashby Carrow members",
                        "  Town = Ashby Carrow",
                        "  Joined since = 2018-01-01",
                        "  Include lapsed = False",
                        "  Sort order = Surname",
                        "2 Kirkhallow's members",
                        "  Include lapsed = False",
                        "  Sort order = Surname",
                        "  Town = Kirkhallow",
                        "  Joined since = 2015-01-01",
                    }));
  EXPECT_EQ(tarnbeck_release(report), 0);
}

// An enumerator keeps its items when the collection's handle goes; once done it stays done, and an
// item it handed out outlives it.
TEST_F(CApiDemoTest, AnEnumeratorOutlivesItsCollectionAndStaysDone) {
  tarnbeck_object report = LoadedReport(1);
  Slot items;
  ASSERT_EQ(tarnbeck_invoke(report, "NewEnum", TARNBECK_PROPERTY_GET, nullptr, 0, &items.v), 0);
  // Released before the first step, so every item below comes from the enumerator alone.
  ASSERT_EQ(tarnbeck_release(report), 0);
  const tarnbeck_object enumerator = items.v.value.object;
  // Two slots, so the first page stays held while `item` moves on.
  Slot first, item;
  int32_t more = 0;
  ASSERT_EQ(tarnbeck_next(enumerator, &first.v, &more), 0);
  EXPECT_EQ(more, 1);
  ASSERT_EQ(tarnbeck_next(enumerator, &item.v, &more), 0);
  EXPECT_EQ(more, 1);
  EXPECT_EQ(Text(item.v.value.object, "PageName"), "Kirkhallow's members");
  // Steps past the end twice, because the first call could report the end and the second start
  // again or fail.
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    // Reset to a value the call never reports, so a 0 left by the previous pass cannot satisfy the
    // check.
    more = 7;
    ASSERT_EQ(tarnbeck_next(enumerator, &item.v, &more), 0);
    EXPECT_EQ(more, 0);
    EXPECT_EQ(item.v.kind, TARNBECK_EMPTY);
  }
  // Gives back the enumerator early, leaving `first` as the only variant here that still holds
  // something from the report.
  tarnbeck_variant_clear(&items.v);
  EXPECT_EQ(Text(first.v.value.object, "PageName"), "Ashby Carrow members");
}

// Walking what is no enumerator, or with nowhere to put the item: a clear error, `more` 0 and the
// item Empty; another thread's enumerator is refused and still walks on its own thread.
TEST_F(CApiDemoTest, BadEnumeratorsAreRefused) {
  tarnbeck_object report = LoadedReport(1);
  Slot items;
  ASSERT_EQ(tarnbeck_invoke(report, "NewEnum", TARNBECK_PROPERTY_GET, nullptr, 0, &items.v), 0);
  const tarnbeck_object enumerator = items.v.value.object;
  tarnbeck_object released = Create("host.Dictionary");
  // Leaves a handle that was once valid, for the released case in the table.
  ASSERT_EQ(tarnbeck_release(released), 0);
  struct Case {
    const char* label;
    tarnbeck_object handle;
    LastError error;
  };
  // The last case passes the report itself: a collection has to be asked for its enumerator
  // through NewEnum and cannot be stepped directly.
  const Case cases[] = {
      {"nothing",
       0,
       {91, "tarnbeck", "Object variable or With block variable not set: the enumerator handle is 0 (Nothing)"}},
      {"released",
       released,
       {91, "tarnbeck", "Object variable or With block variable not set: the handle was released or never issued"}},
      {"a collection",
       report,
       {438, "tarnbeck",
        "Object doesn't support this property or method: Report is no enumerator (walk what its NewEnum property "
        "returns)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The item and `more` both start with values that differ from the expected ones, so the checks
    // show that the failing call wrote to them.
    Slot item("before");
    int32_t more = 7;
    EXPECT_EQ(tarnbeck_next(c.handle, &item.v, &more), c.error.number);
    EXPECT_EQ(Last(), c.error);
    EXPECT_EQ(more, 0);
    EXPECT_EQ(item.v.kind, TARNBECK_EMPTY);
  }
  Slot item;
  int32_t more = 7;
  // Even with no place for the item, `more` is set to 0, so a loop that tests only that flag
  // stops.
  EXPECT_EQ(tarnbeck_next(enumerator, nullptr, &more), 5);
  EXPECT_EQ(Last().description, "Invalid procedure call or argument: the place for the item is null");
  EXPECT_EQ(more, 0);
  EXPECT_EQ(tarnbeck_next(enumerator, &item.v, nullptr), 5);
  EXPECT_EQ(Last().description, "Invalid procedure call or argument: the place for more is null");

  LastError other_error{};
  std::thread other([&] {
    tarnbeck_variant stolen;
    tarnbeck_variant_init(&stolen);
    int32_t other_more = 7;
    // Refused before anything is handed over: the item stays Empty, so the thread has nothing to
    // clear.
    tarnbeck_next(enumerator, &stolen, &other_more);
    other_error = Last();
    EXPECT_EQ(other_more, 0);
    EXPECT_EQ(stolen.kind, TARNBECK_EMPTY);
  });
  other.join();
  EXPECT_EQ(other_error.number, TARNBECK_E_WRONG_THREAD);
  // The refused calls moved nothing: the walk starts at the first page instance.
  ASSERT_EQ(tarnbeck_next(enumerator, &item.v, &more), 0);
  // Also shows that the earlier calls with a null pointer did not use up an item.
  ASSERT_EQ(more, 1);
  EXPECT_EQ(Text(item.v.value.object, "PageName"), "Ashby Carrow members");
  EXPECT_EQ(tarnbeck_release(report), 0);
}

}  // namespace
}  // namespace tarnbeck::testing
