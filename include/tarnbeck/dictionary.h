// Dictionary: the scripting runtime's dictionary object. Entries keep the order in which they were
// added; keys are any value compared exactly: letter case counts, the number 5 and the text "5" are
// different keys (numbers of any numeric kind compare by value), Null and Empty are keys of their own.
// Late-bound as "Dictionary": Add, Exists, Item (get/put), Keys, Items, Remove, RemoveAll, Count.
#ifndef TARNBECK_DICTIONARY_H_
#define TARNBECK_DICTIONARY_H_

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tarnbeck/export.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

class TARNBECK_EXPORT Dictionary {
 public:
  // Errors: 457 when `key` is present; 13 when `key` is an object or Missing.
  void Add(const Variant& key, Variant item);
  bool Exists(const Variant& key) const;
  // The entry's item. Errors: 5 when `key` is absent.
  const Variant& Item(const Variant& key) const;
  // Replaces the item of `key`, adding the entry at the end when absent.
  void SetItem(const Variant& key, Variant item);
  // Errors: 5 when `key` is absent. Later entries keep their order.
  void Remove(const Variant& key);
  void RemoveAll();
  int32_t Count() const { return static_cast<int32_t>(keys_.size()) - static_cast<int32_t>(removed_); }

  // Keys and items in insertion order.
  std::vector<Variant> Keys() const;
  std::vector<Variant> Items() const;

 private:
  struct KeyHash {
    size_t operator()(const Variant& key) const;
  };
  struct KeyEqual {
    bool operator()(const Variant& a, const Variant& b) const;
  };
  // Slots keep insertion order; a removed slot is marked Missing and skipped, and the slots are
  // compacted when more than half are removed.
  void Compact();

  std::vector<Variant> keys_;
  std::vector<Variant> items_;
  std::unordered_map<Variant, size_t, KeyHash, KeyEqual> index_;
  size_t removed_ = 0;
};

}  // namespace tarnbeck

#endif  // TARNBECK_DICTIONARY_H_
