// ItemEnumerator: the Enumerator that a collection's NewEnum returns. It walks the items as they were
// when it was made: it holds its own copy of the item Variants (object items by shared ownership), so
// adding to or removing from the collection later changes nothing it hands out and never frees an
// item it still has to give.
//
// Thread rules: as every Object, used only on the thread that created it.
#ifndef TARNBECK_FRAME_ITEM_ENUMERATOR_H_
#define TARNBECK_FRAME_ITEM_ENUMERATOR_H_

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "tarnbeck/enumerator.h"
#include "tarnbeck/keyed_collection.h"

namespace tarnbeck::frame {

class ItemEnumerator final : public Enumerator {
 public:
  explicit ItemEnumerator(std::vector<Variant> items) : items_(std::move(items)) {}

  // An enumerator over the object items of `collection`, in order.
  template <typename T>
  static std::shared_ptr<Enumerator> Over(const KeyedCollection<std::shared_ptr<T>>& collection) {
    std::vector<Variant> items;
    items.reserve(static_cast<size_t>(collection.Count()));
    for (const std::shared_ptr<T>& item : collection) {
      items.emplace_back(std::static_pointer_cast<Object>(item));
    }
    return std::make_shared<ItemEnumerator>(std::move(items));
  }

  bool Next(Variant& item) override;

  // An enumerator has no members of its own to call by name: the host walks it with Next.
  // Errors: 438 for every name.
  Variant Invoke(std::u16string_view name, CallKind kind, std::span<Variant> args) override;
  std::u16string_view ClassName() const override { return u"Enumerator"; }

 private:
  std::vector<Variant> items_;
  size_t next_ = 0;
};

}  // namespace tarnbeck::frame

#endif  // TARNBECK_FRAME_ITEM_ENUMERATOR_H_
