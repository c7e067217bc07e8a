// ItemEnumerator: hands out a snapshot of a collection's items, then reports done for good.
#include "frame/item_enumerator.h"

#include <gtest/gtest.h>

#include <memory>

#include "tarnbeck/error.h"

namespace tarnbeck::frame {
namespace {

class Token final : public Object {
 public:
  // The tests need a token only for its identity and its class name, so a call by name just gives
  // an empty value.
  Variant Invoke(std::u16string_view, CallKind, std::span<Variant>) override { return Variant(); }
  std::u16string_view ClassName() const override { return u"Token"; }
};

TEST(ItemEnumerator, WalksTheItemsAsTheyWereWhenItWasMade) {
  KeyedCollection<std::shared_ptr<Token>> shelf;
  auto first = std::make_shared<Token>();
  auto second = std::make_shared<Token>();
  shelf.Add(first, u"a");
  shelf.Add(second, u"b");
  std::shared_ptr<Enumerator> walk = ItemEnumerator::Over(shelf);
  // Removing an item afterwards frees nothing the enumerator still has to give.
  shelf.Remove(u"b");
  // With the shelf's and the test's references gone, the enumerator is the one thing that keeps
  // the second token alive.
  second.reset();
  // Added after the snapshot, so the walk must end after two items and not reach this one.
  shelf.Add(std::make_shared<Token>(), u"c");

  Variant item(u"untouched");
  ASSERT_TRUE(walk->Next(item));
  EXPECT_EQ(item.object().get(), first.get());
  ASSERT_TRUE(walk->Next(item));
  ASSERT_TRUE(item.IsObject());
  // The test no longer has a pointer to compare with, so the second item is recognised by its
  // class name.
  EXPECT_EQ(item.object()->ClassName(), u"Token");
  Variant after(u"untouched");
  EXPECT_FALSE(walk->Next(after));
  EXPECT_FALSE(walk->Next(after));
  // Once done, Next leaves its argument alone, so callers must go by the returned value and not by
  // the item.
  EXPECT_EQ(after.string(), u"untouched");
}

TEST(ItemEnumerator, HasNoMembersByName) {
  ItemEnumerator empty({});
  std::vector<Variant> none;
  try {
    // Next is reachable only as a C++ call; asked for by name, it is refused like a member that
    // does not exist.
    empty.Invoke(u"Next", CallKind::kMethod, none);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), err::kNotSupported);
  }
  Variant item;
  EXPECT_FALSE(empty.Next(item));
  EXPECT_EQ(empty.ClassName(), u"Enumerator");
}

}  // namespace
}  // namespace tarnbeck::frame
