// The catalogue, the context members of address and MailMerge, and the per-thread ModuleState.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "frame/module_state.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/error.h"
#include "tarnbeck/host_dictionary.h"

namespace tarnbeck {
namespace {

// Every test starts from an empty record: ModuleState is never reset by the library itself.
class ContextTest : public ::testing::Test {
 protected:
  // Assigning a default-constructed value replaces all fields at once, but just in the record of
  // the thread that runs the test.
  void SetUp() override { frame::CurrentModuleState() = frame::ModuleState{}; }
  // The second reset lets go of the dictionaries a test stored, so the thread's record does not
  // keep them alive after it.
  void TearDown() override { frame::CurrentModuleState() = frame::ModuleState{}; }

  // Takes the arguments by value so a test can pass a braced list, while Invoke needs a span over
  // writable slots. Whatever a member writes back is lost with this copy.
  static Variant Call(const std::shared_ptr<Object>& object, std::u16string_view member, std::vector<Variant> args) {
    return object->Invoke(member, CallKind::kMethod, args);
  }
};

// The name read back is the class's own spelling, however the identifier was written.
TEST_F(ContextTest, CreatesClassesByIdentifierWithoutRegardToCase) {
  for (std::u16string_view id : {u"tarnbeck.address", u"TARNBECK.ADDRESS", u"Tarnbeck.Address"}) {
    auto object = CreateObject(id);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->ClassName(), u"address");
  }
  EXPECT_EQ(CreateObject(u"tarnbeck.MailMerge")->ClassName(), u"MailMerge");
  // Each creation is a new object.
  EXPECT_NE(CreateObject(u"tarnbeck.address"), CreateObject(u"tarnbeck.address"));
}

TEST_F(ContextTest, UnknownIdentifiersRaise429) {
  // The whole identifier has to match: a class name without its prefix, an empty string and a
  // foreign prefix fail just as an unknown class does.
  for (std::u16string_view id : {u"tarnbeck.nosuch", u"address", u"", u"other.address"}) {
    try {
      CreateObject(id);
      // ADD_FAILURE does not end the test, so the remaining identifiers are still tried.
      ADD_FAILURE() << "created";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), err::kCannotCreateObject);
      // Looks for a fragment of the description, so the words around it may change without
      // breaking the test.
      EXPECT_NE(error.description().find(u"no class is registered"), std::u16string::npos);
    }
  }
}

TEST_F(ContextTest, ContextMembersFillModuleState) {
  auto addr = CreateObject(u"tarnbeck.address");
  auto dictionary = std::make_shared<MemoryHostDictionary>();
  Call(addr, u"SysDebug", {Variant(true)});
  // A number is given where the state holds a flag: 1 is stored as true.
  Call(addr, u"OnErrorOnly", {Variant(int32_t{1})});
  Call(addr, u"RemoteHostIP", {Variant(u"10.1.2.3")});
  Call(addr, u"Connection", {Variant(u"Provider=SQLite;Data Source=x.db")});
  // Text is given where the state holds a number: "7" is stored as 7.
  Call(addr, u"TextID", {Variant(u"7")});
  // The cast settles the pointer type as shared_ptr<Object> before the Variant is built. It still
  // shares ownership with `dictionary`.
  Call(addr, u"appDictShowText", {Variant(std::static_pointer_cast<Object>(dictionary))});
  Call(addr, u"appDictWebConfig", {Variant::Nothing()});

  const frame::ModuleState& state = frame::CurrentModuleState();
  EXPECT_TRUE(state.SysDebug);
  EXPECT_TRUE(state.OnErrorOnly);
  EXPECT_EQ(state.RemoteHostIP, u"10.1.2.3");
  EXPECT_EQ(state.ConnectionString, u"Provider=SQLite;Data Source=x.db");
  EXPECT_EQ(state.TextID, 7);
  // A shared reference to the host's object, not a copy; Nothing is stored as it is.
  EXPECT_EQ(state.ShowTextDictionary.get(), static_cast<HostDictionary*>(dictionary.get()));
  EXPECT_EQ(state.WebConfigDictionary, nullptr);

  // Setting an empty string through the member clears the stored one. ApplyConnectionString treats
  // an empty string differently and keeps what is stored.
  Call(addr, u"Connection", {Variant(u"")});
  EXPECT_EQ(frame::CurrentModuleState().ConnectionString, u"");
}

