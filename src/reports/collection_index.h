// The index argument of the report classes' Item, Remove and exists members: a number is a 1-based
// position, a text a key (compared without regard to letter case).
#ifndef TARNBECK_REPORTS_COLLECTION_INDEX_H_
#define TARNBECK_REPORTS_COLLECTION_INDEX_H_

#include <cstdint>
#include <string>

#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/keyed_collection.h"
#include "tarnbeck/text.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::reports {

// The key an item of reference `ref` is filed under (its decimal digits), which a text index names.
inline std::u16string KeyOf(int16_t ref) { return FromUtf8(std::to_string(ref)); }

// Errors: 9 for a position outside the list; 5 for an absent key; 94 for Null; 13 for an object;
// 6 for a number beyond 32 bits.
template <typename T>
T& ItemByIndex(KeyedCollection<T>& collection, const Variant& index) {
  if (index.IsString()) {
    return collection.Get(index.string());
  }
  if (index.IsObject()) {
    Raise(err::kTypeMismatch, u"an item is chosen by its position or its key");
  }
  return collection.At(ToInt32(index));
}

// The same errors.
template <typename T>
void RemoveByIndex(KeyedCollection<T>& collection, const Variant& index) {
  if (index.IsString()) {
    collection.Remove(index.string());
  } else if (index.IsObject()) {
    Raise(err::kTypeMismatch, u"an item is chosen by its position or its key");
  } else {
    collection.RemoveAt(ToInt32(index));
  }
}

// True when `index` names an item: a key that is present or a position inside the list. Every other
// index (absent key, position out of range, Null, an object) gives false.
template <typename T>
bool HasIndex(const KeyedCollection<T>& collection, const Variant& index) {
  if (index.IsString()) {
    return collection.Contains(index.string());
  }
  if (index.IsNull() || index.IsObject() || index.IsMissing()) {
    return false;
  }
  try {
    int32_t position = ToInt32(index);
    return position >= 1 && position <= collection.Count();
  } catch (const Error&) {
    return false;
  }
}

}  // namespace tarnbeck::reports

#endif  // TARNBECK_REPORTS_COLLECTION_INDEX_H_
