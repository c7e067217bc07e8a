#include "data/pool.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "data/connection_string.h"
#include "data/odbc_session.h"
#include "data/sqlite_session.h"
#include "tarnbeck/text.h"

namespace tarnbeck::data {

namespace {

// Idle sessions kept per connection string; more are closed on release.
constexpr size_t kMaxIdlePerString = 16;

class Pool {
 public:
  std::unique_ptr<Session> TakeIdle(const std::u16string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = idle_.find(key);
    if (it == idle_.end() || it->second.empty()) return nullptr;
    std::unique_ptr<Session> session = std::move(it->second.back());
    it->second.pop_back();
    return session;
  }

  void Return(const std::u16string& key, std::unique_ptr<Session> session) {
    std::unique_ptr<Session> discard;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto& list = idle_[key];
      if (list.size() < kMaxIdlePerString) {
        list.push_back(std::move(session));
      } else {
        discard = std::move(session);
      }
    }
  }

  void Clear() {
    std::unordered_map<std::u16string, std::vector<std::unique_ptr<Session>>> doomed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      doomed.swap(idle_);
    }
  }

  size_t IdleCount(const std::u16string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = idle_.find(key);
    return it == idle_.end() ? 0 : it->second.size();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::u16string, std::vector<std::unique_ptr<Session>>> idle_;
};

// Never destroyed: leases released during static destruction still find it.
Pool& ThePool() {
  static Pool* pool = new Pool();
  return *pool;
}

bool PoolingWanted(const ConnectionString& parsed) {
  auto value = parsed.Get(u"Pooling");
  return !value || !(EqualsIgnoreAsciiCase(*value, u"false") || EqualsIgnoreAsciiCase(*value, u"no") || *value == u"0");
}

std::unique_ptr<Session> OpenNew(const ConnectionString& parsed) {
  if (parsed.provider() == ProviderKind::kOdbc) return OpenOdbcSession(parsed);
  return OpenSqliteSession(parsed);
}

}  // namespace

SessionLease AcquireSession(const std::u16string& connection_string) {
  ConnectionString parsed = ConnectionString::Parse(connection_string);
  if (!PoolingWanted(parsed)) return SessionLease(OpenNew(parsed).release());
  std::unique_ptr<Session> session;
  while ((session = ThePool().TakeIdle(connection_string)) != nullptr) {
    if (session->StillValid()) break;
    session.reset();  // the database went away or was replaced: close and try the next
  }
  if (!session) session = OpenNew(parsed);
  std::u16string key = connection_string;
  return SessionLease(session.release(), [key = std::move(key)](Session* raw) {
    std::unique_ptr<Session> owned(raw);
    bool reusable = false;
    try {
      reusable = owned->Reset();
    } catch (...) {
      reusable = false;
    }
    if (reusable) ThePool().Return(key, std::move(owned));
  });
}

void ClearSessionPool() { ThePool().Clear(); }

size_t IdleSessionCount(const std::u16string& connection_string) { return ThePool().IdleCount(connection_string); }

}  // namespace tarnbeck::data