// Both objects write to the one record of the thread, so the last write wins whichever object made
// it: merge sets SysDebug to true, then addr sets it back to false.
TEST_F(ContextTest, MailMergeSharesTheThreadsState) {
  auto merge = CreateObject(u"tarnbeck.MailMerge");
  auto addr = CreateObject(u"tarnbeck.address");
  Call(merge, u"SysDebug", {Variant(true)});
  Call(merge, u"Connection", {Variant(u"dsn")});
  EXPECT_TRUE(frame::CurrentModuleState().SysDebug);
  EXPECT_EQ(frame::CurrentModuleState().ConnectionString, u"dsn");
  Call(addr, u"SysDebug", {Variant(false)});
  EXPECT_FALSE(frame::CurrentModuleState().SysDebug);
  // MailMerge has five context members; the dictionaries are address's alone.
  try {
    // MailMerge does not know the name, so the call ends in kNotSupported.
    Call(merge, u"appDictShowText", {Variant::Nothing()});
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), err::kNotSupported);
  }
}

TEST_F(ContextTest, ModuleStateIsPerThread) {
  frame::CurrentModuleState().ConnectionString = u"main thread";
  std::u16string seen_there = u"unset";
  // The lambda captures by reference, so seen_there must outlive the thread; the join below sees
  // to that.
  std::thread other([&] {
    seen_there = frame::CurrentModuleState().ConnectionString;
    frame::CurrentModuleState().ConnectionString = u"other thread";
  });
  // The join has to come before the checks: it orders the other thread's write to seen_there ahead
  // of the read here.
  other.join();
  // The new thread found an empty string, not "main thread": its record starts from defaults and
  // is not copied from the thread that started it.
  EXPECT_EQ(seen_there, u"");
  EXPECT_EQ(frame::CurrentModuleState().ConnectionString, u"main thread");
}

// The order of the two calls matters. The empty argument yields "stored" and changes nothing;
// "given" is returned and also takes the place of "stored" for later calls.
TEST_F(ContextTest, ConnectionStringRule) {
  frame::CurrentModuleState().ConnectionString = u"stored";
  EXPECT_EQ(frame::ApplyConnectionString(u""), u"stored");
  EXPECT_EQ(frame::ApplyConnectionString(u"given"), u"given");
  EXPECT_EQ(frame::CurrentModuleState().ConnectionString, u"given");
}

TEST_F(ContextTest, DictionariesAreCreatedEmptyOnFirstUse) {
  // The field itself stays null until the accessor of the same name is called, so code that reads
  // the field directly must expect null.
  EXPECT_EQ(frame::CurrentModuleState().ShowTextDictionary, nullptr);
  auto created = frame::ShowTextDictionary();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->Count(), 0);
  // The accessor puts the new dictionary into the thread's record, which is why a second call
  // returns the same pointer.
  EXPECT_EQ(frame::CurrentModuleState().ShowTextDictionary, created);
  EXPECT_EQ(frame::ShowTextDictionary(), created);  // created once
  EXPECT_NE(frame::WebConfigDictionary(), nullptr);
}

