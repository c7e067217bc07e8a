// SessionStore: the site's sessions, one per browser (cookie "tb_session"), each with its own form
// token that every post must carry back.
//
// Anonymous visitors cost the store nothing: their session is the cookie's random id alone, and its
// form token is derived from the id with the store's secret key (HMAC), so it needs no memory and
// cannot be guessed without the key. Only signed-in sessions are kept; they end after `idle` without
// a request, and beyond `capacity` the least recently used signed-in one is dropped (only a sign-in,
// which needs the password, can make one).
//
// On a database server (SiteTables: the site runs on PostgreSQL) the signed-in sessions and the key
// are in the site's tables instead, so that every `serve` process on the database knows every
// session and accepts every form token: a sign-in, an end and the move of a session's last-seen time
// (at most once per refresh interval, a quarter of `idle` up to a minute, so that a session may end
// up to that much before its idle time) are each one statement; `capacity` is counted over all of
// them. The database's errors reach the caller.
//
// Thread rules: every member may be called from any thread; the store locks itself.
#ifndef TARNBECK_SITE_SESSIONS_H_
#define TARNBECK_SITE_SESSIONS_H_

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "site/site_tables.h"

namespace tarnbeck::site {

inline constexpr std::string_view kSessionCookie = "tb_session";

struct Session {
  std::string id;
  std::string token;
  bool signed_in = false;
  std::string user;  // the signed-in staff account's name
};

class SessionStore {
 public:
  // `tables`: the site's tables on a database server, or null to keep the sessions here. Errors (with
  // tables): std::runtime_error or the data layer's when the key cannot be read or stored.
  explicit SessionStore(std::chrono::seconds idle = std::chrono::hours(8), size_t capacity = 10000,
                        std::shared_ptr<const SiteTables> tables = nullptr);

  // The live signed-in session `id`; else the anonymous session of `id` when it is a well-formed id
  // (32 lower-case hexadecimal digits); else a new anonymous one (`created` true).
  Session Find(std::string_view id, bool& created);
  // Ends the session `id` (if kept) and makes a new signed-in one (new id and token, so that an id
  // known before the sign-in is worth nothing after it) for the staff account `user`. Returns the
  // new session.
  Session SignIn(std::string_view id, std::string user);
  // Ends the signed-in session `id`, if kept.
  void End(std::string_view id);
  // Signed-in sessions kept.
  size_t size() const;

 private:
  struct Entry {
    Session session;
    std::chrono::steady_clock::time_point seen;
    std::list<std::string>::iterator order;
  };
  std::string AnonymousToken(std::string_view id) const;
  Session FindKept(std::string_view id);
  Session SignInKept(std::string_view id, std::string user);

  const std::chrono::seconds idle_;
  const size_t capacity_;
  const std::shared_ptr<const SiteTables> tables_;
  const std::string key_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> sessions_;
  std::list<std::string> order_;  // most recently used first
};

// True when `a` and `b` are equal, taking the same time for any two texts of one length.
bool SameToken(std::string_view a, std::string_view b);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_SESSIONS_H_
