/*
 * Lets the library use a dictionary from the host or its own in-memory one through the same
 * interface. AsHostDictionary returns an object that already implements HostDictionary as it is,
 * and wraps any other in an adapter that turns each call into an Invoke by name.
 * MemoryHostDictionary keeps its entries in a map and offers the same operations to late-bound
 * callers through its member table.
 */
#include "tarnbeck/host_dictionary.h"

#include <array>

#include "frame/binder.h"
#include "frame/catalogue_registry.h"
#include "tarnbeck/convert.h"

namespace tarnbeck {

HostDictionary::~HostDictionary() = default;

namespace {

// A host object known only by its late-bound interface.
class LateBoundHostDictionary final : public HostDictionary {
 public:
  // Shares ownership, so the host's object lives at least as long as the adapter.
  explicit LateBoundHostDictionary(std::shared_ptr<Object> object) : object_(std::move(object)) {}

  int32_t Count() override { return ToInt32(object_->Invoke(u"Count", CallKind::kPropertyGet, {})); }
  // Exists is invoked as a method, while Count and Item are property reads; the converted result
  // accepts whatever ToBool can convert.
  bool Exists(const std::u16string& key) override {
    std::array<Variant, 1> args{Variant(key)};
    return ToBool(object_->Invoke(u"Exists", CallKind::kMethod, args));
  }
  Variant Item(const std::u16string& key) override {
    std::array<Variant, 1> args{Variant(key)};
    return object_->Invoke(u"Item", CallKind::kPropertyGet, args);
  }

 private:
  std::shared_ptr<Object> object_;
};

}  // namespace

std::shared_ptr<HostDictionary> AsHostDictionary(const std::shared_ptr<Object>& object) {
  // Null stays null, so an adapter made here always has an object to call.
  if (!object) {
    return nullptr;
  }
  if (auto direct = std::dynamic_pointer_cast<HostDictionary>(object)) {
    return direct;
  }
  return std::make_shared<LateBoundHostDictionary>(object);
}

int32_t MemoryHostDictionary::Count() {
  // Count, Exists and Item each add one to lookups_, while the writing methods leave it alone.
  ++lookups_;
  return static_cast<int32_t>(entries_.size());
}

bool MemoryHostDictionary::Exists(const std::u16string& key) {
  ++lookups_;
  return entries_.count(key) != 0;
}

Variant MemoryHostDictionary::Item(const std::u16string& key) {
  ++lookups_;
  auto found = entries_.find(key);
  // A missing key gives an empty Variant and adds no entry, as find is used instead of operator[].
  return found == entries_.end() ? Variant() : found->second;
}

// Replaces the value of an existing key, where Add raises an error.
void MemoryHostDictionary::Set(const std::u16string& key, Variant value) { entries_[key] = std::move(value); }

void MemoryHostDictionary::Add(const std::u16string& key, const Variant& value) {
  // emplace leaves an existing entry untouched, so the old value survives the error.
  if (!entries_.emplace(key, value).second) {
    Raise(err::kDuplicateKey, key);
  }
}

void MemoryHostDictionary::Remove(const std::u16string& key) { entries_.erase(key); }

void MemoryHostDictionary::RemoveAll() { entries_.clear(); }

const frame::MemberTable& MemoryHostDictionary::Members() const {
  using D = MemoryHostDictionary;
  // Built on the first call and shared by all instances, which is why it can be returned by
  // reference.
  static const frame::MemberTable table(
      u"Dictionary",
      {
          frame::PropertyGet<&D::GetCount>(u"Count"),
          frame::Method<&D::CallExists>(u"Exists", {frame::ByVal(frame::Arg(u"key"))}),
          frame::Property<&D::GetItem, &D::PutItem>(u"Item", false, {frame::ByVal(frame::Arg(u"key"))}),
          frame::Method<&D::Add>(u"Add", {frame::ByVal(frame::Arg(u"key")), frame::ByVal(frame::Arg(u"value"))}),
          frame::Method<&D::Remove>(u"Remove", {frame::ByVal(frame::Arg(u"key"))}),
          frame::Method<&D::RemoveAll>(u"RemoveAll"),
      });
  return table;
}

}  // namespace tarnbeck
