// CallByName with arguments by parameter name: each placed in its slot from the member table, the
// others omitted, what the member writes back readable by name, and one error for each misuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/contacts_fixture.h"
#include "support/error_of.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/error.h"

namespace tarnbeck::testing {
namespace {

// Calls members of the address class by parameter name through CallByName and compares the outcome
// with what the same call by position gives. A case table feeds name and value pairs into a
// NamedArgs list, the call runs, and either the result, the list itself or the error number is
// checked. The list is both input and output: what the member writes back is read from it after
// the call. The class adds nothing to ContactsTest, whose database and lookup helper the
// write-back test needs.
class NamedCallTest : public ContactsTest {};

// An object of the host's with no member table.
class HostObject final : public Object {
 public:
  // Succeeds for whatever it is asked, so an error in a call by name on this object cannot come
  // from the object; it has to come from the lack of a member table.
  Variant Invoke(std::u16string_view, CallKind, std::span<Variant>) override { return Variant(true); }
  std::u16string_view ClassName() const override { return u"HostObject"; }
};

// The same call by position (the slots the names stand for, Missing between) gives the same result.
TEST_F(NamedCallTest, PlacesEachArgumentInItsSlot) {
  struct Case {
    const char* trace;
    // The names are views of string literals, which outlive the table.
    std::vector<std::pair<std::u16string_view, Variant>> named;
    std::vector<Variant> positional;
  };
  const Case cases[] = {
      {"all, in order",
       {{u"Address1", Variant(u"1 High St")}, {u"Town", Variant(u"Leeds")}, {u"County", Variant(u"West Yorks")}},
       {Variant(u"1 High St"), Variant(u"Leeds"), Variant(u"West Yorks")}},
      {"out of order, other letter case",
       {{u"county", Variant(u"West Yorks")}, {u"ADDRESS1", Variant(u"1 High St")}},
       {Variant(u"1 High St"), Variant::Missing(), Variant(u"West Yorks")}},
      {"only the last", {{u"County", Variant(u"Kent")}}, {Variant::Missing(), Variant::Missing(), Variant(u"Kent")}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    NamedArgs named;
    for (const auto& [name, value] : c.named) named.Set(name, value);
    // A copy, because the cases are const while CallByName takes slots the member may write to.
    std::vector<Variant> positional = c.positional;
    // Both calls get a fresh object, so nothing the first leaves behind can colour the second.
    const Variant by_name =
        CallByName(CreateObject(u"tarnbeck.address"), u"DisplayAddressName", CallKind::kMethod, named);
    const Variant by_position =
        CallByName(CreateObject(u"tarnbeck.address"), u"DisplayAddressName", CallKind::kMethod, positional);
    EXPECT_EQ(by_name.string(), by_position.string());
  }
}

TEST_F(NamedCallTest, WhatTheMemberWritesBackIsReadByName) {
  const long long uk = AddLookup("CTRY", "UK", "United Kingdom");
  // The names differ in letter case from those read back below. sfCountryRef goes in as an empty
  // text and comes out as the lookup's reference in digits, so a reference of 12 would be read as
  // "12".
  NamedArgs args{{u"detailsbitwise", Variant(int16_t{1024})},
                 {u"mandatorybitwise", Variant(int16_t{0})},
                 {u"sfCountryRef", Variant(u"")},
                 {u"sfShowMain", Variant(false)}};
  const Variant html = CallByName(CreateObject(u"tarnbeck.address"), u"BuildAddress", CallKind::kMethod, args);
  EXPECT_TRUE(html.IsString());
  EXPECT_EQ(args[u"SFCOUNTRYREF"].string(), FromUtf8(std::to_string(uk)));
  EXPECT_EQ(args[u"detailsbitwise"].integer(), 1024);  // not written back: as given
  EXPECT_TRUE(args[u"sfTown"].IsMissing());            // not given
}

TEST_F(NamedCallTest, EachMisuseHasItsError) {
  const auto address = CreateObject(u"tarnbeck.address");
  struct Case {
    const char* trace;
    std::shared_ptr<Object> object;
    const char16_t* member;
    CallKind kind;
    std::vector<std::pair<std::u16string_view, Variant>> named;
    int32_t error;
  };
  // A row spoils one thing at a time: DisplayAdressName lacks a "d", Address4 is no parameter of
  // the member, and LastSql is refused for the kind of call, not for its name.
  const Case cases[] = {
      {"no object", nullptr, u"DisplayAddressName", CallKind::kMethod, {}, err::kObjectNotSet},
      {"no such member", address, u"DisplayAdressName", CallKind::kMethod, {}, err::kNotSupported},
      {"no such parameter",
       address,
       u"DisplayAddressName",
       CallKind::kMethod,
       {{u"Address4", Variant(u"x")}},
       err::kNamedArgumentNotFound},
      {"a property assignment", address, u"LastSql", CallKind::kPropertyPut, {}, err::kNotSupported},
      {"a class without a member table",
       std::make_shared<HostObject>(),
       u"Add",
       CallKind::kMethod,
       {},
       err::kNotSupported},
      {"a required argument left out", address, u"GetInitials", CallKind::kMethod, {}, err::kArgumentNotOptional},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    NamedArgs named;
    for (const auto& [name, value] : c.named) named.Set(name, value);
    EXPECT_EQ(ErrorNumberOf([&] { CallByName(c.object, c.member, c.kind, named); }), c.error);
  }
  // A name given twice in one list.
  EXPECT_EQ(ErrorNumberOf([] {
              // The list itself raises the error while it is built, before a call is made; Town
              // and TOWN count as the same name.
              NamedArgs twice{{u"Town", Variant(u"a")}, {u"TOWN", Variant(u"b")}};
            }),
            err::kInvalidArgument);
}

}  // namespace
}  // namespace tarnbeck::testing
