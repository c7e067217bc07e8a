// KeyedCollection: an ordered list of items, each of which may carry a text key. Items are addressed
// by 1-based position or by key; keys are unique and compared without regard to letter case.
// Thread rules: one thread at a time. Ownership: the collection holds its items.
#ifndef TARNBECK_KEYED_COLLECTION_H_
#define TARNBECK_KEYED_COLLECTION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tarnbeck/error.h"
#include "tarnbeck/export.h"

namespace tarnbeck {

namespace internal {
// Folds letter case for key comparison: ASCII and Latin-1 letters by their simple case mapping.
TARNBECK_EXPORT std::u16string FoldKey(std::u16string_view key);
}  // namespace internal

template <typename T>
class KeyedCollection {
 public:
  // Adds `item` at the end, with `key` when given.
  // Errors: 457 when an item with that key (in any letter case) is present.
  void Add(T item, std::optional<std::u16string> key = std::nullopt) {
    std::u16string folded;
    if (key) {
      folded = internal::FoldKey(*key);
      if (index_.count(folded) != 0) {
        Raise(err::kDuplicateKey, *key);
      }
    }
    items_.push_back(Entry{std::move(item), key ? std::optional<std::u16string>(folded) : std::nullopt});
    if (key) {
      index_.emplace(std::move(folded), items_.size() - 1);
    }
  }

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }

  // Errors: 9 when `position` is outside 1..Count().
  T& At(int32_t position) { return items_[Index(position)].item; }
  const T& At(int32_t position) const { return items_[Index(position)].item; }

  // Errors: 5 when no item has `key`.
  T& Get(std::u16string_view key) { return items_[IndexOf(key)].item; }
  const T& Get(std::u16string_view key) const { return items_[IndexOf(key)].item; }

  bool Contains(std::u16string_view key) const { return index_.count(internal::FoldKey(key)) != 0; }

  // Removes the item; the items after it move up one position.
  // Errors: 9 for a position outside 1..Count(); 5 for an absent key.
  void RemoveAt(int32_t position) { Erase(Index(position)); }
  void Remove(std::u16string_view key) { Erase(IndexOf(key)); }
  void Clear() {
    items_.clear();
    index_.clear();
  }

  // Items in order, for range-for.
  auto begin() { return Iterator<typename std::vector<Entry>::iterator>{items_.begin()}; }
  auto end() { return Iterator<typename std::vector<Entry>::iterator>{items_.end()}; }
  auto begin() const { return Iterator<typename std::vector<Entry>::const_iterator>{items_.begin()}; }
  auto end() const { return Iterator<typename std::vector<Entry>::const_iterator>{items_.end()}; }

 private:
  struct Entry {
    T item;
    std::optional<std::u16string> folded_key;
  };
  template <typename It>
  struct Iterator {
    It it;
    auto& operator*() const { return it->item; }
    Iterator& operator++() {
      ++it;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return it != other.it; }
    bool operator==(const Iterator& other) const { return it == other.it; }
  };

  size_t Index(int32_t position) const {
    if (position < 1 || position > Count()) {
      Raise(err::kSubscriptOutOfRange);
    }
    return static_cast<size_t>(position - 1);
  }
  size_t IndexOf(std::u16string_view key) const {
    auto found = index_.find(internal::FoldKey(key));
    if (found == index_.end()) {
      Raise(err::kInvalidArgument, key);
    }
    return found->second;
  }
  void Erase(size_t index) {
    if (items_[index].folded_key) {
      index_.erase(*items_[index].folded_key);
    }
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto& [key, at] : index_) {
      if (at > index) {
        --at;
      }
    }
  }

  std::vector<Entry> items_;
  std::unordered_map<std::u16string, size_t> index_;
};

}  // namespace tarnbeck

#endif  // TARNBECK_KEYED_COLLECTION_H_
