/*
 * Exercises an ordered collection whose items are reached by a position counted from 1 or by an
 * optional key. Keys are folded to lower case before they are compared, so a look-up ignores case
 * in ASCII and Latin-1. Removal shifts later items down, and the keys must follow their items to
 * the new positions.
 */
#include "tarnbeck/keyed_collection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/error_of.h"

namespace tarnbeck {
namespace {

using testing::ErrorNumberOf;

// Capitals from U+00C0 to U+00DE move up by 0x20, so U+00C9 becomes U+00E9. U+00DF and U+00FF stay
// as they are, having no capital within Latin-1.
TEST(FoldKey, AsciiAndLatin1) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"ABC xyz 09", u"abc xyz 09"},
      {u"\u00C0\u00C9\u00D6\u00D8\u00DE", u"\u00E0\u00E9\u00F6\u00F8\u00FE"},
      {u"\u00D7", u"\u00D7"},  // multiplication sign has no case
      {u"\u00DF\u00FF", u"\u00DF\u00FF"},
      {u"\u0100\u0391", u"\u0100\u0391"},  // beyond Latin-1: unchanged
      {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(internal::FoldKey(c.in), c.out);
  }
}

TEST(KeyedCollection, PositionsAndKeys) {
  KeyedCollection<std::u16string> c;
  c.Add(u"first", u"One");
  c.Add(u"second");
  c.Add(u"third", u"Caf\u00C9");
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.At(1), u"first");
  EXPECT_EQ(c.At(2), u"second");
  EXPECT_EQ(c.At(3), u"third");
  EXPECT_EQ(c.Get(u"one"), u"first");
  EXPECT_EQ(c.Get(u"ONE"), u"first");
  EXPECT_EQ(c.Get(u"caf\u00E9"), u"third");
  EXPECT_TRUE(c.Contains(u"oNe"));
  EXPECT_FALSE(c.Contains(u"two"));
  // At returns a reference, so an item can be changed in place.
  c.At(2) = u"changed";
  EXPECT_EQ(c.At(2), u"changed");
}

TEST(KeyedCollection, Errors) {
  KeyedCollection<int> c;
  c.Add(1, u"Key");
  struct Case {
    const char* what;
    int32_t error;
    std::function<void()> call;
  } cases[] = {
      {"duplicate key in another case", 457, [&] { c.Add(2, u"KEY"); }},
      {"absent key", 5, [&] { c.Get(u"other"); }},
      {"position 0", 9, [&] { c.At(0); }},
      {"position past the end", 9, [&] { c.At(2); }},
      {"negative position", 9, [&] { c.At(-1); }},
      {"remove absent key", 5, [&] { c.Remove(u"other"); }},
      {"remove position past the end", 9, [&] { c.RemoveAt(2); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(ErrorNumberOf(k.call), k.error);
    // The collection is shared by all cases; a refused call must leave its one item alone for the
    // next.
    EXPECT_EQ(c.Count(), 1);
  }
  // Through a const reference the const overloads of At and Get are called, and they must report
  // the same errors.
  const KeyedCollection<int>& view = c;
  EXPECT_EQ(ErrorNumberOf([&] { view.At(5); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { view.Get(u"none"); }), 5);
}

TEST(KeyedCollection, RemoveClosesTheGapAndKeepsKeys) {
  KeyedCollection<int> c;
  c.Add(10, u"a");
  c.Add(20);
  c.Add(30, u"c");
  c.Add(40, u"d");
  // Leaves 20, 30, 40: key u"c" now belongs to position 2 and u"d" to position 3. An index still
  // holding the old positions would return the wrong item or run past the end.
  c.Remove(u"A");
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.At(1), 20);
  EXPECT_EQ(c.Get(u"c"), 30);
  EXPECT_EQ(c.Get(u"D"), 40);
  EXPECT_FALSE(c.Contains(u"a"));
  // Removes 30 by position; its key u"c" has to go as well, or adding it again below would raise
  // 457.
  c.RemoveAt(2);
  EXPECT_EQ(c.Get(u"d"), 40);
  EXPECT_EQ(c.At(2), 40);
  // A removed key may be added again, at the end.
  c.Add(50, u"c");
  EXPECT_EQ(c.At(3), 50);
  std::vector<int> order;
  for (int v : c) order.push_back(v);
  EXPECT_EQ(order, (std::vector<int>{20, 40, 50}));
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  EXPECT_FALSE(c.Contains(u"d"));
}

TEST(KeyedCollection, HoldsSharedItems) {
  KeyedCollection<std::shared_ptr<int>> c;
  auto item = std::make_shared<int>(7);
  c.Add(item, u"seven");
  // One reference is held by the local variable and one by the collection; removal must release
  // the latter.
  EXPECT_EQ(item.use_count(), 2);
  c.Remove(u"SEVEN");
  EXPECT_EQ(item.use_count(), 1);
}

}  // namespace
}  // namespace tarnbeck
