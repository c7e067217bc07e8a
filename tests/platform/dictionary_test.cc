/*
 * Exercises a dictionary that maps Variant keys to Variant items and lists both in insertion
 * order. The tests fill it through Add or SetItem, then compare look-ups, counts, listings and the
 * error numbers of refused calls: 5 for an absent key, 457 for a duplicate and 13 for a key of an
 * unusable kind. Listings are compared as text, so items of different types fit in one expected
 * vector.
 */
#include "tarnbeck/dictionary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/error_of.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"

namespace tarnbeck {
namespace {

using testing::ErrorNumberOf;

// Keeps the order of the input, so a comparison also checks the order of the entries; an int16_t 2
// appears as u"2".
std::vector<std::u16string> TextsOf(const std::vector<Variant>& values) {
  std::vector<std::u16string> out;
  for (const Variant& v : values) out.push_back(ToTextNullAsEmpty(v));
  return out;
}

TEST(Dictionary, AddItemExistsCount) {
  Dictionary d;
  EXPECT_EQ(d.Count(), 0);
  // u"b" goes in before u"a", so the listings below can tell insertion order from sorted order.
  d.Add(Variant(u"b"), Variant(int16_t{2}));
  d.Add(Variant(u"a"), Variant(u"one"));
  EXPECT_EQ(d.Count(), 2);
  EXPECT_TRUE(d.Exists(Variant(u"a")));
  EXPECT_FALSE(d.Exists(Variant(u"A"))) << "letter case counts";
  EXPECT_EQ(d.Item(Variant(u"a")).string(), u"one");
  // Reading an absent key raises error 5 and does not create an entry; the count is still 2
  // further down.
  EXPECT_EQ(ErrorNumberOf([&] { d.Item(Variant(u"A")); }), 5);
  EXPECT_EQ(ErrorNumberOf([&] { d.Add(Variant(u"a"), Variant()); }), 457);
  EXPECT_EQ(d.Count(), 2) << "a refused Add changes nothing";
  EXPECT_EQ(TextsOf(d.Keys()), (std::vector<std::u16string>{u"b", u"a"}));
  EXPECT_EQ(TextsOf(d.Items()), (std::vector<std::u16string>{u"2", u"one"}));
}

// Numbers match by value whatever their width, so int16_t 5, int32_t 5 and 5.0 are one key, and
// 0.0 equals -0.0 although their bits differ. Booleans, dates, strings, Empty and Null are kinds
// of their own: True does not match -1, nor a date with serial 5 the number 5.0.
TEST(Dictionary, KeyIdentity) {
  struct Case {
    Variant first, second;
    bool same_key;
  } cases[] = {
      {Variant(int16_t{5}), Variant(int32_t{5}), true},
      {Variant(int16_t{5}), Variant(5.0), true},
      {Variant(uint8_t{5}), Variant(int32_t{5}), true},
      {Variant(0.0), Variant(-0.0), true},
      {Variant(5.5), Variant(int32_t{5}), false},
      {Variant(int16_t{5}), Variant(u"5"), false},
      {Variant(int16_t{-1}), Variant(true), false},
      {Variant(int16_t{0}), Variant(false), false},
      {Variant(true), Variant(true), true},
      {Variant(true), Variant(false), false},
      {Variant(Date{5}), Variant(5.0), false},
      {Variant(Date{5}), Variant(Date{5}), true},
      {Variant(), Variant::Null(), false},
      {Variant(), Variant(u""), false},
      {Variant(), Variant(int16_t{0}), false},
      {Variant(), Variant(), true},
      {Variant::Null(), Variant::Null(), true},
      {Variant(u"abc"), Variant(u"abc"), true},
      {Variant(u"abc"), Variant(u"abc "), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    Dictionary d;
    d.Add(cases[i].first, Variant(u"first"));
    EXPECT_EQ(d.Exists(cases[i].second), cases[i].same_key);
    // Exists and Add have to agree on identity. 0 means that no error was raised, which also shows
    // that the Exists call just before did not insert the key.
    EXPECT_EQ(ErrorNumberOf([&] { d.Add(cases[i].second, Variant(u"second")); }), cases[i].same_key ? 457 : 0);
    EXPECT_EQ(d.Count(), cases[i].same_key ? 1 : 2);
  }
}

TEST(Dictionary, KeysKeepTheirKind) {
  Dictionary d;
  d.Add(Variant(int16_t{5}), Variant());
  // 5.0 finds the entry stored under int16_t 5. The item is replaced but the stored key stays as
  // first added, so its type is still kInteger.
  d.SetItem(Variant(5.0), Variant(u"x"));
  ASSERT_EQ(d.Count(), 1);
  EXPECT_EQ(d.Keys()[0].type(), VarType::kInteger);
  EXPECT_EQ(d.Item(Variant(int32_t{5})).string(), u"x");
}

TEST(Dictionary, ObjectAndMissingKeysAreRefused) {
  Dictionary d;
  EXPECT_EQ(ErrorNumberOf([&] { d.Add(Variant::Missing(), Variant()); }), 13);
  EXPECT_EQ(ErrorNumberOf([&] { d.Add(Variant::Nothing(), Variant()); }), 13);
  // Even a mere query with such a key raises an error instead of answering false.
  EXPECT_EQ(ErrorNumberOf([&] { d.Exists(Variant::Missing()); }), 13);
  EXPECT_EQ(ErrorNumberOf([&] { d.SetItem(Variant::Nothing(), Variant()); }), 13);
  EXPECT_EQ(d.Count(), 0);
}

TEST(Dictionary, SetItemReplacesOrAppends) {
  Dictionary d;
  d.Add(Variant(u"a"), Variant(int16_t{1}));
  d.Add(Variant(u"b"), Variant(int16_t{2}));
  // Replacing an item leaves its key in place, so u"a" stays first; the new key u"c" goes to the
  // end.
  d.SetItem(Variant(u"a"), Variant(int16_t{10}));
  d.SetItem(Variant(u"c"), Variant(int16_t{3}));
  EXPECT_EQ(TextsOf(d.Keys()), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_EQ(TextsOf(d.Items()), (std::vector<std::u16string>{u"10", u"2", u"3"}));
}

TEST(Dictionary, RemoveKeepsOrderAcrossCompaction) {
  Dictionary d;
  for (int i = 0; i < 10; ++i) d.Add(Variant(int32_t{i}), Variant(int32_t{i * 10}));
  // The keys are 0 to 9, so 10 is absent.
  EXPECT_EQ(ErrorNumberOf([&] { d.Remove(Variant(int32_t{10})); }), 5);
  // Removing most entries compacts the slots; order and look-ups stay right throughout.
  for (int i : {0, 2, 4, 6, 8, 9}) {
    d.Remove(Variant(int32_t{i}));
    EXPECT_FALSE(d.Exists(Variant(int32_t{i})));
  }
  EXPECT_EQ(d.Count(), 4);
  EXPECT_EQ(TextsOf(d.Keys()), (std::vector<std::u16string>{u"1", u"3", u"5", u"7"}));
  EXPECT_EQ(TextsOf(d.Items()), (std::vector<std::u16string>{u"10", u"30", u"50", u"70"}));
  EXPECT_EQ(ToInt32(d.Item(Variant(int32_t{7}))), 70);
  // A key that was removed counts as new: 0 was first at the start and is now last.
  d.Add(Variant(int32_t{0}), Variant(u"again"));
  EXPECT_EQ(TextsOf(d.Keys()), (std::vector<std::u16string>{u"1", u"3", u"5", u"7", u"0"}));
  EXPECT_EQ(ErrorNumberOf([&] { d.Remove(Variant(int32_t{9})); }), 5);
  d.RemoveAll();
  EXPECT_EQ(d.Count(), 0);
  EXPECT_TRUE(d.Keys().empty());
  // Key 1 was present until RemoveAll, so this Add would raise 457 if the key index had kept it.
  d.Add(Variant(int32_t{1}), Variant());
  EXPECT_EQ(d.Count(), 1);
}

TEST(Dictionary, NullAndEmptyKeys) {
  Dictionary d;
  d.Add(Variant::Null(), Variant(u"null"));
  d.Add(Variant(), Variant(u"empty"));
  EXPECT_EQ(d.Item(Variant::Null()).string(), u"null");
  EXPECT_EQ(d.Item(Variant()).string(), u"empty");
  // Null and Empty are separate entries, so removing one leaves the other.
  d.Remove(Variant::Null());
  EXPECT_FALSE(d.Exists(Variant::Null()));
  EXPECT_TRUE(d.Exists(Variant()));
}

}  // namespace
}  // namespace tarnbeck
