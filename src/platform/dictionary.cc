/*
 * Keeps key and item pairs in insertion order with hashed lookup. Keys and items sit in two
 * parallel arrays, and index_ maps each live key to its slot in both. Removal only marks the slot,
 * so the other slots stay valid until Compact closes the gaps and renumbers the index. Methods
 * that take a key check its type before they touch the index.
 */
#include "tarnbeck/dictionary.h"

#include <cmath>
#include <functional>
#include <utility>

#include "tarnbeck/error.h"

namespace tarnbeck {

namespace {

// Keys compare within classes: every numeric kind is one class compared by value; Boolean, Date,
// String, Empty and Null are classes of their own.
enum class KeyClass { kEmpty, kNull, kBoolean, kNumber, kDate, kString, kInvalid };

KeyClass ClassOf(const Variant& key) {
  switch (key.type()) {
    case VarType::kEmpty:
      return KeyClass::kEmpty;
    case VarType::kNull:
      return KeyClass::kNull;
    case VarType::kBoolean:
      return KeyClass::kBoolean;
    case VarType::kByte:
    case VarType::kInteger:
    case VarType::kLong:
    case VarType::kDouble:
      return KeyClass::kNumber;
    case VarType::kDate:
      return KeyClass::kDate;
    case VarType::kString:
      return KeyClass::kString;
    case VarType::kObject:
    case VarType::kMissing:
      break;
  }
  return KeyClass::kInvalid;
}

// Widens the numeric kinds to double, so an Integer 5 and a Double 5.0 meet as the same key. Call
// it only for keys of class kNumber or kDate.
double NumberOfKey(const Variant& key) {
  switch (key.type()) {
    case VarType::kByte:
      return key.byte();
    case VarType::kInteger:
      return key.integer();
    case VarType::kLong:
      return key.long_value();
    default:
      return key.double_value();  // Double and Date share the slot
  }
}

// Rejects objects and Missing as keys. Barring Missing matters beyond typing: it is the mark
// Remove leaves in an emptied slot, so a real key must never look like one.
void CheckKey(const Variant& key) {
  if (ClassOf(key) == KeyClass::kInvalid) {
    Raise(err::kTypeMismatch);
  }
}

}  // namespace

// Must agree with KeyEqual: keys that compare equal have to hash alike. Mixing in the class sets
// the number 2 apart from the date with serial 2.
size_t Dictionary::KeyHash::operator()(const Variant& key) const {
  const KeyClass cls = ClassOf(key);
  size_t h = static_cast<size_t>(cls) * 0x9E3779B97F4A7C15ull;
  switch (cls) {
    case KeyClass::kBoolean:
      return h ^ (key.boolean() ? 1 : 0);
    case KeyClass::kNumber:
    case KeyClass::kDate: {
      double value = NumberOfKey(key);
      if (value == 0) value = 0;  // -0 and 0 are one key
      // KeyEqual treats all NaNs as one key, so they share one hash whatever their bits.
      if (std::isnan(value)) return h;
      return h ^ std::hash<double>()(value);
    }
    case KeyClass::kString:
      return h ^ std::hash<std::u16string>()(key.string());
    default:
      return h;
  }
}

bool Dictionary::KeyEqual::operator()(const Variant& a, const Variant& b) const {
  const KeyClass cls = ClassOf(a);
  if (cls != ClassOf(b)) {
    return false;
  }
  switch (cls) {
    case KeyClass::kBoolean:
      return a.boolean() == b.boolean();
    case KeyClass::kNumber:
    case KeyClass::kDate: {
      const double x = NumberOfKey(a);
      const double y = NumberOfKey(b);
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    case KeyClass::kString:
      return a.string() == b.string();
    default:
      // Empty and Null carry no value, so two keys of the same such class are equal.
      return true;
  }
}

void Dictionary::Add(const Variant& key, Variant item) {
  CheckKey(key);
  if (index_.count(key) != 0) {
    Raise(err::kDuplicateKey);
  }
  keys_.push_back(key);
  items_.push_back(std::move(item));
  try {
    // The index entry goes in last; if that throws, both pushes are undone so that no slot is left
    // without an entry.
    index_.emplace(key, keys_.size() - 1);
  } catch (...) {
    keys_.pop_back();
    items_.pop_back();
    throw;
  }
}

bool Dictionary::Exists(const Variant& key) const {
  CheckKey(key);
  return index_.count(key) != 0;
}

// An absent key raises an error and is not added. The result refers to the stored slot itself, so
// a later Remove of that key overwrites what it refers to.
const Variant& Dictionary::Item(const Variant& key) const {
  CheckKey(key);
  auto found = index_.find(key);
  if (found == index_.end()) {
    Raise(err::kInvalidArgument);
  }
  return items_[found->second];
}

void Dictionary::SetItem(const Variant& key, Variant item) {
  CheckKey(key);
  auto found = index_.find(key);
  if (found == index_.end()) {
    Add(key, std::move(item));
  } else {
    // Replacing an item keeps the key's slot, and so its place in the order.
    items_[found->second] = std::move(item);
  }
}

void Dictionary::Remove(const Variant& key) {
  CheckKey(key);
  auto found = index_.find(key);
  if (found == index_.end()) {
    Raise(err::kInvalidArgument);
  }
  const size_t slot = found->second;
  index_.erase(found);
  // Both arrays keep their length here, so the slot numbers held for other keys still hold; the
  // item is dropped at once.
  keys_[slot] = Variant::Missing();
  items_[slot] = Variant();
  ++removed_;
  // Compacts once more than half the slots are empty: with 4 slots, the third removal triggers it
  // (6 > 4), the second does not (4 > 4 fails).
  if (removed_ * 2 > keys_.size()) {
    Compact();
  }
}

void Dictionary::RemoveAll() {
  keys_.clear();
  items_.clear();
  index_.clear();
  removed_ = 0;
}

std::vector<Variant> Dictionary::Keys() const {
  std::vector<Variant> out;
  out.reserve(static_cast<size_t>(Count()));
  for (const Variant& key : keys_) {
    if (!key.IsMissing()) out.push_back(key);
  }
  return out;
}

std::vector<Variant> Dictionary::Items() const {
  std::vector<Variant> out;
  out.reserve(static_cast<size_t>(Count()));
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (!keys_[i].IsMissing()) out.push_back(items_[i]);
  }
  return out;
}

// Slides live pairs down in order, then points each key at its new slot. The index needs no
// erasing, as Remove has already taken out the dead keys.
void Dictionary::Compact() {
  size_t to = 0;
  for (size_t from = 0; from < keys_.size(); ++from) {
    if (keys_[from].IsMissing()) continue;
    if (to != from) {
      keys_[to] = std::move(keys_[from]);
      items_[to] = std::move(items_[from]);
    }
    ++to;
  }
  keys_.resize(to);
  items_.resize(to);
  removed_ = 0;
  for (size_t i = 0; i < keys_.size(); ++i) {
    index_[keys_[i]] = i;
  }
}

}  // namespace tarnbeck
