#include "frame/text_cache.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "data/connection.h"
#include "data/data_version.h"
#include "data/write_lock.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"

namespace tarnbeck::frame {

namespace {

constexpr size_t kMaxEntries = 4096;
constexpr size_t kMaxCaches = 64;

// Whole-text equality by memcmp (the character traits of char16_t compare one unit at a time).
bool SameText(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}
struct TextEqual {
  bool operator()(const std::u16string& a, const std::u16string& b) const { return SameText(a, b); }
};

struct Cache {
  std::atomic<bool> uncacheable{false};  // the engine has no data_version
  std::shared_mutex mutex;
  std::unordered_map<std::u16string, Variant, std::hash<std::u16string>, TextEqual> entries;  // by statement text
  uint64_t epoch = 0;                                                                         // moved by every emptying
  uint64_t own_commits = 0;  // OwnCommitCount() when the entries were begun
};

// By connection string. Never destroyed: threads may still use a cache while the process ends.
struct Caches {
  std::mutex mutex;
  std::unordered_map<std::u16string, std::shared_ptr<Cache>> by_string;
};
Caches& AllCaches() {
  static Caches* caches = new Caches;
  return *caches;
}

std::shared_ptr<Cache> CacheFor(const std::u16string& connection_string) {
  Caches& caches = AllCaches();
  std::lock_guard lock(caches.mutex);
  auto it = caches.by_string.find(connection_string);
  if (it != caches.by_string.end()) return it->second;
  if (caches.by_string.size() >= kMaxCaches) caches.by_string.clear();
  return caches.by_string.emplace(connection_string, std::make_shared<Cache>()).first->second;
}

// REQUIRES: the cache's lock, exclusively.
void Empty(Cache& cache) {
  cache.entries.clear();
  ++cache.epoch;
}

struct ThreadView {
  int depth = 0;      // MemberCallScopes open
  uint64_t call = 0;  // the outermost one's number
  std::u16string connection_string;
  std::shared_ptr<Cache> cache;  // that string's
  uint64_t looked_in_call = 0;   // the call in which its database was last looked at (0: none)
};
thread_local ThreadView view;

// Looks at the database once per member call. False when its engine does not tell of changes.
bool LookAtDatabase(ThreadView& v, Cache& cache) {
  if (v.depth > 0 && v.looked_in_call == v.call) return true;
  std::optional<bool> changed;
  {
    data::Connection connection;
    connection.Open(v.connection_string, u"", u"", -1);
    changed = data::ChangedSinceLastLook(*connection.session());
    connection.Close();
  }
  if (!changed) {
    cache.uncacheable.store(true, std::memory_order_relaxed);
    return false;
  }
  if (*changed) {
    std::unique_lock lock(cache.mutex);
    Empty(cache);
  }
  v.looked_in_call = v.depth > 0 ? v.call : 0;
  return true;
}

}  // namespace

Variant CachedLookupValue(const std::u16string& sql) {
  const std::u16string& connection_string = CurrentModuleState().ConnectionString;
  if (data::InWriteLockScope()) return LookupValue(sql, std::u16string());
  ThreadView& v = view;
  if (!v.cache || !SameText(v.connection_string, connection_string)) {
    v.cache = CacheFor(connection_string);
    v.connection_string = connection_string;
    v.looked_in_call = 0;
  }
  const std::shared_ptr<Cache> held = v.cache;  // kept while answering
  Cache& cache = *held;
  if (cache.uncacheable.load(std::memory_order_relaxed) || !LookAtDatabase(v, cache)) {
    return LookupValue(sql, std::u16string());
  }

  uint64_t epoch;
  uint64_t commits;
  {
    std::shared_lock lock(cache.mutex);
    commits = data::OwnCommitCount();
    if (cache.own_commits == commits) {
      auto it = cache.entries.find(sql);
      if (it != cache.entries.end()) return it->second;
    }
  }
  {
    std::unique_lock lock(cache.mutex);
    commits = data::OwnCommitCount();
    if (cache.own_commits != commits) {
      Empty(cache);
      cache.own_commits = commits;
    }
    epoch = cache.epoch;
  }
  Variant value = LookupValue(sql, std::u16string());
  {
    // Kept only when nothing was committed and nothing emptied the cache while it was read.
    std::unique_lock lock(cache.mutex);
    if (cache.epoch == epoch && data::OwnCommitCount() == commits) {
      if (cache.entries.size() >= kMaxEntries) cache.entries.clear();
      cache.entries.emplace(sql, value);
    }
  }
  return value;
}

MemberCallScope::MemberCallScope() {
  ThreadView& v = view;
  if (v.depth++ == 0) ++v.call;
}

MemberCallScope::~MemberCallScope() { --view.depth; }

void ClearTextCaches() {
  Caches& caches = AllCaches();
  std::lock_guard lock(caches.mutex);
  for (auto& [text, cache] : caches.by_string) {
    std::unique_lock entries_lock(cache->mutex);
    Empty(*cache);
  }
}

}  // namespace tarnbeck::frame
