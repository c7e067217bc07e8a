#include "data/pool.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "data/connection_string.h"
#include "data/odbc_session.h"
#include "data/sqlite_session.h"
#include "data/write_lock.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {

namespace {

// Idle sessions kept per connection string; more are closed on release. A server connection costs a
// network round trip and the server's own start-up to make again, and a driver manager may close one
// under a process-wide lock: enough are kept for the site's busiest moments.
constexpr size_t kMaxIdlePerFile = 16;
constexpr size_t kMaxIdlePerServer = 64;

// What the pool keeps per connection string: the parsed string (parsed once, on first use) and the
// idle sessions.
struct PoolEntry {
  explicit PoolEntry(ConnectionString p, bool pool)
      : parsed(std::move(p)),
        pooling(pool),
        max_idle(parsed.provider() == ProviderKind::kOdbc ? kMaxIdlePerServer : kMaxIdlePerFile) {}
  const ConnectionString parsed;
  const bool pooling;
  const size_t max_idle;
  std::vector<std::unique_ptr<Session>> idle;  // guarded by Pool::mutex_
};

bool PoolingWanted(const ConnectionString& parsed) {
  auto value = parsed.Get(u"Pooling");
  return !value || !(EqualsIgnoreAsciiCase(*value, u"false") || EqualsIgnoreAsciiCase(*value, u"no") || *value == u"0");
}

class Pool {
 public:
  // The entry of `key`, made on first use. Errors: those of ConnectionString::Parse (nothing is kept
  // for a string that does not parse).
  std::shared_ptr<PoolEntry> EntryFor(const std::u16string& key) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = entries_.find(key);
      if (it != entries_.end()) return it->second;
    }
    ConnectionString parsed = ConnectionString::Parse(key);
    bool pooling = PoolingWanted(parsed);
    std::unordered_map<std::u16string, std::shared_ptr<PoolEntry>> dropped;  // closed outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() >= kMaxStrings) dropped.swap(entries_);
    auto [it, added] = entries_.try_emplace(key, nullptr);
    if (added) it->second = std::make_shared<PoolEntry>(std::move(parsed), pooling);
    return it->second;
  }

  std::unique_ptr<Session> TakeIdle(PoolEntry* entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (entry->idle.empty()) return nullptr;
    std::unique_ptr<Session> session = std::move(entry->idle.back());
    entry->idle.pop_back();
    return session;
  }

  void Return(PoolEntry* entry, std::unique_ptr<Session> session) {
    std::unique_ptr<Session> discard;  // closed outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    if (!shut_ && entry->idle.size() < entry->max_idle) {
      entry->idle.push_back(std::move(session));
    } else {
      discard = std::move(session);
    }
  }

  // Closes the idle sessions of `entry`: one of its sessions was found broken (a server restart or a
  // cut network ends every connection at once, and a driver may learn of it only on the next use).
  void DropIdle(PoolEntry* entry) {
    std::vector<std::unique_ptr<Session>> doomed;  // closed outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    doomed.swap(entry->idle);
  }

  void Clear() {
    std::vector<std::unique_ptr<Session>> doomed;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [key, entry] : entries_) {
      for (auto& s : entry->idle) doomed.push_back(std::move(s));
      entry->idle.clear();
    }
  }

  void Shutdown() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shut_ = true;
    }
    Clear();
  }

  size_t IdleCount(const std::u16string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(key);
    return it == entries_.end() ? 0 : it->second->idle.size();
  }

 private:
  // A process that sees more strings than this starts afresh (leases in use keep their entry).
  static constexpr size_t kMaxStrings = 256;

  std::mutex mutex_;
  bool shut_ = false;  // guarded by mutex_: sessions released from now on are closed
  std::unordered_map<std::u16string, std::shared_ptr<PoolEntry>> entries_;
};

// Never destroyed: leases released during static destruction still find it. The process's end
// closes the idle sessions (and those released after), so that the engine checkpoints each file.
Pool& ThePool() {
  static Pool* pool = [] {
    auto* made = new Pool();
    std::atexit([] { ShutdownSessionPool(); });
    return made;
  }();
  return *pool;
}

std::unique_ptr<Session> OpenNew(const ConnectionString& parsed) {
  if (parsed.provider() == ProviderKind::kOdbc) return OpenOdbcSession(parsed);
  return OpenSqliteSession(parsed);
}

}  // namespace

SessionLease AcquireSession(const std::u16string& connection_string) {
  if (SessionLease locked = internal::LockedSession(connection_string)) return locked;
  std::shared_ptr<PoolEntry> entry = ThePool().EntryFor(connection_string);
  if (!entry->pooling) {
    SessionLease lease(OpenNew(entry->parsed).release());
    internal::LockForScope(connection_string, lease);
    return lease;
  }
  std::unique_ptr<Session> session;
  while ((session = ThePool().TakeIdle(entry.get())) != nullptr) {
    if (session->StillValid()) break;
    session.reset();  // the database went away or was replaced: close and try the next
  }
  if (!session) session = OpenNew(entry->parsed);
  SessionLease lease(session.release(), [entry = std::move(entry)](Session* raw) {
    std::unique_ptr<Session> owned(raw);
    bool reusable = false;
    try {
      reusable = owned->Reset();
    } catch (...) {
      reusable = false;
    }
    if (reusable) {
      ThePool().Return(entry.get(), std::move(owned));
    } else if (entry->parsed.provider() == ProviderKind::kOdbc) {
      // A server session is refused only when its connection failed (its rollback or the server's reset
      // did not answer): the idle ones most likely went with it.
      owned.reset();
      ThePool().DropIdle(entry.get());
    }
  });
  internal::LockForScope(connection_string, lease);
  return lease;
}

void ClearSessionPool() { ThePool().Clear(); }

void ShutdownSessionPool() { ThePool().Shutdown(); }

size_t IdleSessionCount(const std::u16string& connection_string) { return ThePool().IdleCount(connection_string); }

}  // namespace tarnbeck::data
