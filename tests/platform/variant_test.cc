/*
 * Checks Variant through tables of values: the name of each listed kind, equality by SameAs, and
 * what copying and moving leave behind. The copy and move test relies on SameAs to compare
 * results, so a fault in SameAs can show up there too. Object values come from SomeObject, which
 * wraps a local int, so reference counts can be watched without a real Object.
 */
#include "tarnbeck/variant.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarnbeck {
namespace {

// The Object class lives in a higher layer; a set reference that is never dereferenced does here.
std::shared_ptr<Object> SomeObject(int& storage) {
  // The deleter does nothing because the int belongs to the calling test, which must keep it alive
  // as long as the pointer is used.
  std::shared_ptr<int> owner(&storage, [](int*) {});
  // The aliasing constructor shares owner's control block. Once owner goes out of scope the
  // returned pointer is the only reference, so use_count starts at 1.
  return std::shared_ptr<Object>(owner, reinterpret_cast<Object*>(&storage));
}

TEST(Variant, TypeNames) {
  struct Case {
    VarType type;
    const char16_t* name;
  } cases[] = {
      {VarType::kEmpty, u"Empty"},   {VarType::kNull, u"Null"},       {VarType::kBoolean, u"Boolean"},
      {VarType::kByte, u"Byte"},     {VarType::kInteger, u"Integer"}, {VarType::kLong, u"Long"},
      {VarType::kDouble, u"Double"}, {VarType::kDate, u"Date"},       {VarType::kString, u"String"},
      {VarType::kObject, u"Object"}, {VarType::kMissing, u"Missing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypeName(c.type), c.name);
  }
}

TEST(Variant, SameAs) {
  int a_storage = 0, b_storage = 0;
  auto a = SomeObject(a_storage);
  auto b = SomeObject(b_storage);
  // Equality needs the same kind as well as the same value: int16 5 differs from int32 5, and the
  // double 1.5 from the Date 1.5. Text is compared with letter case, objects by identity.
  struct Case {
    Variant x, y;
    bool same;
  } cases[] = {
      {Variant(), Variant(), true},
      {Variant::Null(), Variant::Null(), true},
      {Variant::Missing(), Variant::Missing(), true},
      {Variant(), Variant::Null(), false},
      {Variant(true), Variant(true), true},
      {Variant(true), Variant(false), false},
      {Variant(int16_t{5}), Variant(int16_t{5}), true},
      {Variant(int16_t{5}), Variant(int32_t{5}), false},
      {Variant(int32_t{5}), Variant(int32_t{6}), false},
      {Variant(uint8_t{5}), Variant(uint8_t{5}), true},
      {Variant(1.5), Variant(1.5), true},
      {Variant(1.5), Variant(Date{1.5}), false},
      {Variant(Date{1.5}), Variant(Date{1.5}), true},
      {Variant(u"a"), Variant(u"a"), true},
      {Variant(u"a"), Variant(u"A"), false},
      {Variant(a), Variant(a), true},
      {Variant(a), Variant(b), false},
      {Variant::Nothing(), Variant::Nothing(), true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].x.SameAs(cases[i].y), cases[i].same);
    // Swapping the operands checks that the relation is symmetric.
    EXPECT_EQ(cases[i].y.SameAs(cases[i].x), cases[i].same);
  }
}

TEST(Variant, CopyAndMove) {
  int storage = 0;
  auto object = SomeObject(storage);
  std::vector<Variant> values = {Variant(),           Variant::Null(),      Variant(true),
                                 Variant(uint8_t{7}), Variant(int16_t{-3}), Variant(int32_t{1 << 20}),
                                 Variant(2.25),       Variant(Date{3.5}),   Variant(std::u16string(100, u'x')),
                                 Variant(object),     Variant::Missing()};
  for (const Variant& v : values) {
    SCOPED_TRACE(static_cast<int>(v.type()));
    Variant copy(v);
    EXPECT_TRUE(copy.SameAs(v));
    // Starting from a long text makes the assignment replace a value that already owns memory.
    Variant assigned(u"old text that is long enough to allocate");
    assigned = v;
    EXPECT_TRUE(assigned.SameAs(v));
    Variant moved(std::move(copy));
    EXPECT_TRUE(moved.SameAs(v));
    EXPECT_TRUE(copy.IsEmpty()) << "a moved-from variant is Empty";
    Variant move_assigned(int16_t{1});
    move_assigned = std::move(moved);
    EXPECT_TRUE(move_assigned.SameAs(v));
    EXPECT_TRUE(moved.IsEmpty());
  }
  // Self-assignment keeps the value.
  Variant self(u"self");
  Variant& alias = self;
  // Going through a reference assigns the object to itself without the literal form that compilers
  // may warn about.
  self = alias;
  EXPECT_EQ(self.string(), u"self");
  // The object reference is shared, not copied.
  int other_storage = 0;
  auto other = SomeObject(other_storage);
  EXPECT_EQ(other.use_count(), 1);
  {
    Variant holder(other);
    Variant second = holder;
    // The three references are other, holder and second. The move to third passes on second's
    // reference, so the count stays at 3 and falls to 1 when the scope ends.
    EXPECT_EQ(other.use_count(), 3);
    Variant third = std::move(second);
    EXPECT_EQ(other.use_count(), 3);
  }
  EXPECT_EQ(other.use_count(), 1);
}

}  // namespace
}  // namespace tarnbeck