TEST_F(ContextTest, LastSqlAndLastErrorProperties) {
  for (std::u16string_view id : {u"tarnbeck.address", u"tarnbeck.MailMerge"}) {
    auto object = CreateObject(id);
    for (std::u16string_view property : {u"LastSql", u"LastError"}) {
      // An empty argument list still needs a named vector, because Invoke takes a span of writable
      // slots.
      std::vector<Variant> none;
      EXPECT_EQ(object->Invoke(property, CallKind::kPropertyGet, none).string(), u"");
      std::vector<Variant> value{Variant(u"SELECT 1")};
      object->Invoke(property, CallKind::kPropertyPut, value);
      EXPECT_EQ(object->Invoke(property, CallKind::kPropertyGet, none).string(), u"SELECT 1");
    }
  }
  auto merge = CreateObject(u"tarnbeck.MailMerge");
  std::vector<Variant> none;
  // Both clear flags are true on a new MailMerge; a host has to switch them off itself.
  EXPECT_TRUE(merge->Invoke(u"clearSqlMergeObj", CallKind::kPropertyGet, none).boolean());
  EXPECT_TRUE(merge->Invoke(u"clearMergeObj", CallKind::kPropertyGet, none).boolean());
  std::vector<Variant> off{Variant(false)};
  merge->Invoke(u"clearMergeObj", CallKind::kPropertyPut, off);
  EXPECT_FALSE(merge->Invoke(u"clearMergeObj", CallKind::kPropertyGet, none).boolean());
}

TEST_F(ContextTest, HostDictionaryByName) {
  auto dictionary = std::make_shared<MemoryHostDictionary>();
  // Holding it as Object leaves only the late-bound route, the one a host takes.
  std::shared_ptr<Object> object = dictionary;
  std::vector<Variant> add{Variant(u"GeneralTitle1"), Variant(u"Title")};
  object->Invoke(u"Add", CallKind::kMethod, add);
  try {
    // The same key again raises an error and does not overwrite; the count of 1 at the end shows
    // that the refused call added no entry.
    object->Invoke(u"Add", CallKind::kMethod, add);
    ADD_FAILURE() << "duplicate added";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), err::kDuplicateKey);
  }
  std::vector<Variant> key{Variant(u"GeneralTitle1")};
  EXPECT_EQ(object->Invoke(u"Item", CallKind::kPropertyGet, key).string(), u"Title");
  EXPECT_TRUE(object->Invoke(u"Exists", CallKind::kMethod, key).boolean());
  // Keys are compared with regard to case, unlike class identifiers: "GeneralTitle1" is stored,
  // "generaltitle1" is not found.
  std::vector<Variant> other_case{Variant(u"generaltitle1")};
  EXPECT_FALSE(object->Invoke(u"Exists", CallKind::kMethod, other_case).boolean());
  std::vector<Variant> none;
  EXPECT_EQ(object->Invoke(u"Count", CallKind::kPropertyGet, none).long_value(), 1);
}

// A dictionary the library knows only by its late-bound members is used through them.
class ForeignDictionary final : public Object {
 public:
  // The names are compared exactly and the call kind is ignored, so the adapter must send "Count",
  // "Exists" and "Item" in just this spelling. Each call is recorded before it is answered, an
  // unknown name included.
  Variant Invoke(std::u16string_view name, CallKind, std::span<Variant> args) override {
    calls.emplace_back(name);
    if (name == u"Count") return Variant(int32_t{1});
    if (name == u"Exists") return Variant(args[0].string() == u"k");
    // Null is a value of its own here, so the test can see that the adapter hands it on unchanged
    // and does not turn it into text.
    if (name == u"Item") return Variant::Null();
    Raise(err::kNotSupported, name);
  }
  std::u16string_view ClassName() const override { return u"Foreign"; }
  std::vector<std::u16string> calls;
};

TEST_F(ContextTest, ForeignHostDictionaryIsAdapted) {
  auto foreign = std::make_shared<ForeignDictionary>();
  // ForeignDictionary derives from Object alone, so it has to be wrapped before it can serve as a
  // HostDictionary.
  auto adapted = AsHostDictionary(foreign);
  EXPECT_EQ(adapted->Count(), 1);
  EXPECT_TRUE(adapted->Exists(u"k"));
  EXPECT_TRUE(adapted->Item(u"k").IsNull());
  // One adapter call makes exactly one late-bound call, in the same order: Item does not ask
  // Exists first.
  EXPECT_EQ(foreign->calls, (std::vector<std::u16string>{u"Count", u"Exists", u"Item"}));
  // Null passes through as null and is not wrapped.
  EXPECT_EQ(AsHostDictionary(nullptr), nullptr);
}

}  // namespace
}  // namespace tarnbeck
