// SessionStore: the site's sessions, one per browser (cookie "tb_session"), each with its own form
// token that every post must carry back. A session ends after `idle` without a request; the store
// keeps at most `capacity` sessions, dropping the least recently used.
//
// Thread rules: every member may be called from any thread; the store locks itself.
#ifndef TARNBECK_SITE_SESSIONS_H_
#define TARNBECK_SITE_SESSIONS_H_

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarnbeck::site {

inline constexpr std::string_view kSessionCookie = "tb_session";

struct Session {
  std::string id;
  std::string token;
  bool signed_in = false;
};

class SessionStore {
 public:
  explicit SessionStore(std::chrono::seconds idle = std::chrono::hours(8), size_t capacity = 10000)
      : idle_(idle), capacity_(capacity) {}

  // The live session `id`, or a new one (`created` true) when `id` names none.
  Session Find(std::string_view id, bool& created);
  // Replaces the session `id` by a new signed-in one (new id and token, so that an id known before
  // the sign-in is worth nothing after it). Returns the new session.
  Session SignIn(std::string_view id);
  size_t size() const;

 private:
  struct Entry {
    Session session;
    std::chrono::steady_clock::time_point seen;
    std::list<std::string>::iterator order;
  };
  Session CreateLocked(bool signed_in);

  const std::chrono::seconds idle_;
  const size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> sessions_;
  std::list<std::string> order_;  // most recently used first
};

// True when `a` and `b` are equal, taking the same time for any two texts of one length.
bool SameToken(std::string_view a, std::string_view b);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_SESSIONS_H_
