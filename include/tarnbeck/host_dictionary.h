// HostDictionary: the host's keyed text cache (page texts, site settings) as the library uses it:
// Count, Exists and Item, keys passed as text. MemoryHostDictionary is the in-memory component the
// library creates when the host supplied none, and that hosts and the page-script runner fill.
#ifndef TARNBECK_HOST_DICTIONARY_H_
#define TARNBECK_HOST_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarnbeck/bound_object.h"
#include "tarnbeck/export.h"
#include "tarnbeck/variant.h"

namespace tarnbeck {

class TARNBECK_EXPORT HostDictionary {
 public:
  virtual ~HostDictionary();
  virtual int32_t Count() = 0;
  virtual bool Exists(const std::u16string& key) = 0;
  // The stored value (may be Null); Empty for an absent key.
  virtual Variant Item(const std::u16string& key) = 0;
};

// The library's view of a host object: the object itself when it is a HostDictionary, else an
// adapter that calls its Count, Exists and Item members by name. Null for a null object.
TARNBECK_EXPORT std::shared_ptr<HostDictionary> AsHostDictionary(const std::shared_ptr<Object>& object);

// Keys are exact (case counts), as the host's component compares them. Late-bound members: Count,
// Exists(key), Item(key) (get and put), Add(key, value) (457 on a present key), Remove(key),
// RemoveAll.
class TARNBECK_EXPORT MemoryHostDictionary final : public BoundObject, public HostDictionary {
 public:
  int32_t Count() override;
  bool Exists(const std::u16string& key) override;
  Variant Item(const std::u16string& key) override;

  // Stores `value` under `key`, replacing what was there.
  void Set(const std::u16string& key, Variant value);
  // Errors: 457 when `key` is present.
  void Add(const std::u16string& key, const Variant& value);
  void Remove(const std::u16string& key);
  void RemoveAll();
  // How many times Count, Exists and Item were called (tests use it to show the cache was consulted).
  int64_t lookups() const { return lookups_; }

  const frame::MemberTable& Members() const override;

 private:
  Variant GetItem(const std::u16string& key) { return Item(key); }
  void PutItem(const std::u16string& key, const Variant& value) { Set(key, value); }
  int32_t GetCount() { return Count(); }
  bool CallExists(const std::u16string& key) { return Exists(key); }

  std::unordered_map<std::u16string, Variant> entries_;
  int64_t lookups_ = 0;
};

}  // namespace tarnbeck

#endif  // TARNBECK_HOST_DICTIONARY_H_
